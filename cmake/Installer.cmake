# Installers: the one compiled installer (installer_core, linked by every program) joined with
# one product's data: its identity, its payloads, its picture and its uninstaller.
#
#     add_orvane_installer (<target>
#         PRODUCT_NAME <name> COMPANY_NAME <name> VERSION <version>
#         PLUGIN <file or .vst3 bundle> [PLUGIN_DEPENDS <files or targets...>]
#         STANDALONE <file or folder> [STANDALONE_DEPENDS <files or targets...>])
#
# makes the installer <target> (named after the product, "OrvanePluvexInstaller") and the
# installed uninstaller <target>_uninstaller: the same program without the payloads, which
# the installer carries as a fourth resource and puts in place at install. <target>_data is
# what a test program links to be this installer. Another product, version or payload costs
# a pack and a link; nothing of JUCE or of the installer's code is compiled again.
#
# A payload input is the plug-in (a single-file VST3 or a bundle folder) or the application
# (the executable, or a folder with it at its top); PayloadInputs.cmake checks a vendor's.

include(ProductIdentity)

find_program(PAYLOAD_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(payloadTool "${PROJECT_SOURCE_DIR}/scripts/payload_archive.py")

# The resources of every program, under the names the code knows them by.
set(installerResourceNames
    OrvanePluvex_Payload.zip
    OrvanePluvex_Standalone_Payload.zip
    installer_bg.png
    uninstaller.program)

set(installerResourcesHeaderFolder "${CMAKE_BINARY_DIR}/generated")
write_embedded_resources_header("${installerResourcesHeaderFolder}/InstallerResources.h" InstallerResources
    ${installerResourceNames})

# pack_payload (<output archive> <entry name> <mode> <input> <dependencies> <signing folder> [--beside])
function(pack_payload output entryName mode input dependencies signingFolder)
    sign_payload_input(input dependencies "${signingFolder}" "${entryName}")

    add_custom_command(OUTPUT "${output}"
        COMMAND "${PAYLOAD_PYTHON}" "${payloadTool}" pack "${input}" "${entryName}" ${mode} "${output}" ${ARGN}
        DEPENDS ${dependencies} "${payloadTool}"
        COMMENT "Packing ${output}"
        VERBATIM)
endfunction()

# add_orvane_program (<target> <identity prefix> <folder> <is uninstaller> <resources...> MISSING <names...>)
# One program of an installer: the product data, the resources and the entry point.
function(add_orvane_program target identity folder isUninstaller)
    cmake_parse_arguments(arg "" "" "SOURCES;MISSING;DEPENDS" ${ARGN})

    orvane_write_product_data("${folder}/${target}-product.cpp" ${identity} ${isUninstaller})

    add_embedded_resources(${target}_resources
        NAMESPACE InstallerResources
        SOURCES ${arg_SOURCES}
        MISSING ${arg_MISSING}
        DEPENDS ${arg_DEPENDS})

    add_library(${target}_data STATIC "${folder}/${target}-product.cpp")
    target_link_libraries(${target}_data PUBLIC ${target}_resources)

    add_executable(${target} WIN32 "${PROJECT_SOURCE_DIR}/src/app/Main.cpp")
    target_link_libraries(${target} PRIVATE installer_core ${target}_data installer_warnings)

    if (WIN32)
        # The same version block and icons for the installer and its uninstaller.
        set(RC_MANIFEST "${PROJECT_SOURCE_DIR}/resources/installer.manifest")
        set(RC_ICON "${PROJECT_SOURCE_DIR}/resources/icons/installer.ico")
        set(RC_COMPANY "${${identity}_COMPANY}")
        set(RC_TITLE "${${identity}_INSTALLER_TITLE}")
        set(RC_VERSION "${${identity}_VERSION}")
        set(RC_VERSION_NUMBERS "${${identity}_VERSION_NUMBERS}")
        configure_file("${PROJECT_SOURCE_DIR}/resources/installer.rc.in" "${folder}/${target}.rc" @ONLY)

        target_sources(${target} PRIVATE "${folder}/${target}.rc")
        set_source_files_properties("${folder}/${target}.rc" PROPERTIES OBJECT_DEPENDS "${RC_MANIFEST};${RC_ICON}")
    endif()

    sign_after_build(${target})
endfunction()

function(add_orvane_installer target)
    cmake_parse_arguments(arg "" "PRODUCT_NAME;COMPANY_NAME;VERSION;PLUGIN;STANDALONE"
                          "PLUGIN_DEPENDS;STANDALONE_DEPENDS" ${ARGN})

    orvane_product_identity(identity "${arg_PRODUCT_NAME}" "${arg_COMPANY_NAME}" "${arg_VERSION}")
    set(folder "${CMAKE_BINARY_DIR}/installers/${target}")
    set(payloads "${folder}/payloads")
    file(MAKE_DIRECTORY "${payloads}")

    pack_payload("${payloads}/OrvanePluvex_Payload.zip" "${identity_PLUGIN_FILE_NAME}" 0666
        "${arg_PLUGIN}" "${arg_PLUGIN_DEPENDS}" "${folder}/signed")
    pack_payload("${payloads}/OrvanePluvex_Standalone_Payload.zip" "${identity_APPLICATION_FILE_NAME}" 0777
        "${arg_STANDALONE}" "${arg_STANDALONE_DEPENDS}" "${folder}/signed" --beside)

    set(picture "${PROJECT_SOURCE_DIR}/resources/installer_bg.png")

    # The uninstaller needs no payloads: what it removes is in the record that the install leaves.
    add_orvane_program(${target}_uninstaller identity "${folder}" ON
        SOURCES "${picture}"
        MISSING OrvanePluvex_Payload.zip OrvanePluvex_Standalone_Payload.zip uninstaller.program)
    set_target_properties(${target}_uninstaller PROPERTIES
        OUTPUT_NAME uninstaller
        SUFFIX .program
        RUNTIME_OUTPUT_DIRECTORY "${folder}")

    add_orvane_program(${target} identity "${folder}" OFF
        SOURCES "${payloads}/OrvanePluvex_Payload.zip" "${payloads}/OrvanePluvex_Standalone_Payload.zip"
                "${picture}" "${folder}/uninstaller.program"
        DEPENDS ${target}_uninstaller)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME "${identity_INSTALLER_FILE_NAME}")
endfunction()
