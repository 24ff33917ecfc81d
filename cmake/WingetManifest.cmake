# winget manifests: the version, installer and default-locale manifests that the Windows
# Package Manager's repository takes for an installer, written beside it by the build.
#
#     add_winget_manifest (<installer target> URL <https address> [LICENSE <text>] [SHORT_DESCRIPTION <text>])
#
# writes winget/<PackageIdentifier>.yaml, .installer.yaml and .locale.en-US.yaml beside the
# installer each time it is linked (and signed), since they carry its SHA-256. The names, the
# version and the uninstall key come from the installer's identity (ProductIdentity.cmake), the
# exit codes from src/app/SilentRun.h; scripts/winget_manifest.py writes the files.
#
# winget_manifest_from_options (<installer target>): the same for the build's own installer,
# from ORVANE_INSTALLER_URL, ORVANE_LICENSE and ORVANE_SHORT_DESCRIPTION; without an address
# no manifest is written, and the configure says so.

include(ProductIdentity)

set(ORVANE_INSTALLER_URL "" CACHE STRING "The https:// address the Windows installer is downloaded from; empty: no winget manifest")
set(ORVANE_LICENSE "Proprietary" CACHE STRING "The product's licence, as its winget manifest names it")
set(ORVANE_SHORT_DESCRIPTION "" CACHE STRING
    "The product in one sentence, for its winget manifest; empty: \"<product> audio plug-in (VST3) and standalone application\"")

