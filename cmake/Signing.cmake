# Authenticode signing of the Windows build with osslsigncode.
#
# A vendor's release build passes its code-signing certificate and key, either as one PKCS#12
# file or as a certificate plus a key file, and optionally a time-stamp server:
#     -DORVANE_SIGN_PKCS12=/path/to/vendor.p12
#     -DORVANE_SIGN_CERTIFICATE=/path/to/vendor.pem -DORVANE_SIGN_KEY=/path/to/vendor.key
#     -DORVANE_SIGN_TIMESTAMP_URL=http://timestamp.example.com
# The key's password is read at build time from the environment variable
# ORVANE_SIGN_PASSWORD, so it never lands in the cache, the build files or a command line.
# Then the plug-in and the application are signed before they are packed and the installer
# after it is linked; files that already carry a signature are left as they are. Without a
# certificate nothing is signed.

set(ORVANE_SIGN_PKCS12 "" CACHE FILEPATH "Code-signing certificate and key as one PKCS#12 file")
set(ORVANE_SIGN_CERTIFICATE "" CACHE FILEPATH "Code-signing certificate (PEM or DER), with ORVANE_SIGN_KEY")
set(ORVANE_SIGN_KEY "" CACHE FILEPATH "Private key of ORVANE_SIGN_CERTIFICATE")
set(ORVANE_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server; empty: no time stamp")

if (DEFINED ORVANE_SIGN_PASSWORD OR DEFINED CACHE{ORVANE_SIGN_PASSWORD})
    unset(ORVANE_SIGN_PASSWORD CACHE)
    message(FATAL_ERROR "The signing password is never given to CMake; set the environment variable "
                        "ORVANE_SIGN_PASSWORD for the build instead. It has been removed from the cache.")
endif()

set(signingKey)
if (ORVANE_SIGN_PKCS12)
    if (ORVANE_SIGN_CERTIFICATE OR ORVANE_SIGN_KEY)
        message(FATAL_ERROR "Give either ORVANE_SIGN_PKCS12 or ORVANE_SIGN_CERTIFICATE with ORVANE_SIGN_KEY, not both.")
    endif()
    set(signingKey --pkcs12 "${ORVANE_SIGN_PKCS12}")
elseif (ORVANE_SIGN_CERTIFICATE OR ORVANE_SIGN_KEY)
    if (NOT (ORVANE_SIGN_CERTIFICATE AND ORVANE_SIGN_KEY))
        message(FATAL_ERROR "ORVANE_SIGN_CERTIFICATE and ORVANE_SIGN_KEY go together.")
    endif()
    set(signingKey --certificate "${ORVANE_SIGN_CERTIFICATE}" --key "${ORVANE_SIGN_KEY}")
endif()

# orvane_use_signing_key (<osslsigncode key arguments...>): from here on in the caller's scope,
# sign_payload_input and sign_after_build sign with that key: --pkcs12 <file>, or
# --certificate <file> --key <file>. The build reads the key's password when it signs.
function(orvane_use_signing_key)
    find_program(OSSLSIGNCODE osslsigncode REQUIRED)
    find_program(SIGNING_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
    set(command "${SIGNING_PYTHON}" "${PROJECT_SOURCE_DIR}/scripts/sign_file.py"
        --osslsigncode "${OSSLSIGNCODE}" ${ARGN} --description "${ORVANE_PRODUCT_NAME}")
    if (ORVANE_SIGN_TIMESTAMP_URL)
        list(APPEND command --timestamp "${ORVANE_SIGN_TIMESTAMP_URL}")
    endif()

    set(keyFiles ${ARGN})
    list(FILTER keyFiles EXCLUDE REGEX "^--")
    set(ORVANE_SIGNING ON PARENT_SCOPE)
    set(signingCommand "${command}" PARENT_SCOPE)
    set(signingDependencies "${PROJECT_SOURCE_DIR}/scripts/sign_file.py" ${keyFiles} PARENT_SCOPE)
endfunction()

set(ORVANE_SIGNING OFF)
if (signingKey AND NOT WIN32)
    message(WARNING "Authenticode signing applies to the Windows build only; this build is not signed.")
elseif (signingKey)
    foreach (file IN ITEMS ${ORVANE_SIGN_PKCS12} ${ORVANE_SIGN_CERTIFICATE} ${ORVANE_SIGN_KEY})
        if (NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
            message(FATAL_ERROR "Signing file \"${file}\" does not exist.")
        endif()
    endforeach()

    orvane_use_signing_key(${signingKey})
    message(STATUS "Authenticode signing with ${OSSLSIGNCODE}")
endif()

# sign_payload_input (<input variable> <dependency variable> <folder> <entry name>)
# Points the variables at a signed copy of the input in <folder>, so that the payload packs
# the signed file and a vendor's own file is never changed.
function(sign_payload_input inputVariable dependencyVariable folder entryName)
    if (NOT ORVANE_SIGNING)
        return()
    endif()

    set(signedCopy "${folder}/${entryName}")
    add_custom_command(OUTPUT "${signedCopy}"
        COMMAND ${signingCommand} "${${inputVariable}}" "${signedCopy}"
        DEPENDS ${${dependencyVariable}} ${signingDependencies}
        COMMENT "Signing ${entryName}"
        VERBATIM)

    set(${inputVariable} "${signedCopy}" PARENT_SCOPE)
    set(${dependencyVariable} "${signedCopy}" PARENT_SCOPE)
endfunction()

# sign_after_build (<target>): signs the target's file in place each time it is linked.
function(sign_after_build target)
    if (ORVANE_SIGNING)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${signingCommand} "$<TARGET_FILE:${target}>" "$<TARGET_FILE:${target}>"
            COMMENT "Signing $<TARGET_FILE_NAME:${target}>"
            VERBATIM)
    endif()
endfunction()
