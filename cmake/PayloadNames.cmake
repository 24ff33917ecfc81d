# The names that a product's own files must have. The installer puts the plug-in and the
# application in place under the product's names, so a file of another name is refused, not
# renamed: what refers to it by its name would break (a host finds a bundle's binary by the
# bundle's name, a plug-in may look for its own file, a launcher for its application).
#
# Each function takes an identity made by orvane_product_identity (ProductIdentity.cmake) and
# sets <result> to what is wrong with an input, or to an empty text. An input that the build
# makes itself (not there yet) is judged by its name alone.

# payload_bundle_binary (<result> <identity prefix>): where a bundle keeps its binary on this system.
function(payload_bundle_binary result identity)
    if (WIN32)
        set(${result} "Contents/x86_64-win/${${identity}_NAME}.vst3" PARENT_SCOPE)
    else()
        set(${result} "Contents/x86_64-linux/${${identity}_NAME}.so" PARENT_SCOPE)
    endif()
endfunction()

# A list of names for a message: "a", "b", "c".
function(payload_quoted_names result)
    list(TRANSFORM ARGN PREPEND "\"")
    list(TRANSFORM ARGN APPEND "\"")
    list(JOIN ARGN ", " text)
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

# payload_plugin_problem (<result> <input> <identity prefix>): a single-file VST3 or a bundle folder.
function(payload_plugin_problem result input identity)
    string(REGEX REPLACE "/+$" "" input "${input}")
    get_filename_component(name "${input}" NAME)
    set(expected "${${identity}_PLUGIN_FILE_NAME}")
    set(problem "")

    if (IS_DIRECTORY "${input}")
        payload_bundle_binary(binary ${identity})

        if (NOT name MATCHES "\\.vst3$")
            set(problem "a folder must be a VST3 bundle, named \"<something>.vst3\"")
        elseif (NOT name STREQUAL expected)
            set(problem "the bundle is \"${name}\", but the product \"${${identity}_NAME}\" installs \"${expected}\": hosts find a bundle's binary by the bundle's name, so the two must be the same")
        elseif (NOT EXISTS "${input}/${binary}" OR IS_DIRECTORY "${input}/${binary}")
            set(problem "the bundle lacks \"${binary}\", the binary that hosts look for in \"${expected}\"")
            get_filename_component(binaryFolder "${binary}" DIRECTORY)
            file(GLOB binaries LIST_DIRECTORIES false RELATIVE "${input}" "${input}/${binaryFolder}/*")
            if (binaries)
                payload_quoted_names(found ${binaries})
                string(APPEND problem " (it holds ${found})")
            endif()
        endif()
    elseif (NOT name STREQUAL expected)
        set(problem "the plug-in is \"${name}\", but the product \"${${identity}_NAME}\" installs \"${expected}\": the two must be the same")
    endif()

    set(${result} "${problem}" PARENT_SCOPE)
endfunction()

# payload_clap_problem (<result> <input> <identity prefix>): a CLAP plug-in, one file on Windows and Linux.
function(payload_clap_problem result input identity)
    string(REGEX REPLACE "/+$" "" input "${input}")
    get_filename_component(name "${input}" NAME)
    set(expected "${${identity}_CLAP_FILE_NAME}")
    set(problem "")

    if (IS_DIRECTORY "${input}")
        set(problem "a CLAP plug-in is a single file here, \"${expected}\", not a folder")
    elseif (NOT name STREQUAL expected)
        set(problem "the plug-in is \"${name}\", but the product \"${${identity}_NAME}\" installs \"${expected}\": the two must be the same")
    endif()

    set(${result} "${problem}" PARENT_SCOPE)
endfunction()

# payload_folder_bundle_problem (<result> <input> <identity prefix> <expected name> <kind> <file it must hold>)
# A plug-in that is always a bundle folder (AAX, LV2): named after the product, holding `file`.
function(payload_folder_bundle_problem result input identity expected kind file)
    string(REGEX REPLACE "/+$" "" input "${input}")
    get_filename_component(name "${input}" NAME)
    get_filename_component(suffix "${expected}" LAST_EXT)
    set(problem "")

    if (NOT IS_DIRECTORY "${input}")
        set(problem "an ${kind} plug-in is a bundle folder, \"${expected}\", not a file")
    elseif (NOT name MATCHES "\\${suffix}$")
        set(problem "a folder must be an ${kind} bundle, named \"<something>${suffix}\"")
    elseif (NOT name STREQUAL expected)
        set(problem "the bundle is \"${name}\", but the product \"${${identity}_NAME}\" installs \"${expected}\": the two must be the same")
    elseif (NOT EXISTS "${input}/${file}" OR IS_DIRECTORY "${input}/${file}")
        set(problem "the bundle lacks \"${file}\", which hosts read first in an ${kind} bundle")
    endif()

    set(${result} "${problem}" PARENT_SCOPE)
endfunction()

# payload_aax_problem (<result> <input> <identity prefix>): an AAX bundle with its 64-bit Windows binary.
function(payload_aax_problem result input identity)
    set(expected "${${identity}_AAX_FILE_NAME}")
    payload_folder_bundle_problem(problem "${input}" ${identity} "${expected}" AAX "Contents/x64/${expected}")
    set(${result} "${problem}" PARENT_SCOPE)
endfunction()

# payload_lv2_problem (<result> <input> <identity prefix>): an LV2 bundle with its manifest.
function(payload_lv2_problem result input identity)
    payload_folder_bundle_problem(problem "${input}" ${identity} "${${identity}_LV2_FILE_NAME}" LV2 manifest.ttl)
    set(${result} "${problem}" PARENT_SCOPE)
endfunction()

# payload_application_problem (<result> <input> <identity prefix>): the executable, or a folder
# with it at its top.
function(payload_application_problem result input identity)
    string(REGEX REPLACE "/+$" "" input "${input}")
    get_filename_component(name "${input}" NAME)
    set(expected "${${identity}_APPLICATION_FILE_NAME}")
    set(problem "")

    if (IS_DIRECTORY "${input}")
        if (NOT EXISTS "${input}/${expected}" OR IS_DIRECTORY "${input}/${expected}")
            file(GLOB files LIST_DIRECTORIES false RELATIVE "${input}" "${input}/*")
            set(problem "a folder must hold the application as \"${expected}\" at its top")
            if (files)
                payload_quoted_names(found ${files})
                string(APPEND problem " (it holds ${found})")
            endif()
        endif()
    elseif (NOT name STREQUAL expected)
        set(problem "the application is \"${name}\", but the product \"${${identity}_NAME}\" installs \"${expected}\": the two must be the same")
    endif()

    set(${result} "${problem}" PARENT_SCOPE)
endfunction()
