/*
    Stand-in for the product's standalone application in the default build: one window
    titled with the product name that stays until it is closed.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class DemoStandaloneApp  : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override      { return "Orvane Pluvex"; }
    const juce::String getApplicationVersion() override   { return "1.0.0"; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<MainWindow> (getApplicationName());
    }

    void shutdown() override
    {
        window = nullptr;
    }

private:
    class Content  : public juce::Component
    {
    public:
        Content()   { setSize (400, 200); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff1e1e1e));
            g.setColour (juce::Colours::white);
            g.setFont (20.0f);
            g.drawText ("Orvane Pluvex", getLocalBounds(), juce::Justification::centred, true);
        }
    };

    class MainWindow  : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name)
            : DocumentWindow (name, juce::Colour (0xff1e1e1e), DocumentWindow::closeButton)
        {
            setUsingNativeTitleBar (true);
            setContentNonOwned (&content, true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

    private:
        Content content;
    };

    std::unique_ptr<MainWindow> window;
};

START_JUCE_APPLICATION (DemoStandaloneApp)
