#include <gtest/gtest.h>

#include <optional>

#include <engine/Payload.h>
#include <panel/InstallerComponent.h>

#include <InstallerResources.h>

#include "../support/PanelControls.h"

namespace
{
    /** Picture bytes encoded the way a vendor would supply them, kept alive for the panel. */
    struct EncodedPicture
    {
        template <typename Format>
        static EncodedPicture encode (const juce::Image& image, Format format)
        {
            EncodedPicture picture;
            juce::MemoryOutputStream out (picture.bytes, false);
            EXPECT_TRUE (format.writeImageToStream (image, out));
            return picture;
        }

        BackgroundPicture get() const   { return { bytes.getData(), bytes.getSize() }; }

        juce::MemoryBlock bytes;
    };

    juce::Image paintPanel (bool uninstall, BackgroundPicture picture)
    {
        InstallerComponent panel { uninstall, picture };
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        panel.paint (g);
        return image;
    }

    juce::Image twoColourPicture()
    {
        juce::Image image (juce::Image::RGB, 100, 100, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::red);
        g.setColour (juce::Colours::blue);
        g.fillRect (50, 0, 50, 100);
        return image;
    }

    /** 0xee111111 laid over an opaque colour. */
    juce::Colour underOverlay (juce::Colour picture)
    {
        return picture.overlaidWith (juce::Colour (0xee111111));
    }

    void expectNear (juce::Colour actual, juce::Colour expected, const char* where)
    {
        const auto tolerance = 3;
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << where;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << where;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << where;
        EXPECT_EQ (actual.getAlpha(), 255) << where;
    }

    /** Bounds of the white pixels in the title strip. */
    juce::Rectangle<int> whiteTitleBounds (const juce::Image& image)
    {
        juce::Rectangle<int> bounds;

        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.97f)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : bounds.getUnion ({ x, y, 1, 1 });

        return bounds;
    }

    /** How far the ink of `text` lies to the right of the ink of `reference`, row by row,
        per row upwards: a slope fitted through the per-row differences of their ink centres.
        About 0.2 for text slanted like an italic over the same text upright, 0 for the same text.
    */
    double leanOver (const juce::Image& text, const juce::Image& reference)
    {
        const auto inkCentre = [] (const juce::Image& image, int y) -> std::optional<double>
        {
            double weight = 0.0, sum = 0.0;

            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto ink = image.getPixelAt (x, y).getFloatAlpha();
                weight += ink;
                sum += ink * x;
            }

            if (weight < 0.5)
                return std::nullopt;

            return sum / weight;
        };

        double n = 0.0, sumY = 0.0, sumD = 0.0, sumYY = 0.0, sumYD = 0.0;

        for (int y = 0; y < juce::jmin (text.getHeight(), reference.getHeight()); ++y)
        {
            const auto a = inkCentre (text, y), b = inkCentre (reference, y);

            if (! a || ! b)
                continue;

            const auto up = (double) -y, difference = *a - *b;
            n += 1.0; sumY += up; sumD += difference; sumYY += up * up; sumYD += up * difference;
        }

        if (n < 5.0)
            return 0.0;

        return (n * sumYD - sumY * sumD) / (n * sumYY - sumY * sumY);
    }
}

TEST (PanelPainting, TilesThePictureAtFifteenPercentUnderTheDarkOverlay)
{
    const auto picture = EncodedPicture::encode (twoColourPicture(), juce::PNGImageFormat());
    const auto image = paintPanel (false, picture.get());

    // A 100-pixel picture scaled to 15 % repeats every 15 pixels: red left half, blue right half.
    const auto red = underOverlay (juce::Colours::red);
    const auto blue = underOverlay (juce::Colours::blue);

    expectNear (image.getPixelAt (3, 200), red, "first tile, left half");
    expectNear (image.getPixelAt (11, 200), blue, "first tile, right half");
    expectNear (image.getPixelAt (18, 200), red, "second tile, left half");
    expectNear (image.getPixelAt (15 * 30 + 11, 290), blue, "far tile, right half");
    expectNear (image.getPixelAt (15 * 39 + 3, 95), red, "last column of tiles");
}

TEST (PanelPainting, DrawsAPictureOfThePanelsSizeAsItIsWithoutTheOverlay)
{
    // A vendor's picture made for the panel: two colours, and a transparent corner.
    juce::Image madeForThePanel (juce::Image::ARGB, 600, 300, true);
    madeForThePanel.clear (madeForThePanel.getBounds(), juce::Colour (0xff203040));
    madeForThePanel.clear ({ 300, 0, 300, 150 }, juce::Colour (0xffc06020));
    madeForThePanel.clear ({ 0, 200, 100, 100 });
    const auto picture = EncodedPicture::encode (madeForThePanel, juce::PNGImageFormat());
    const auto image = paintPanel (false, picture.get());

    expectNear (image.getPixelAt (450, 120), juce::Colour (0xffc06020), "top right, as drawn");
    expectNear (image.getPixelAt (590, 140), juce::Colour (0xffc06020), "not tiled: one copy fills the panel");
    expectNear (image.getPixelAt (300, 290), juce::Colour (0xff203040), "bottom, as drawn");
    expectNear (image.getPixelAt (50, 250), juce::Colour (0xff1e1e1e), "the plain background where it is transparent");
    EXPECT_FALSE (whiteTitleBounds (image).isEmpty()) << "the title is drawn over it";
}

