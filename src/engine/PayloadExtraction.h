#pragma once

#include "PayloadContents.h"
#include "ProcedureProgress.h"

#include <set>

/** How putting the files of an install in place ended. */
enum class ExtractionResult
{
    extracted,      // every entry is in place and matches the archive's CRC-32 and size
    writeFailed,    // the destination could not be written (rights, a file in use, a full disk)
    damaged         // the archive itself is broken or unsafe: the installer is damaged
};

/** Paths below a folder, compared as Windows compares names. */
class PathSet
{
public:
    void add (const juce::String& path);
    void add (const InstalledEntries& entries, const juce::String& prefix = {});
    bool contains (const juce::String& path) const;

private:
    std::set<juce::String> folded;
};

/** The roots of one install (top-level files and folders of the payloads, and the uninstaller),
    put in place together or not at all.

    Each root is first written completely beside its target under its staging name and every
    file checked against the CRC-32 and size that the central directory records; no entry ever
    writes more than that, and nothing is ever written through a link. Then every old root
    moves aside and every new one moves in. If any of that fails, every root is as it was. The
    old roots are deleted only when the install commits; until then, a run that is killed
    leaves what `RootSwap::recover` puts right.
*/
class RootSwap
{
public:
    explicit RootSwap (ProcedureProgress& progress);

    /** Without a commit, what this run staged is deleted and what it swapped is put back. */
    ~RootSwap();

    /** Writes the archive's roots into `folder` under their staging names. Files of an older
        root of the same name that `productFiles` does not list are the user's: they are
        carried into the new root, never deleted.
    */
    ExtractionResult stage (const PayloadContents& contents, const juce::File& folder, const PathSet& productFiles);

    /** Writes `bytes` as a new root file `target` (the uninstaller). */
    ExtractionResult stageFile (const Payload& bytes, const juce::File& target);

    /** Moves every old root aside and every staged one in; on failure every root goes back. */
    bool swapIn();

    /** Puts every root back as it was before swapIn. */
    void undo();

    /** Keeps the new roots and deletes the old ones; one still in use goes when it no longer
        is. Nothing of the staging is left behind.
    */
    void commit();

    /** Puts right what an interrupted run left beside `targets`: partial roots go; an old root
        put aside comes back when its target is missing or when the run did not commit
        (`undoSwaps`), and goes otherwise.
    */
    static bool recover (const juce::Array<juce::File>& targets, bool undoSwaps);

private:
    struct Root
    {
        juce::File target, partial, replaced;
        bool swapped = false;
    };

    ExtractionResult writeRoot (const PayloadContents& contents, const PayloadRoot& root, const Root& places);
    Root& addRoot (const juce::File& target);

    ProcedureProgress& progress;
    std::vector<Root> roots;
    juce::HeapBlock<juce::uint8> buffer;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (RootSwap)
};
