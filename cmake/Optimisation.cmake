# Every program of this build is compiled for size: the installer's time goes to the disk and to
# inflating (zlib, compiled apart), not to its own code, and a smaller installer is a faster
# download. The demo product stands in for a vendor's plug-in and is built the same way. This
# takes the place of JUCE's recommended -O3, and a build of everything takes a third less time.
# Included before any target.

foreach (language C CXX)
    string(REGEX REPLACE "(^| )-O[0-3s]( |$)" "\\1-Os\\2" CMAKE_${language}_FLAGS_RELEASE "${CMAKE_${language}_FLAGS_RELEASE}")
endforeach()

# Each function and object in a section of its own, so that the link leaves out what nothing
# calls: most of a JUCE module's code is never reached by one small window (a third less code
# in the installer and in the uninstaller that it carries).
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections> $<$<COMPILE_LANGUAGE:C,CXX>:-fdata-sections>)

if (NOT WIN32)
    add_link_options(-Wl,--gc-sections)
    return()
endif()

# On Windows the linker's own script keeps every function's unwind entry (.pdata), and each
# entry keeps its function, so nothing would go. The installer's programs link with that script
# less this one rule: the entries of the functions that go are left as empty ones, which the
# sorted table keeps apart from every real one. The entries' unwind data stays as it is.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -Wl,--verbose OUTPUT_VARIABLE linkerOutput ERROR_QUIET)
string(REGEX MATCH "==================================================\n(.*)\n==================================================" _ "${linkerOutput}")
string(REPLACE "KEEP(*(.pdata*))" "*(.pdata*)" collectingScript "${CMAKE_MATCH_1}")

if (collectingScript STREQUAL CMAKE_MATCH_1)
    message(STATUS "The linker's script keeps the unwind entries in another way than expected: the installers keep their unused code")
    set(ORVANE_COLLECTING_LINK_OPTIONS "")
else()
    file(WRITE "${CMAKE_BINARY_DIR}/collecting-link.x" "${collectingScript}\n")
    set(ORVANE_COLLECTING_LINK_OPTIONS -Wl,--gc-sections "-Wl,-T,${CMAKE_BINARY_DIR}/collecting-link.x")
endif()
