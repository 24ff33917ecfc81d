#include "../Platform.h"
#include "QueuedWindowEvents.h"
#include "XdgFolders.h"
#include "../../product/Product.h"

#include <InstallerResources.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

juce::String defaultVst3Folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").getFullPathName();
}

juce::String defaultStandaloneFolder()
{
    return XdgFolders::dataHome().getChildFile (Product::company()).getChildFile (Product::name()).getFullPathName();
}

juce::String shortcutFileName()      { return Product::name() + ".desktop"; }

juce::File desktopFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

juce::File startMenuFolder()
{
    return XdgFolders::applications().getChildFile (Product::company());
}

bool runsAsOwnerOfHome()
{
    // The home folder that every default place is made from, as JUCE finds it.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    struct stat status {};
    return stat (home.toRawUTF8(), &status) == 0 && status.st_uid == geteuid();
}

void applyWindowIcon (juce::DocumentWindow& window)
{
    // Each program carries its product's icon. It goes to the system's window: the window's own
    // icon (DocumentWindow::setIcon) only shows in JUCE's title bar, which this window hides.
    if (auto* peer = window.getPeer())
        peer->setIcon (juce::ImageCache::getFromMemory (InstallerResources::icon48_png, InstallerResources::icon48_pngSize));
}

std::unique_ptr<juce::Timer> createEventPump()
{
    return QueuedWindowEvents::createPump();
}

} // namespace Platform
