# Every program of this build is compiled for size: the installer's time goes to the disk and to
# inflating (zlib, compiled apart), not to its own code, and a smaller installer is a faster
# download. The demo product stands in for a vendor's plug-in and is built the same way. This
# takes the place of JUCE's recommended -O3, and a build of everything takes a third less time.
# Included before any target.

foreach (language C CXX)
    string(REGEX REPLACE "(^| )-O[0-3s]( |$)" "\\1-Os\\2" CMAKE_${language}_FLAGS_RELEASE "${CMAKE_${language}_FLAGS_RELEASE}")
endforeach()
