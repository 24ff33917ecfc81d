# The same sources and inputs give the same bytes, whatever folder builds them and whenever:
# no build paths, no compile dates and no link time stamps in anything this build makes.
# Included before any target, so it reaches every program, JUCE's code and the payloads alike.

# Paths in __FILE__ and debug information become relative. GCC tries the last map first, so
# the build folder (often inside the sources) wins over the sources.
set(reproduciblePrefixMaps "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
if (ORVANE_JUCE_TREE)
    list(APPEND reproduciblePrefixMaps "-ffile-prefix-map=${ORVANE_JUCE_TREE}=juce")
endif()
list(APPEND reproduciblePrefixMaps "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")

add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX,ASM>:${reproduciblePrefixMaps}>")

# JUCE compiles __DATE__ and __TIME__ into Time::getCompilationDate(): fix them.
add_compile_options(
    "$<$<COMPILE_LANGUAGE:C,CXX>:-Wno-builtin-macro-redefined>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-D__DATE__=\"Jan  1 2026\">"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-D__TIME__=\"00:00:00\">")

if (WIN32)
    # Otherwise the PE header carries the link time.
    add_link_options(-Wl,--no-insert-timestamp)
endif()

# What scripts/check-reproducible compares between two builds, and the payload files that it
# gives the second one, as "input <option>=<file>" lines: the demo product stands in for a
# vendor's build, which is not ours to check, so the second build compiles only the installer.
# <prefix> is the one that payload_inputs (PayloadInputs.cmake) filled.
function(reproducible_outputs installerTarget prefix)
    set(inputs "")

    foreach (kind IN LISTS PAYLOAD_KINDS)
        if (NOT "${${prefix}_${kind}_INPUT}" STREQUAL "")
            string(APPEND inputs "input ${PAYLOAD_${kind}_OPTION}=${${prefix}_${kind}_INPUT}\n")
        endif()
    endforeach()

    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/reproducible-outputs.txt"
        CONTENT "installer=$<TARGET_FILE:${installerTarget}>
payloads=${CMAKE_BINARY_DIR}/installers/${installerTarget}/payloads
${inputs}")
endfunction()
