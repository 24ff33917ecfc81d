#pragma once

#include "CentralDirectory.h"

/** The uninstaller that an installer carries: this program without the payloads, packed in three
    parts that are written one after the other. The first and last are deflated; the middle one
    is the window's picture as the program holds it, stored, so that the installer shows it in
    place instead of carrying a copy of its own.
*/
class CarriedUninstaller
{
public:
    /** Nothing unless the archive holds exactly the three parts, in order, the picture stored. */
    static std::optional<CarriedUninstaller> read (const Payload& archive);

    const Payload& archive() const noexcept                           { return bytes; }
    const std::vector<CentralDirectoryEntry>& parts() const noexcept  { return partEntries; }

    /** The program's size once written. */
    juce::int64 programSize() const noexcept;

    /** The picture's bytes, in place in the archive. */
    const Payload& picture() const noexcept                           { return pictureBytes; }

private:
    Payload bytes, pictureBytes;
    std::vector<CentralDirectoryEntry> partEntries;
};
