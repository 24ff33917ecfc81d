/*
    The reference for start-up time: the smallest JUCE application that shows a 600 x 300
    window and paints it, built with the same library and flags as the installer.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class MinimalWindowApp  : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override      { return "Minimal Window"; }
    const juce::String getApplicationVersion() override   { return "1.0.0"; }

    void initialise (const juce::String&) override   { window = std::make_unique<Window>(); }
    void shutdown() override                          { window = nullptr; }

private:
    struct Content  : public juce::Component
    {
        Content()                              { setSize (600, 300); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1e1e1e)); }
    };

    struct Window  : public juce::DocumentWindow
    {
        Window() : DocumentWindow ("Minimal Window", juce::Colours::transparentBlack, 0, true)
        {
            setUsingNativeTitleBar (false);
            setTitleBarHeight (0);
            setContentNonOwned (&content, true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override   { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

        Content content;
    };

    std::unique_ptr<Window> window;
};

START_JUCE_APPLICATION (MinimalWindowApp)
