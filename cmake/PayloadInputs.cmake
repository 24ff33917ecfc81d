# Where the payloads come from: a vendor's build (ORVANE_PLUGIN_FILE, ORVANE_STANDALONE_FILE)
# or payload/ (DEMO_PLUGIN_INPUT and DEMO_STANDALONE_INPUT, made by DEMO_PLUGIN_TARGET and
# DEMO_STANDALONE_TARGET). A vendor builds its real product into the installer with
#     -DORVANE_PLUGIN_FILE=/path/to/Plugin.vst3 -DORVANE_STANDALONE_FILE=/path/to/app
# The plug-in is a single-file VST3 or a .vst3 bundle folder; the application is the
# executable or a folder with it at its top and what it needs beside it. A vendor's input is
# checked here, when the build is configured, so that a wrong path says what is wrong before
# anything is built.

set(ORVANE_PLUGIN_FILE "" CACHE PATH
    "The product's built VST3 plug-in: a single file or a .vst3 bundle folder. Empty: the plug-in from payload/")
set(ORVANE_STANDALONE_FILE "" CACHE PATH
    "The product's built application: the executable, or a folder with it at its top. Empty: the application from payload/")

include(ProductIdentity)
orvane_product_identity(payloadProduct "${ORVANE_PRODUCT_NAME}" "${ORVANE_COMPANY_NAME}" "${ORVANE_VERSION}")

set(PAYLOAD_PLUGIN_NAME "${payloadProduct_PLUGIN_FILE_NAME}")
set(PAYLOAD_STANDALONE_NAME "${payloadProduct_APPLICATION_FILE_NAME}")

# Hosts find a bundle's binary by the bundle's name, so it must be named after the product.
if (WIN32)
    set(payloadBundleBinary "Contents/x86_64-win/${payloadProduct_NAME}.vst3")
else()
    set(payloadBundleBinary "Contents/x86_64-linux/${payloadProduct_NAME}.so")
endif()

# A folder input is packed again whenever a file in it changes.
function(payload_folder_dependencies result folder)
    file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${folder}/*")
    set(${result} "${files}" PARENT_SCOPE)
endfunction()

function(payload_vendor_error variable value problem)
    message(FATAL_ERROR "${variable}=\"${value}\": ${problem}")
endfunction()

# payload_plugin_input (<input variable> <dependencies variable>)
function(payload_plugin_input inputResult dependenciesResult)
    set(input "${ORVANE_PLUGIN_FILE}")

    if (NOT input)
        set(${inputResult} "${DEMO_PLUGIN_INPUT}" PARENT_SCOPE)
        set(${dependenciesResult} "${DEMO_PLUGIN_TARGET}" PARENT_SCOPE)
        return()
    endif()

    if (NOT IS_ABSOLUTE "${input}" OR NOT EXISTS "${input}")
        payload_vendor_error(ORVANE_PLUGIN_FILE "${input}" "no such file or folder (give an absolute path)")
    endif()

    if (IS_DIRECTORY "${input}")
        if (NOT input MATCHES "\\.vst3/*$")
            payload_vendor_error(ORVANE_PLUGIN_FILE "${input}"
                "a folder must be a VST3 bundle, named \"<something>.vst3\"")
        endif()

        if (NOT EXISTS "${input}/${payloadBundleBinary}" OR IS_DIRECTORY "${input}/${payloadBundleBinary}")
            payload_vendor_error(ORVANE_PLUGIN_FILE "${input}"
                "the bundle lacks \"${payloadBundleBinary}\"; it is installed as \"${PAYLOAD_PLUGIN_NAME}\" and hosts look for the binary of that name")
        endif()

        payload_folder_dependencies(files "${input}")
        set(${dependenciesResult} "${files}" PARENT_SCOPE)
    else()
        set(${dependenciesResult} "${input}" PARENT_SCOPE)
    endif()

    set(${inputResult} "${input}" PARENT_SCOPE)
endfunction()

# payload_standalone_input (<input variable> <dependencies variable>)
function(payload_standalone_input inputResult dependenciesResult)
    set(input "${ORVANE_STANDALONE_FILE}")

    if (NOT input)
        set(${inputResult} "${DEMO_STANDALONE_INPUT}" PARENT_SCOPE)
        set(${dependenciesResult} "${DEMO_STANDALONE_TARGET}" PARENT_SCOPE)
        return()
    endif()

    if (NOT IS_ABSOLUTE "${input}" OR NOT EXISTS "${input}")
        payload_vendor_error(ORVANE_STANDALONE_FILE "${input}" "no such file or folder (give an absolute path)")
    endif()

    if (IS_DIRECTORY "${input}")
        if (NOT EXISTS "${input}/${PAYLOAD_STANDALONE_NAME}" OR IS_DIRECTORY "${input}/${PAYLOAD_STANDALONE_NAME}")
            payload_vendor_error(ORVANE_STANDALONE_FILE "${input}"
                "a folder must hold the application as \"${PAYLOAD_STANDALONE_NAME}\" at its top")
        endif()

        payload_folder_dependencies(files "${input}")
        set(${dependenciesResult} "${files}" PARENT_SCOPE)
    else()
        set(${dependenciesResult} "${input}" PARENT_SCOPE)
    endif()

    set(${inputResult} "${input}" PARENT_SCOPE)
endfunction()
