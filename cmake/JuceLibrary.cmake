# JUCE, compiled once into `installer_juce`, which the installer, the demo payload
# application and the tests all link. Debian's 7.0.5 by default; ORVANE_JUCE_TREE names a
# JUCE source tree (e.g. JUCE 8) to build against instead.

set(ORVANE_JUCE_TREE "" CACHE PATH
    "A JUCE source tree to build against. Empty: Debian's JUCE 7.0.5")

if (ORVANE_JUCE_TREE)
    if (NOT EXISTS "${ORVANE_JUCE_TREE}/modules/juce_core/juce_core.h")
        message(FATAL_ERROR "ORVANE_JUCE_TREE \"${ORVANE_JUCE_TREE}\" is not a JUCE source tree (no modules/juce_core).")
    endif()
    add_subdirectory("${ORVANE_JUCE_TREE}" "${CMAKE_BINARY_DIR}/juce-tree" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE 7.0.5 CONFIG REQUIRED
        PATHS /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5
        NO_CMAKE_FIND_ROOT_PATH)
endif()

add_library(installer_juce STATIC)

target_link_libraries(installer_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics)

target_compile_definitions(installer_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_XRENDER=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STANDALONE_APPLICATION=1)

# JUCE 8 has no splash screen and warns about the flag.
if (ORVANE_JUCE_TREE)
    get_directory_property(juceVersion DIRECTORY "${ORVANE_JUCE_TREE}" DEFINITION JUCE_VERSION)
else()
    set(juceVersion "${JUCE_VERSION}")
endif()
if (juceVersion VERSION_LESS 8)
    target_compile_definitions(installer_juce PUBLIC JUCE_DISPLAY_SPLASH_SCREEN=0)
endif()

# Everything that links the library sees the module headers with the same settings.
target_include_directories(installer_juce
    INTERFACE $<TARGET_PROPERTY:installer_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(installer_juce
    INTERFACE $<TARGET_PROPERTY:installer_juce,COMPILE_DEFINITIONS>)

set_target_properties(installer_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# The payload extraction uses zlib itself. Debian builds JUCE without its bundled zlib,
# libpng and libjpeg (a JUCE source tree compiles its own).
if (WIN32)
    # No MinGW libpng or libjpeg in Debian: the image formats decode through stb_image.
    include(WindowsImageFormats)
    target_link_libraries(installer_juce PUBLIC z)
else()
    find_package(ZLIB REQUIRED)
    target_link_libraries(installer_juce PUBLIC ZLIB::ZLIB)

    # Only Debian's JUCE package defines this target.
    if (TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(installer_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endif()
