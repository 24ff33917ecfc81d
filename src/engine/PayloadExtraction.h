#pragma once

#include "PayloadContents.h"
#include "ProcedureProgress.h"
#include "../platform/Folder.h"

/** How putting the files of an install in place ended. */
enum class ExtractionResult
{
    extracted,      // every entry is in place and matches the archive's CRC-32 and size
    writeFailed,    // the destination could not be written (rights, a file in use, a full disk)
    damaged         // the archive itself is broken or unsafe: the installer is damaged
};

/** Writes what an archive holds into a folder, as new files and folders only.

    Every file is checked against the CRC-32 and size that the central directory records, and
    no entry ever writes more than that, so an archive that lies about its sizes cannot fill the
    disk. Nothing is ever written through a link: each level is opened by handle, without
    following one.
*/
class PayloadExtractor
{
public:
    explicit PayloadExtractor (ProcedureProgress& progress);

    /** Writes the root `root` of the archive into `folder` under `name`: a file, or a new folder
        with its whole tree.
    */
    ExtractionResult extractRoot (const PayloadContents& contents, const PayloadRoot& root,
                                  const Platform::Folder& folder, const juce::String& name);

    /** Writes `bytes` as the new file `name` in `folder`. */
    ExtractionResult writeFile (const Payload& bytes, const Platform::Folder& folder, const juce::String& name, bool executable);

    /** Writes the archive's entries `parts` one after the other as the new file `name` in `folder`. */
    ExtractionResult writeParts (const Payload& archive, const std::vector<CentralDirectoryEntry>& parts,
                                 const Platform::Folder& folder, const juce::String& name, bool executable);

private:
    ExtractionResult writeEntry (const Payload& archive, const CentralDirectoryEntry& entry,
                                 const Platform::Folder& folder, const juce::String& name);
    ExtractionResult writeEntry (const Payload& archive, const CentralDirectoryEntry& entry, juce::OutputStream& out);

    ProcedureProgress& progress;
    juce::HeapBlock<juce::uint8> buffer;

    JUCE_DECLARE_NON_COPYABLE (PayloadExtractor)
};
