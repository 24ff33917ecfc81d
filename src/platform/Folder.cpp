#include "Folder.h"

// What is the same on every system: built on the operations that are not.
namespace Platform
{

Folder::Folder (NativeHandle h, const juce::File& path) : native (h), location (path) {}

Folder::~Folder()
{
    if (isOpen())
        closeHandle (native);
}

Folder::Folder (Folder&& other) noexcept
    : native (std::exchange (other.native, -1)), location (std::move (other.location))
{
}

Folder& Folder::operator= (Folder&& other) noexcept
{
    if (this != &other)
    {
        if (isOpen())
            closeHandle (native);

        native = std::exchange (other.native, -1);
        location = std::move (other.location);
    }

    return *this;
}

Folder::TestHooks& Folder::testHooks()
{
    static TestHooks hooks;
    return hooks;
}

Folder Folder::openCreating (const juce::File& path)
{
    if (auto folder = open (path); folder.isOpen() || path.getParentDirectory() == path)
        return folder;

    const auto parent = openCreating (path.getParentDirectory());
    auto folder = parent.openOrCreateFolder (path.getFileName());
    folder.location = path;
    return folder;
}

bool Folder::areSame (const juce::File& first, const juce::File& second)
{
    const auto a = open (first), b = open (second);

    if (a.isOpen() || b.isOpen())
        return a.identity() == b.identity();

    return first == second;
}

Folder Folder::openPath (const juce::String& relativePath) const
{
    auto folder = duplicate();

    for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", {}))
        folder = folder.openFolder (part.isEmpty() ? juce::String (".") : part);

    return folder;
}

} // namespace Platform
