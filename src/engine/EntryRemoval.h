#pragma once

#include "InstalledEntries.h"
#include "ProcedureProgress.h"
#include "../platform/Folder.h"

/** Whether the path `path` below `folder` is a link or passes through one on its way down:
    what lies behind a link is not what the install made.
*/
bool isReachedThroughLink (const Platform::Folder& folder, const juce::String& path);

/** Removes from `folder` exactly the files that `entries` lists, then its folders that have
    become empty, deepest first. A folder that still holds something (a file the user added)
    stays, nothing is removed through a link, and a folder where a file is listed is not the
    install's. Returns the listed files that are still there afterwards (in use).
*/
juce::Array<juce::File> removeEntries (const InstalledEntries& entries, const Platform::Folder& folder,
                                       ProcedureProgress& progress = ProcedureProgress::ignored());
