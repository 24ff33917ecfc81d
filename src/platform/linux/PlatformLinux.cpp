#include "../Platform.h"
#include "QueuedWindowEvents.h"
#include "XdgFolders.h"
#include "../../product/Product.h"

#include <InstallerResources.h>

#include <cerrno>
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

juce::String defaultFolder (PayloadKind kind)
{
    // The per-user folders that Linux hosts scan; there is no AAX on Linux.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    switch (kind)
    {
        case PayloadKind::vst3:         return defaultVst3Folder();
        case PayloadKind::clap:         return home.getChildFile (".clap").getFullPathName();
        case PayloadKind::lv2:          return home.getChildFile (".lv2").getFullPathName();
        case PayloadKind::standalone:   return defaultStandaloneFolder();
        case PayloadKind::aax:          break;
    }

    return {};
}

juce::String shortcutFileName()      { return Product::name() + ".desktop"; }

std::optional<LauncherIcon> launcherIcon()
{
    // Launchers name their icon by a file or a theme's name: a file beside the application
    // goes with it and needs no theme folder of the user's.
    return LauncherIcon { Product::fileNameStem() + ".png", InstallerResources::icon48_png, (size_t) InstallerResources::icon48_pngSize };
}

juce::File desktopFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

juce::File startMenuFolder()
{
    return XdgFolders::applications().getChildFile (Product::company());
}

bool runsAsOwnerOfUserFolders()
{
    // The folder itself, following links as the install will, or the nearest one above it that
    // exists, where the install would create it.
    const auto isOwn = [] (juce::File folder)
    {
        struct stat status {};

        while (stat (folder.getFullPathName().toRawUTF8(), &status) != 0)
        {
            if (errno != ENOENT || folder.getParentDirectory() == folder)
                return false;

            folder = folder.getParentDirectory();
        }

        return status.st_uid == geteuid();
    };

    // The home folder that every default place is made from, as JUCE finds it, must exist.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return home.isDirectory() && isOwn (home) && isOwn (XdgFolders::dataHome())
        && isOwn (desktopFolder()) && isOwn (XdgFolders::applications());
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
