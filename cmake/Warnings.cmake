# JUCE's recommended warnings for the project's own code. GCC 12 reports false
# -Wdangling-pointer warnings from inside JUCE's ListenerList.
add_library(installer_warnings INTERFACE)
target_link_libraries(installer_warnings INTERFACE juce::juce_recommended_warning_flags)

if (CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(installer_warnings INTERFACE -Wno-dangling-pointer)
endif()
