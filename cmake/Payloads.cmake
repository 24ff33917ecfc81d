# The two payload archives and the background picture, embedded as `InstallerResources`.
#
# By default the payloads are Orvane Pluvex's own VST3 and Standalone from payload/. A vendor builds its real
# product into the installer with
#     -DORVANE_PLUGIN_FILE=/path/to/plugin.vst3 -DORVANE_STANDALONE_FILE=/path/to/app
# Each file is packed as the archive's single root entry, and the archive's layout is checked
# before it is embedded; the build stops with the reason if either is wrong.

set(ORVANE_PLUGIN_FILE "" CACHE FILEPATH
    "The product's built plug-in (one file). Empty: the plug-in built from payload/")
set(ORVANE_STANDALONE_FILE "" CACHE FILEPATH
    "The product's built standalone application (one file). Empty: the Standalone built from payload/")

find_program(PAYLOAD_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(payloadTool "${PROJECT_SOURCE_DIR}/scripts/payload_archive.py")
set(payloadFolder "${CMAKE_BINARY_DIR}/payloads")
file(MAKE_DIRECTORY "${payloadFolder}")

if (WIN32)
    set(standaloneEntryName "Orvane Pluvex.exe")
else()
    set(standaloneEntryName "Orvane Pluvex")
endif()

# pack_payload (<archive> <entry name> <mode> <vendor file> <demo input> <demo target>)
function(pack_payload archive entryName mode vendorFile demoInput demoTarget)
    if (vendorFile)
        if (NOT EXISTS "${vendorFile}" OR IS_DIRECTORY "${vendorFile}")
            message(FATAL_ERROR "Payload \"${vendorFile}\" for \"${entryName}\" must be an existing single file.")
        endif()
        set(input "${vendorFile}")
        set(inputDependency "${vendorFile}")
    else()
        set(input "${demoInput}")
        set(inputDependency ${demoTarget})
    endif()

    add_custom_command(OUTPUT "${payloadFolder}/${archive}"
        COMMAND "${PAYLOAD_PYTHON}" "${payloadTool}" pack "${input}" "${entryName}" ${mode} "${payloadFolder}/${archive}"
        DEPENDS ${inputDependency} "${payloadTool}"
        COMMENT "Packing ${archive}"
        VERBATIM)
endfunction()

pack_payload(OrvanePluvex_Payload.zip "Orvane Pluvex.vst3" 0666 "${ORVANE_PLUGIN_FILE}" "${DEMO_PLUGIN_INPUT}" ${DEMO_PLUGIN_TARGET})
pack_payload(OrvanePluvex_Standalone_Payload.zip "${standaloneEntryName}" 0777 "${ORVANE_STANDALONE_FILE}" "${DEMO_STANDALONE_INPUT}" ${DEMO_STANDALONE_TARGET})

add_embedded_resources(installer_resources
    NAMESPACE InstallerResources
    HEADER InstallerResources.h
    SOURCES
        "${payloadFolder}/OrvanePluvex_Payload.zip"
        "${payloadFolder}/OrvanePluvex_Standalone_Payload.zip"
        "${PROJECT_SOURCE_DIR}/resources/installer_bg.png")
