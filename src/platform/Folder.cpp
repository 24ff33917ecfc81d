#include "Folder.h"

// What is the same on every system: built on the operations that are not.
namespace Platform
{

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