TEST (PanelPainting, DecodesAJpegPictureByItsBytes)
{
    juce::Image solid (juce::Image::RGB, 64, 64, true);
    solid.clear (solid.getBounds(), juce::Colours::green);
    const auto picture = EncodedPicture::encode (solid, juce::JPEGImageFormat());

    expectNear (paintPanel (false, picture.get()).getPixelAt (300, 250), underOverlay (juce::Colours::green), "JPEG picture");
}

TEST (PanelPainting, FallsBackToPlainDarkGreyWhenThePictureCannotBeDecoded)
{
    const char garbage[] = "this is not a picture at all";

    for (const auto& picture : { BackgroundPicture { garbage, sizeof (garbage) }, BackgroundPicture {} })
    {
        const auto image = paintPanel (false, picture);

        for (int y = 60; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0xff1e1e1eu) << "at " << x << ", " << y;

        EXPECT_FALSE (whiteTitleBounds (image).isEmpty()) << "the title is still drawn";
    }
}

TEST (PanelPainting, DrawsTheTitleOfTheModeInWhiteCentredInTheTopStrip)
{
    const auto installTitle = whiteTitleBounds (paintPanel (false, BackgroundPicture::embedded()));
    const auto uninstallTitle = whiteTitleBounds (paintPanel (true, BackgroundPicture::embedded()));

    for (const auto& title : { installTitle, uninstallTitle })
    {
        ASSERT_FALSE (title.isEmpty());
        EXPECT_NEAR (title.getCentreX(), 300, 3);
        EXPECT_NEAR (title.getCentreY(), 30, 4);
        EXPECT_GT (title.getHeight(), 12);
    }

    // "Orvane Pluvex Uninstaller" is two letters longer than "Orvane Pluvex Installer".
    EXPECT_GT (uninstallTitle.getWidth(), installTitle.getWidth() + 10);
}

TEST (PanelPainting, ShowsOnlyAFaintTraceOfTheBuiltInPicture)
{
    const auto image = paintPanel (false, BackgroundPicture::embedded());
    juce::uint8 darkest = 255, brightest = 0;

    for (int y = 60; y < image.getHeight(); y += 3)
    {
        for (int x = 0; x < image.getWidth(); x += 3)
        {
            const auto pixel = image.getPixelAt (x, y);
            ASSERT_EQ (pixel.getAlpha(), 255);
            darkest = juce::jmin (darkest, pixel.getRed(), pixel.getGreen(), pixel.getBlue());
            brightest = juce::jmax (brightest, pixel.getRed(), pixel.getGreen(), pixel.getBlue());
        }
    }

    // The picture shows through (not the plain fallback), but the overlay keeps it dark.
    EXPECT_LT (darkest, brightest);
    EXPECT_LT (brightest, 0x30);
}

TEST (PanelPainting, DrawsTheStatusLineSlantedNotUpright)
{
    for (const auto uninstall : { false, true })
    {
        InstallerComponent panel { uninstall };
        auto& status = PanelControls (panel).statusLabel();
        ASSERT_TRUE (status.getFont().isItalic());

        const auto drawn = status.createComponentSnapshot (status.getLocalBounds(), false);
        status.setFont (status.getFont().withStyle (juce::Font::plain));
        const auto upright = status.createComponentSnapshot (status.getLocalBounds(), false);

        // The slanted face leans about 11 degrees (0.2 pixels per row).
        EXPECT_GT (leanOver (drawn, upright), 0.1) << (uninstall ? "uninstall mode" : "install mode");
    }
}

TEST (BuiltInPicture, IsAJpegRecognisedByItsBytesNotByItsName)
{
    // The installer shows the picture inside the uninstaller that it carries.
    const auto background = InstallerPayloads::background();
    ASSERT_EQ (InstallerResources::installer_bg_png, nullptr);
    juce::MemoryInputStream data (background.data, background.size, false);

    auto* byName = juce::ImageFileFormat::findImageFormatForFileExtension (juce::File::getCurrentWorkingDirectory().getChildFile ("installer_bg.png"));
    ASSERT_NE (byName, nullptr);
    EXPECT_FALSE (byName->canUnderstand (data));

    data.setPosition (0);
    auto* byContent = juce::ImageFileFormat::findImageFormatForStream (data);
    ASSERT_NE (byContent, nullptr);
    EXPECT_EQ (byContent->getFormatName(), "JPEG");

    const auto picture = juce::ImageCache::getFromMemory (background.data, (int) background.size);
    EXPECT_EQ (picture.getWidth(), 1024);
    EXPECT_EQ (picture.getHeight(), 1024);
}
