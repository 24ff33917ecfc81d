# Every program of this build is compiled for size: the installer's time goes to the disk and to
# inflating (zlib, compiled apart), not to its own code, and a smaller installer is a faster
# download. The demo product stands in for a vendor's plug-in and is built the same way. This
# takes the place of JUCE's recommended -O3, and a build of everything takes a third less time.
# Included before any target.

foreach (language C CXX)
    string(REGEX REPLACE "(^| )-O[0-3s]( |$)" "\\1-Os\\2" CMAKE_${language}_FLAGS_RELEASE "${CMAKE_${language}_FLAGS_RELEASE}")
endforeach()

# Each function and object in a section of its own, so that the link leaves out what nothing
# calls: most of a JUCE module's code is never reached by one small window (on Linux a third
# less code in the installer and in the uninstaller that it carries). Not for Windows: there
# the unwind table of every function keeps it in, and the sections only add padding.
if (NOT WIN32)
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections> $<$<COMPILE_LANGUAGE:C,CXX>:-fdata-sections>)
    add_link_options(-Wl,--gc-sections)
endif()
