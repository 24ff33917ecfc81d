# The two payload archives and the background picture, embedded as `InstallerResources`.
#
# By default the payloads are what payload/ builds (DEMO_PLUGIN_INPUT and
# DEMO_STANDALONE_INPUT, made by DEMO_PLUGIN_TARGET and DEMO_STANDALONE_TARGET). A vendor
# builds its real product into the installer with
#     -DORVANE_PLUGIN_FILE=/path/to/Plugin.vst3 -DORVANE_STANDALONE_FILE=/path/to/app
# The plug-in is a single-file VST3 or a .vst3 bundle folder; the application is the
# executable or a folder with it at its top and what it needs beside it. Every archive is
# checked before it is embedded; the build stops with the reason if anything is wrong.

set(ORVANE_PLUGIN_FILE "" CACHE PATH
    "The product's built VST3 plug-in: a single file or a .vst3 bundle folder. Empty: the plug-in from payload/")
set(ORVANE_STANDALONE_FILE "" CACHE PATH
    "The product's built application: the executable, or a folder with it at its top. Empty: the application from payload/")

include(PayloadInputs)

find_program(PAYLOAD_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(payloadTool "${PROJECT_SOURCE_DIR}/scripts/payload_archive.py")
set(payloadFolder "${CMAKE_BINARY_DIR}/payloads")
file(MAKE_DIRECTORY "${payloadFolder}")

# pack_payload (<archive> <entry name> <mode> <input> <dependencies> [--beside])
function(pack_payload archive entryName mode input dependencies)
    set(output "${payloadFolder}/${archive}")

    add_custom_command(OUTPUT "${output}"
        COMMAND "${PAYLOAD_PYTHON}" "${payloadTool}" pack "${input}" "${entryName}" ${mode} "${output}" ${ARGN}
        DEPENDS ${dependencies} "${payloadTool}"
        COMMENT "Packing ${archive}"
        VERBATIM)
endfunction()

payload_plugin_input(PLUGIN_PAYLOAD_INPUT pluginDependencies)
payload_standalone_input(STANDALONE_PAYLOAD_INPUT standaloneDependencies)

pack_payload(OrvanePluvex_Payload.zip "${PAYLOAD_PLUGIN_NAME}" 0666
    "${PLUGIN_PAYLOAD_INPUT}" "${pluginDependencies}")
pack_payload(OrvanePluvex_Standalone_Payload.zip "${PAYLOAD_STANDALONE_NAME}" 0777
    "${STANDALONE_PAYLOAD_INPUT}" "${standaloneDependencies}" --beside)

add_embedded_resources(installer_resources
    NAMESPACE InstallerResources
    HEADER InstallerResources.h
    SOURCES
        "${payloadFolder}/OrvanePluvex_Payload.zip"
        "${payloadFolder}/OrvanePluvex_Standalone_Payload.zip"
        "${PROJECT_SOURCE_DIR}/resources/installer_bg.png")
