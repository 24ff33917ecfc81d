# The product's pictures: the icon of the installer, its uninstaller and its window, and the
# panel's background. A vendor gives its own with
#     -DORVANE_ICON=/path/to/icon.png            a square PNG of at least 256 x 256 pixels
#     -DORVANE_BACKGROUND=/path/to/picture.jpg   a JPEG or PNG of 600 x 300 pixels, the panel's size
# and the build makes from the icon, with ImageMagick, the images of the two Windows icon
# groups (16, 32 and 48 pixels, 32 bits with alpha, uncompressed) or the Linux window icon
# (48 pixels). Without them every program carries the pictures in resources/, byte for byte.

set(ORVANE_ICON "" CACHE FILEPATH
    "The product's icon: a square PNG of at least 256 x 256 pixels. Empty: the icons in resources/icons")
set(ORVANE_BACKGROUND "" CACHE FILEPATH
    "The panel's background: a JPEG or PNG of 600 x 300 pixels. Empty: resources/installer_bg.png")

# The pictures' file names are also their resources' names in the programs.
get_filename_component(productPicturesResources "${CMAKE_CURRENT_LIST_DIR}/../resources" ABSOLUTE)
set(productPicturesDefaultIconGroups "${productPicturesResources}/icons/installer.ico")
set(productPicturesDefaultWindowIcon "${productPicturesResources}/icons/icon-48.png")
set(productPicturesDefaultBackground "${productPicturesResources}/installer_bg.png")

function(orvane_picture_error variable file problem)
    message(FATAL_ERROR "${variable}=\"${file}\": ${problem}")
endfunction()

# orvane_read_picture (<prefix> <variable> <file>): <prefix>_FORMAT ("PNG", "JPEG", ...),
# _WIDTH, _HEIGHT and _COLOURS ("sRGB", "Gray", "CMYK", ...) of a picture file, as its bytes say.
function(orvane_read_picture prefix variable file)
    if (NOT IS_ABSOLUTE "${file}" OR NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        orvane_picture_error(${variable} "${file}" "no such file (give an absolute path)")
    endif()

    find_program(ORVANE_IDENTIFY NAMES identify PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
    execute_process(COMMAND "${ORVANE_IDENTIFY}" -format "%m %w %h %[colorspace]" "${file}[0]"
                    OUTPUT_VARIABLE description RESULT_VARIABLE failed ERROR_QUIET)

    if (failed OR NOT description MATCHES "^([A-Z0-9]+) ([0-9]+) ([0-9]+) ([A-Za-z0-9]+)$")
        orvane_picture_error(${variable} "${file}" "not a picture that can be read")
    endif()

    set(${prefix}_FORMAT "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(${prefix}_WIDTH "${CMAKE_MATCH_2}" PARENT_SCOPE)
    set(${prefix}_HEIGHT "${CMAKE_MATCH_3}" PARENT_SCOPE)
    set(${prefix}_COLOURS "${CMAKE_MATCH_4}" PARENT_SCOPE)
endfunction()

# orvane_check_pictures (<icon variable> <icon> <background variable> <background>): stops the
# configure unless each picture given is one that the programs can carry; empty means the default.
function(orvane_check_pictures iconVariable icon backgroundVariable background)
    if (NOT icon STREQUAL "")
        orvane_read_picture(picture ${iconVariable} "${icon}")

        # Shrunk from 256 pixels or more, every image of the groups stays sharp.
        if (NOT picture_FORMAT STREQUAL "PNG")
            orvane_picture_error(${iconVariable} "${icon}" "the icon must be a PNG (with alpha for its transparent parts); this is ${picture_FORMAT}")
        elseif (NOT picture_WIDTH EQUAL picture_HEIGHT OR picture_WIDTH LESS 256)
            orvane_picture_error(${iconVariable} "${icon}" "the icon must be square and at least 256 x 256 pixels; it is ${picture_WIDTH} x ${picture_HEIGHT}")
        endif()
    endif()

    if (NOT background STREQUAL "")
        orvane_read_picture(picture ${backgroundVariable} "${background}")

        # What the panel's decoders read on both systems (no CMYK: the Windows build's decoder lacks it).
        if (NOT picture_FORMAT MATCHES "^(JPEG|PNG)$" OR picture_COLOURS STREQUAL "CMYK")
            orvane_picture_error(${backgroundVariable} "${background}" "the background must be a JPEG or a PNG in RGB or grey; this is ${picture_FORMAT} in ${picture_COLOURS}")
        elseif (NOT (picture_WIDTH EQUAL 600 AND picture_HEIGHT EQUAL 300))
            orvane_picture_error(${backgroundVariable} "${background}" "the background must be 600 x 300 pixels, the panel's size; it is ${picture_WIDTH} x ${picture_HEIGHT}")
        endif()
    endif()
endfunction()

# orvane_product_pictures (<prefix> <folder> <icon> <background>)
# Sets <prefix>_ICON_GROUPS (the .ico file of the Windows icon groups), <prefix>_WINDOW_ICON
# (the Linux window icon) and <prefix>_BACKGROUND, each under the default's file name, and
# <prefix>_MADE: the files that the build makes from a vendor's pictures in <folder>.
function(orvane_product_pictures prefix folder icon background)
    orvane_check_pictures(ORVANE_ICON "${icon}" ORVANE_BACKGROUND "${background}")

    set(iconGroups "${productPicturesDefaultIconGroups}")
    set(windowIcon "${productPicturesDefaultWindowIcon}")
    set(picture "${productPicturesDefaultBackground}")
    set(made "")

    if (NOT icon STREQUAL "")
        find_program(ORVANE_CONVERT NAMES convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
        get_filename_component(iconGroupsName "${iconGroups}" NAME)
        get_filename_component(windowIconName "${windowIcon}" NAME)
        set(iconGroups "${folder}/pictures/${iconGroupsName}")
        set(windowIcon "${folder}/pictures/${windowIconName}")

        # ImageMagick writes images below 256 pixels into an .ico uncompressed, and with the
        # alpha channel set always as 32 bits; -strip leaves the time stamps out of the PNG.
        add_custom_command(OUTPUT "${iconGroups}" "${windowIcon}"
            COMMAND "${ORVANE_CONVERT}" "${icon}" -alpha set
                    ( -clone 0 -resize 16x16 ) ( -clone 0 -resize 32x32 ) ( -clone 0 -resize 48x48 )
                    -delete 0 "${iconGroups}"
            COMMAND "${ORVANE_CONVERT}" "${icon}" -alpha set -resize 48x48 -define png:color-type=6 -strip "${windowIcon}"
            DEPENDS "${icon}"
            COMMENT "Making the icons from ${icon}"
            VERBATIM)
        list(APPEND made "${iconGroups}" "${windowIcon}")
    endif()

    if (NOT background STREQUAL "")
        get_filename_component(pictureName "${picture}" NAME)
        set(picture "${folder}/pictures/${pictureName}")

        add_custom_command(OUTPUT "${picture}"
            COMMAND "${CMAKE_COMMAND}" -E copy "${background}" "${picture}"
            DEPENDS "${background}"
            COMMENT "Taking the background from ${background}"
            VERBATIM)
        list(APPEND made "${picture}")
    endif()

    set(${prefix}_ICON_GROUPS "${iconGroups}" PARENT_SCOPE)
    set(${prefix}_WINDOW_ICON "${windowIcon}" PARENT_SCOPE)
    set(${prefix}_BACKGROUND "${picture}" PARENT_SCOPE)
    set(${prefix}_MADE "${made}" PARENT_SCOPE)
endfunction()
