#pragma once

#include "Payload.h"
#include "ProcedureProgress.h"

#include <optional>

/** Whether an archive entry name is safe to use as a path below a folder: relative, with "/"
    as its only separator and no drive, "." or ".." part. A folder entry may end in "/".
*/
bool isSafeEntryName (const juce::String& name);

/** Removes from `folder` exactly the files that the archive in `payload` lists, then the
    folders of its entries that have become empty, deepest first. A folder that still holds
    something (a file the user added) stays, and so does anything reached through a link.

    Returns the listed files that are still there afterwards, or nothing if the archive's
    directory cannot be read.
*/
std::optional<juce::Array<juce::File>> removeArchiveEntries (const Payload& payload, const juce::File& folder,
                                                             ProcedureProgress& progress = ProcedureProgress::ignored());
