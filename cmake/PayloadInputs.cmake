# Where the payloads come from: a vendor's build (ORVANE_PLUGIN_FILE, ORVANE_STANDALONE_FILE)
# or payload/ (DEMO_PLUGIN_INPUT and DEMO_STANDALONE_INPUT, made by DEMO_PLUGIN_TARGET and
# DEMO_STANDALONE_TARGET, of the demo product DEMO_PRODUCT_NAME). A vendor builds its real
# product into the installer with
#     -DORVANE_PLUGIN_FILE=/path/to/Name.vst3 -DORVANE_STANDALONE_FILE=/path/to/app
# The plug-in is a single-file VST3 or a .vst3 bundle folder; the application is the
# executable or a folder with it at its top and what it needs beside it. Both carry the
# product's name (PayloadNames.cmake). A vendor's input is checked here, when the build is
# configured, so that a wrong path or name says what is wrong before anything is built.

set(ORVANE_PLUGIN_FILE "" CACHE PATH
    "The product's built VST3 plug-in: a single file or a .vst3 bundle folder. Empty: the plug-in from payload/")
set(ORVANE_STANDALONE_FILE "" CACHE PATH
    "The product's built application: the executable, or a folder with it at its top. Empty: the application from payload/")

include(ProductIdentity)
include(PayloadNames)
orvane_product_identity(payloadProduct "${ORVANE_PRODUCT_NAME}" "${ORVANE_COMPANY_NAME}" "${ORVANE_VERSION}")

# A folder input is packed again whenever a file in it changes.
function(payload_folder_dependencies result folder)
    file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${folder}/*")
    set(${result} "${files}" PARENT_SCOPE)
endfunction()

function(payload_vendor_error variable value problem)
    message(FATAL_ERROR "${variable}=\"${value}\": ${problem}")
endfunction()

# payload/ makes its own demo product; another product needs its own files.
function(payload_demo_input inputResult dependenciesResult variable demoInput demoTarget)
    if (NOT ORVANE_PRODUCT_NAME STREQUAL DEMO_PRODUCT_NAME)
        message(FATAL_ERROR "ORVANE_PRODUCT_NAME=\"${ORVANE_PRODUCT_NAME}\": without ${variable} the installer "
                            "would carry the demo product \"${DEMO_PRODUCT_NAME}\" of payload/; give the product's own "
                            "files with ORVANE_PLUGIN_FILE and ORVANE_STANDALONE_FILE")
    endif()

    set(${inputResult} "${demoInput}" PARENT_SCOPE)
    set(${dependenciesResult} "${demoTarget}" PARENT_SCOPE)
endfunction()

# payload_vendor_input (<input variable> <dependencies variable> <option> <kind: plugin|application>)
function(payload_vendor_input inputResult dependenciesResult variable kind)
    set(input "${${variable}}")

    if (NOT IS_ABSOLUTE "${input}" OR NOT EXISTS "${input}")
        payload_vendor_error(${variable} "${input}" "no such file or folder (give an absolute path)")
    endif()

    cmake_language(CALL payload_${kind}_problem problem "${input}" payloadProduct)

    if (NOT problem STREQUAL "")
        payload_vendor_error(${variable} "${input}" "${problem}")
    endif()

    if (IS_DIRECTORY "${input}")
        payload_folder_dependencies(files "${input}")
        set(${dependenciesResult} "${files}" PARENT_SCOPE)
    else()
        set(${dependenciesResult} "${input}" PARENT_SCOPE)
    endif()

    set(${inputResult} "${input}" PARENT_SCOPE)
endfunction()

# payload_plugin_input (<input variable> <dependencies variable>)
function(payload_plugin_input inputResult dependenciesResult)
    if (ORVANE_PLUGIN_FILE)
        payload_vendor_input(input dependencies ORVANE_PLUGIN_FILE plugin)
    else()
        payload_demo_input(input dependencies ORVANE_PLUGIN_FILE "${DEMO_PLUGIN_INPUT}" "${DEMO_PLUGIN_TARGET}")
    endif()

    set(${inputResult} "${input}" PARENT_SCOPE)
    set(${dependenciesResult} "${dependencies}" PARENT_SCOPE)
endfunction()

# payload_standalone_input (<input variable> <dependencies variable>)
function(payload_standalone_input inputResult dependenciesResult)
    if (ORVANE_STANDALONE_FILE)
        payload_vendor_input(input dependencies ORVANE_STANDALONE_FILE application)
    else()
        payload_demo_input(input dependencies ORVANE_STANDALONE_FILE "${DEMO_STANDALONE_INPUT}" "${DEMO_STANDALONE_TARGET}")
    endif()

    set(${inputResult} "${input}" PARENT_SCOPE)
    set(${dependenciesResult} "${dependencies}" PARENT_SCOPE)
endfunction()
