# add_embedded_resources (<target> NAMESPACE <ns> HEADER <name.h> SOURCES <files...>)
#
# Turns files into constant byte arrays with JUCE's juceaide: for "a.zip" the namespace gets
# `a_zip` (a pointer to the bytes) and `a_zipSize`. Unlike juce_add_binary_data, the inputs
# may be produced by the build itself, and a changed input regenerates the arrays.
function(add_embedded_resources target)
    cmake_parse_arguments(arg "" "NAMESPACE;HEADER" "SOURCES" ${ARGN})

    set(outputFolder "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    set(inputList "${outputFolder}/inputs.txt")
    set(outputs "${outputFolder}/${arg_HEADER}")
    set(listText "")
    set(index 0)

    foreach (source IN LISTS arg_SOURCES)
        math(EXPR index "${index} + 1")
        list(APPEND outputs "${outputFolder}/BinaryData${index}.cpp")
        string(APPEND listText "${source}\n")
    endforeach()

    file(MAKE_DIRECTORY "${outputFolder}")
    file(GENERATE OUTPUT "${inputList}" CONTENT "${listText}")

    add_custom_command(OUTPUT ${outputs}
        COMMAND juce::juceaide binarydata "${arg_NAMESPACE}" "${arg_HEADER}" "${outputFolder}" "${inputList}"
        DEPENDS ${arg_SOURCES} "${inputList}"
        COMMENT "Embedding ${arg_NAMESPACE}"
        VERBATIM)

    add_library(${target} STATIC ${outputs})
    target_include_directories(${target} INTERFACE "${outputFolder}")
    target_compile_features(${target} PRIVATE cxx_std_17)
endfunction()
