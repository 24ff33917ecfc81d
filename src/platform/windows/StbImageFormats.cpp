/*
    PNG and JPEG for the Windows build.

    Debian ships no libpng or libjpeg for MinGW, so the loaders that juce_graphics.cpp
    normally includes are left out of that build and these two formats decode and encode
    through stb_image instead. Like JUCE's own loaders, they recognise the data by its
    first bytes, never by a file name.
*/

#include <juce_graphics/juce_graphics.h>

#if defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wconversion"
 #pragma GCC diagnostic ignored "-Wsign-conversion"
 #pragma GCC diagnostic ignored "-Wshadow"
 #pragma GCC diagnostic ignored "-Wunused-function"
 #pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
 #pragma GCC diagnostic ignored "-Wmissing-field-initializers"
 #pragma GCC diagnostic ignored "-Wdouble-promotion"
 #pragma GCC diagnostic ignored "-Wcast-align"
 #pragma GCC diagnostic ignored "-Wuseless-cast"
 #pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
 #pragma GCC diagnostic ignored "-Wold-style-cast"
 #pragma GCC diagnostic ignored "-Wswitch-enum"
 #pragma GCC diagnostic ignored "-Wswitch-default"
 #pragma GCC diagnostic ignored "-Wunused-parameter"
 #pragma GCC diagnostic ignored "-Wfloat-conversion"
 #pragma GCC diagnostic ignored "-Wredundant-decls"
 #pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif

#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#if defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif

namespace juce
{

namespace StbImageHelpers
{
    static Image decode (InputStream& in)
    {
        MemoryBlock data;
        in.readIntoMemoryBlock (data);

        if (data.getSize() == 0 || data.getSize() > (size_t) std::numeric_limits<int>::max())
            return {};

        const auto* bytes = static_cast<const stbi_uc*> (data.getData());
        const auto length = (int) data.getSize();

        int width = 0, height = 0, channels = 0;

        if (! stbi_info_from_memory (bytes, length, &width, &height, &channels))
            return {};

        const std::unique_ptr<stbi_uc, decltype (&stbi_image_free)> pixels (stbi_load_from_memory (bytes, length, &width, &height, &channels, 4),
                                                                         &stbi_image_free);

        if (pixels == nullptr)
            return {};

        // Grey + alpha and RGBA carry transparency; everything else is opaque, as with JUCE's loaders.
        const auto hasAlpha = (channels == 2 || channels == 4);
        Image image (hasAlpha ? Image::ARGB : Image::RGB, width, height, false);
        const Image::BitmapData destination (image, Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
        {
            const auto* source = pixels.get() + (size_t) y * (size_t) width * 4;

            for (int x = 0; x < width; ++x, source += 4)
            {
                auto* pixel = destination.getPixelPointer (x, y);

                if (hasAlpha)
                {
                    auto* argb = reinterpret_cast<PixelARGB*> (pixel);
                    argb->setARGB (source[3], source[0], source[1], source[2]);
                    argb->premultiply();
                }
                else
                {
                    reinterpret_cast<PixelRGB*> (pixel)->setARGB (255, source[0], source[1], source[2]);
                }
            }
        }

        return image;
    }

    static std::vector<uint8> toRGBA (const Image& image)
    {
        const auto width = image.getWidth();
        const auto height = image.getHeight();
        std::vector<uint8> rgba ((size_t) width * (size_t) height * 4);
        const Image::BitmapData source (image, Image::BitmapData::readOnly);
        auto* out = rgba.data();

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x, out += 4)
            {
                const auto colour = source.getPixelColour (x, y);
                out[0] = colour.getRed();
                out[1] = colour.getGreen();
                out[2] = colour.getBlue();
                out[3] = colour.getAlpha();
            }
        }

        return rgba;
    }

    static void writeToStream (void* context, void* data, int size)
    {
        static_cast<OutputStream*> (context)->write (data, (size_t) size);
    }
}

//==============================================================================
PNGImageFormat::PNGImageFormat()    {}
PNGImageFormat::~PNGImageFormat()   {}

String PNGImageFormat::getFormatName()                   { return "PNG"; }
bool PNGImageFormat::usesFileExtension (const File& f)   { return f.hasFileExtension ("png"); }

bool PNGImageFormat::canUnderstand (InputStream& in)
{
    char header[4];

    return in.read (header, 4) == 4
        && header[1] == 'P'
        && header[2] == 'N'
        && header[3] == 'G';
}

Image PNGImageFormat::decodeImage (InputStream& in)
{
    return StbImageHelpers::decode (in);
}

bool PNGImageFormat::writeImageToStream (const Image& image, OutputStream& out)
{
    if (! image.isValid())
        return false;

    const auto rgba = StbImageHelpers::toRGBA (image);
    return stbi_write_png_to_func (StbImageHelpers::writeToStream, &out, image.getWidth(), image.getHeight(),
                                   4, rgba.data(), image.getWidth() * 4) != 0;
}

//==============================================================================
JPEGImageFormat::JPEGImageFormat() : quality (-1.0f)   {}
JPEGImageFormat::~JPEGImageFormat()                    {}

void JPEGImageFormat::setQuality (const float newQuality)   { quality = newQuality; }

String JPEGImageFormat::getFormatName()                   { return "JPEG"; }
bool JPEGImageFormat::usesFileExtension (const File& f)   { return f.hasFileExtension ("jpeg;jpg"); }

bool JPEGImageFormat::canUnderstand (InputStream& in)
{
    uint8 header[3];

    return in.read (header, 3) == 3
        && header[0] == 0xff
        && header[1] == 0xd8
        && header[2] == 0xff;
}

Image JPEGImageFormat::decodeImage (InputStream& in)
{
    return StbImageHelpers::decode (in);
}

bool JPEGImageFormat::writeImageToStream (const Image& image, OutputStream& out)
{
    if (! image.isValid())
        return false;

    const auto rgba = StbImageHelpers::toRGBA (image);
    const auto stbQuality = quality < 0.0f ? 85 : jlimit (1, 100, roundToInt (quality * 100.0f));

    return stbi_write_jpg_to_func (StbImageHelpers::writeToStream, &out, image.getWidth(), image.getHeight(),
                                   4, rgba.data(), stbQuality) != 0;
}

} // namespace juce