find_program(MANIFEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
get_filename_component(wingetSourceDir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(wingetManifestTool "${wingetSourceDir}/scripts/winget_manifest.py")
set(wingetExitCodes "${wingetSourceDir}/src/app/SilentRun.h")

# orvane_check_manifest_text (<variable> <value> <fewest characters> <most characters>):
# stops the configure unless winget takes the value as one line of that length.
function(orvane_check_manifest_text variable value fewest most)
    orvane_character_count(characters "${value}")
    orvane_has_control_character(hasControlCharacter "${value}")

    if (hasControlCharacter)
        message(FATAL_ERROR "${variable}=\"${value}\": the winget manifest takes one line, without control characters")
    elseif (characters LESS fewest OR characters GREATER most)
        message(FATAL_ERROR "${variable}=\"${value}\": the winget manifest takes ${fewest} to ${most} characters here; this has ${characters}")
    endif()
endfunction()

# orvane_check_identifier_part (<variable> <name> <its part of the identifier> <identifier>)
function(orvane_check_identifier_part variable value part identifier)
    orvane_character_count(characters "${part}")
    if (characters GREATER 32)
        message(FATAL_ERROR "${variable}=\"${value}\": winget's package identifier (${identifier}) takes at most 32 "
                            "characters of it without spaces and dots; \"${part}\" has ${characters}")
    endif()
endfunction()

# orvane_check_winget_manifest (<identity prefix> <url> <licence> <short description>):
# stops the configure, naming the option, on anything that winget would refuse.
function(orvane_check_winget_manifest identity url license description)
    string(LENGTH "${url}" urlLength)
    orvane_has_control_character(hasControlCharacter "${url}")
    if (NOT url MATCHES "^https://[^ /]+(/[^ ]*)?$" OR urlLength GREATER 2048 OR hasControlCharacter)
        message(FATAL_ERROR "ORVANE_INSTALLER_URL=\"${url}\": the installer's address must be an https:// address "
                            "(without spaces, at most 2048 characters) that winget downloads it from")
    endif()

    orvane_check_manifest_text(ORVANE_LICENSE "${license}" 3 512)
    orvane_check_manifest_text(ORVANE_SHORT_DESCRIPTION "${description}" 3 256)
    orvane_check_manifest_text(ORVANE_PRODUCT_NAME "${${identity}_NAME}" 2 256)
    orvane_check_manifest_text(ORVANE_COMPANY_NAME "${${identity}_COMPANY}" 2 256)

    # Each part of the identifier has at most 32 characters.
    string(REPLACE "." ";" parts "${${identity}_PACKAGE_IDENTIFIER}")
    list(GET parts 0 publisherPart)
    list(GET parts 1 packagePart)
    orvane_check_identifier_part(ORVANE_COMPANY_NAME "${${identity}_COMPANY}" "${publisherPart}" "${${identity}_PACKAGE_IDENTIFIER}")
    orvane_check_identifier_part(ORVANE_PRODUCT_NAME "${${identity}_NAME}" "${packagePart}" "${${identity}_PACKAGE_IDENTIFIER}")
endfunction()

# The facts' file changes only when one of them does: the installer is linked again then,
# not at every configure.
function(write_if_different file text)
    set(old "")
    if (EXISTS "${file}")
        file(READ "${file}" old)
    endif()
    if (NOT old STREQUAL text)
        file(WRITE "${file}" "${text}")
    endif()
endfunction()

# orvane_winget_facts (<result> <identity prefix> <url> <licence> <short description or empty>):
# the facts that the manifest states, one Name=value to a line (no value holds a line break),
# once each has been checked.
function(orvane_winget_facts result identity url license description)
    if (description STREQUAL "")
        set(description "${${identity}_NAME} audio plug-in (VST3) and standalone application")
    endif()
    orvane_check_winget_manifest(${identity} "${url}" "${license}" "${description}")

    set(text "")
    foreach (fact IN ITEMS "PackageIdentifier=${${identity}_PACKAGE_IDENTIFIER}" "PackageVersion=${${identity}_VERSION}"
                           "PackageLocale=en-US" "PackageName=${${identity}_NAME}" "Publisher=${${identity}_COMPANY}"
                           "ProductCode=${${identity}_UNINSTALL_KEY}" "InstallerUrl=${url}"
                           "License=${license}" "ShortDescription=${description}")
        string(APPEND text "${fact}\n")
    endforeach()
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

function(add_winget_manifest target)
    cmake_parse_arguments(arg "" "URL;LICENSE;SHORT_DESCRIPTION" "" ${ARGN})

    get_target_property(name ${target} ORVANE_PRODUCT_NAME)
    get_target_property(company ${target} ORVANE_COMPANY_NAME)
    get_target_property(version ${target} ORVANE_VERSION)
    orvane_product_identity(identity "${name}" "${company}" "${version}")

    if (NOT DEFINED arg_LICENSE)
        set(arg_LICENSE "${ORVANE_LICENSE}")
    endif()
    orvane_winget_facts(text identity "${arg_URL}" "${arg_LICENSE}" "${arg_SHORT_DESCRIPTION}")
    set(facts "${CMAKE_BINARY_DIR}/installers/${target}/winget-facts.txt")
    write_if_different("${facts}" "${text}")

    # After the link and the signing (sign_after_build came first), so that it has the hash of
    # the installer as it ships. A changed fact or tool links the installer again, and so
    # writes the manifest again.
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${MANIFEST_PYTHON}" "${wingetManifestTool}" "${facts}" "${wingetExitCodes}"
                "$<TARGET_FILE:${target}>" "$<TARGET_FILE_DIR:${target}>/winget"
        COMMENT "Writing the winget manifest of $<TARGET_FILE_NAME:${target}>"
        VERBATIM)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${facts}" "${wingetManifestTool}" "${wingetExitCodes}")
endfunction()

function(winget_manifest_from_options target)
    if (ORVANE_INSTALLER_URL STREQUAL "")
        if (WIN32)
            message(STATUS "No winget manifest: ORVANE_INSTALLER_URL, the https:// address the installer is downloaded from, is not set")

            # One that an earlier configure asked for would no longer match the installer.
            get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
            if (NOT folder)
                get_target_property(folder ${target} BINARY_DIR)
            endif()
            file(REMOVE_RECURSE "${folder}/winget")
        endif()
    elseif (NOT WIN32)
        message(WARNING "ORVANE_INSTALLER_URL: winget manifests are written for the Windows build only; this build writes none.")
    else()
        add_winget_manifest(${target} URL "${ORVANE_INSTALLER_URL}"
            LICENSE "${ORVANE_LICENSE}" SHORT_DESCRIPTION "${ORVANE_SHORT_DESCRIPTION}")
        message(STATUS "winget manifest: beside the installer, in winget/, for ${ORVANE_INSTALLER_URL}")
    endif()
endfunction()
