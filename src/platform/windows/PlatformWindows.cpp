#include "../Platform.h"

#include "WindowsHeaders.h"
#include "../../product/Product.h"

namespace Platform
{

juce::String defaultVst3Folder()         { return "C:\\Program Files\\Common Files\\VST3"; }

juce::String defaultStandaloneFolder()
{
    return "C:\\Program Files\\" + Product::company() + "\\" + Product::name();
}

juce::String shortcutFileName()          { return Product::name() + ".lnk"; }

juce::File desktopFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

juce::File startMenuFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("Microsoft")
               .getChildFile ("Windows")
               .getChildFile ("Start Menu")
               .getChildFile ("Programs")
               .getChildFile (Product::company());
}

void applyWindowIcon (juce::DocumentWindow&)
{
    // The window class takes its icons from the executable's own icon groups.
}

//==============================================================================
namespace
{
    bool isRunningUnderWine()
    {
        if (auto* ntdll = GetModuleHandleA ("ntdll.dll"))
            return GetProcAddress (ntdll, "wine_get_version") != nullptr;

        return false;
    }

    /*  JUCE's Windows peers flush their pending repaints from a thread that waits for the
        display's vertical blank through DXGI. Wine does not implement that wait, so after
        the first paint nothing would be redrawn; this timer does the flushing instead.
    */
    class WineRepaintPump  : public juce::Timer
    {
    public:
        WineRepaintPump()              { startTimerHz (60); }
        ~WineRepaintPump() override    { stopTimer(); }

        void timerCallback() override
        {
            for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
                if (auto* peer = juce::ComponentPeer::getPeer (i))
                    peer->performAnyPendingRepaintsNow();
        }
    };
}

std::unique_ptr<juce::Timer> createRepaintPump()
{
    if (isRunningUnderWine())
        return std::make_unique<WineRepaintPump>();

    return nullptr;
}

} // namespace Platform
