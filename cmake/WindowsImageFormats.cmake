# juce_graphics.cpp pulls in JUCE's libpng and libjpeg loaders, which need libraries that
# Debian does not ship for MinGW. Compile a copy without those two loaders and provide
# PNGImageFormat and JPEGImageFormat from stb_image instead.

set(juceGraphicsSource "${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp")
set(juceGraphicsCopy   "${CMAKE_BINARY_DIR}/juce/juce_graphics_without_png_jpeg.cpp")

file(READ "${juceGraphicsSource}" graphicsText)
foreach (loader juce_JPEGLoader juce_PNGLoader)
    string(FIND "${graphicsText}" "#include \"image_formats/${loader}.cpp\"" found)
    if (found EQUAL -1)
        message(FATAL_ERROR "${juceGraphicsSource} no longer includes ${loader}.cpp")
    endif()
    string(REPLACE "#include \"image_formats/${loader}.cpp\"" "" graphicsText "${graphicsText}")
endforeach()
# Written through a scratch file so that an unchanged copy keeps its time stamp.
file(WRITE "${juceGraphicsCopy}.new" "${graphicsText}")
configure_file("${juceGraphicsCopy}.new" "${juceGraphicsCopy}" COPYONLY)

get_target_property(graphicsSources juce_graphics INTERFACE_SOURCES)
list(TRANSFORM graphicsSources REPLACE ".*/juce_graphics/juce_graphics\\.cpp$" "${juceGraphicsCopy}")
set_target_properties(juce_graphics PROPERTIES INTERFACE_SOURCES "${graphicsSources}")

# use_stb_image_formats (<target>): for each target that compiles juce_graphics itself.
function(use_stb_image_formats target)
    target_include_directories(${target} PRIVATE "${JUCE_MODULES_DIR}/juce_graphics" /usr/include/stb)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/platform/windows/StbImageFormats.cpp")
endfunction()

use_stb_image_formats(installer_juce)
