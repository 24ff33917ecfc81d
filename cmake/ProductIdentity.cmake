# The product's identity: its name, its company and its version, and every name made from
# them. The rules live here and nowhere else; the programs receive the results as link-time
# data (see Installer.cmake), and the build uses the same results for the payloads' names.

set(ORVANE_PRODUCT_NAME "Orvane Pluvex" CACHE STRING "The product's name, as users see it")
set(ORVANE_COMPANY_NAME "Orvane Audio Systems" CACHE STRING "The name of the company that makes the product")
set(ORVANE_VERSION "1.0.0" CACHE STRING "The product's version: 1 to 4 numbers separated by dots")

# orvane_check_version (<variable> <value>): stops the configure unless the value is a version
# that the Windows version block can hold.
function(orvane_check_version variable value)
    if (NOT value MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
        message(FATAL_ERROR "${variable}=\"${value}\": a version is 1 to 4 numbers separated by dots, such as 1.2.0")
    endif()

    string(REPLACE "." ";" numbers "${value}")
    foreach (number IN LISTS numbers)
        if (number GREATER 65535)
            message(FATAL_ERROR "${variable}=\"${value}\": each number of a version is at most 65535")
        endif()
    endforeach()
endfunction()

# orvane_character_count (<result> <text>): how many characters a UTF-8 text holds. CMake
# counts bytes; a character is every byte that does not continue a UTF-8 sequence.
function(orvane_character_count result text)
    string(HEX "${text}" hex)
    string(REGEX MATCHALL ".." bytes "${hex}")
    list(FILTER bytes EXCLUDE REGEX "^[89ab]")
    list(LENGTH bytes characters)
    set(${result} ${characters} PARENT_SCOPE)
endfunction()

# orvane_has_control_character (<result> <text>): ON when the text holds a control character.
function(orvane_has_control_character result text)
    string(HEX "${text}" hex)
    string(REGEX MATCHALL ".." bytes "${hex}")
    list(FILTER bytes INCLUDE REGEX "^[01]|^7f$")
    if (bytes)
        set(${result} ON PARENT_SCOPE)
    else()
        set(${result} OFF PARENT_SCOPE)
    endif()
endfunction()

# orvane_check_name (<variable> <value>): stops the configure unless the value can name the
# product's files and folders on Windows and Linux and its key in the Windows registry.
function(orvane_check_name variable value)
    orvane_character_count(characters "${value}")
    orvane_has_control_character(hasControlCharacter "${value}")

    string(TOUPPER "${value}" upper)
    set(problem "")

    if (value STREQUAL "")
        set(problem "a name cannot be empty")
    elseif (characters GREATER 64)
        set(problem "a name has at most 64 characters; this one has ${characters}")
    elseif (hasControlCharacter OR value MATCHES "[<>:\"/\\|?*]")
        set(problem "a name cannot hold control characters or any of < > : \" / \\ | ? *, which Windows refuses in file names (and the registry in keys)")
    elseif (value MATCHES "^[ .]" OR value MATCHES "[ .]$")
        set(problem "a name cannot begin or end with a space or a dot, which Windows drops from file names")
    elseif (upper MATCHES "^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$")
        set(problem "Windows reserves this name for a device; no file or folder can have it")
    endif()

    if (NOT problem STREQUAL "")
        message(FATAL_ERROR "${variable}=\"${value}\": ${problem}")
    endif()
endfunction()

# orvane_product_identity (<prefix> <product name> <company name> <version>)
# Sets, in the caller's scope, <prefix>_NAME, _COMPANY, _VERSION and the names made from them:
# _INSTALLER_TITLE, _UNINSTALLER_TITLE, _PLUGIN_FILE_NAME (the VST3), _CLAP_FILE_NAME,
# _AAX_FILE_NAME, _LV2_FILE_NAME, _APPLICATION_FILE_NAME,
# _UNINSTALLER_FILE_NAME, _UNINSTALL_KEY, _FILE_NAME_STEM, _VALUE_PREFIX, _INSTALLER_FILE_NAME,
# _PACKAGE_IDENTIFIER and _VERSION_NUMBERS ("1,0,0,0").
function(orvane_product_identity prefix name company version)
    orvane_check_name(ORVANE_PRODUCT_NAME "${name}")
    orvane_check_name(ORVANE_COMPANY_NAME "${company}")
    orvane_check_version(ORVANE_VERSION "${version}")

    # The list of installed programs and the installer's own file: the name without spaces.
    string(REPLACE " " "" key "${name}")

    # Files of the installer's own (the Linux entries): lower case, words joined by hyphens.
    string(TOLOWER "${name}" stem)
    string(REGEX REPLACE " +" "-" stem "${stem}")

    # The installer's own values in the uninstall entry begin with the company's first word.
    string(REGEX REPLACE " .*$" "" valuePrefix "${company}")
    string(REGEX REPLACE "[^A-Za-z0-9]" "" valuePrefix "${valuePrefix}")
    if (valuePrefix STREQUAL "")
        string(REGEX REPLACE "[^A-Za-z0-9]" "" valuePrefix "${name}")
    endif()

    # winget's package identifier, Publisher.Package: each name without its spaces, and
    # without dots, which would split it into more parts.
    string(REGEX REPLACE "[ .]" "" packagePublisher "${company}")
    string(REGEX REPLACE "[ .]" "" packageName "${name}")

    # Windows runs programs by their extension; the same name stands alone elsewhere.
    set(executableSuffix "")
    if (WIN32)
        set(executableSuffix ".exe")
    endif()

    # The version block's fixed part holds four numbers.
    string(REPLACE "." ";" numbers "${version}")
    list(LENGTH numbers count)
    while (count LESS 4)
        list(APPEND numbers 0)
        math(EXPR count "${count} + 1")
    endwhile()
    string(REPLACE ";" "," numbers "${numbers}")

    set(${prefix}_NAME "${name}" PARENT_SCOPE)
    set(${prefix}_COMPANY "${company}" PARENT_SCOPE)
    set(${prefix}_VERSION "${version}" PARENT_SCOPE)
    set(${prefix}_INSTALLER_TITLE "${name} Installer" PARENT_SCOPE)
    set(${prefix}_UNINSTALLER_TITLE "${name} Uninstaller" PARENT_SCOPE)
    set(${prefix}_PLUGIN_FILE_NAME "${name}.vst3" PARENT_SCOPE)
    set(${prefix}_CLAP_FILE_NAME "${name}.clap" PARENT_SCOPE)
    set(${prefix}_AAX_FILE_NAME "${name}.aaxplugin" PARENT_SCOPE)
    set(${prefix}_LV2_FILE_NAME "${name}.lv2" PARENT_SCOPE)
    set(${prefix}_APPLICATION_FILE_NAME "${name}${executableSuffix}" PARENT_SCOPE)
    set(${prefix}_UNINSTALLER_FILE_NAME "Uninstall ${name}${executableSuffix}" PARENT_SCOPE)
    set(${prefix}_UNINSTALL_KEY "${key}" PARENT_SCOPE)
    set(${prefix}_FILE_NAME_STEM "${stem}" PARENT_SCOPE)
    set(${prefix}_VALUE_PREFIX "${valuePrefix}" PARENT_SCOPE)
    set(${prefix}_INSTALLER_FILE_NAME "${key}Installer" PARENT_SCOPE)
    set(${prefix}_PACKAGE_IDENTIFIER "${packagePublisher}.${packageName}" PARENT_SCOPE)
    set(${prefix}_VERSION_NUMBERS "${numbers}" PARENT_SCOPE)
endfunction()

# A C++ string literal of any text: every byte as a hexadecimal escape.
function(orvane_string_literal result text)
    string(HEX "${text}" hex)
    string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
    set(${result} "\"${escaped}\"" PARENT_SCOPE)
endfunction()

# orvane_write_product_data (<file> <identity prefix> <is uninstaller: ON/OFF>)
# Writes the link-time data that src/product/Product.cpp reads.
function(orvane_write_product_data file prefix isUninstaller)
    set(text "// Generated by cmake/ProductIdentity.cmake: the product this program installs.\nnamespace ProductData\n{\n")

    foreach (field IN ITEMS name:NAME company:COMPANY version:VERSION installerTitle:INSTALLER_TITLE
                            uninstallerTitle:UNINSTALLER_TITLE pluginFileName:PLUGIN_FILE_NAME
                            clapFileName:CLAP_FILE_NAME aaxFileName:AAX_FILE_NAME lv2FileName:LV2_FILE_NAME
                            applicationFileName:APPLICATION_FILE_NAME uninstallerFileName:UNINSTALLER_FILE_NAME
                            uninstallKeyName:UNINSTALL_KEY
                            fileNameStem:FILE_NAME_STEM privateValuePrefix:VALUE_PREFIX)
        string(REPLACE ":" ";" field "${field}")
        list(GET field 0 cxxName)
        list(GET field 1 cmakeName)
        orvane_string_literal(literal "${${prefix}_${cmakeName}}")
        string(APPEND text "    extern const char* const ${cxxName} = ${literal};\n")
    endforeach()

    if (isUninstaller)
        string(APPEND text "    extern const bool isUninstallerProgram = true;\n}\n")
    else()
        string(APPEND text "    extern const bool isUninstallerProgram = false;\n}\n")
    endif()

    file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()
