#pragma once

#include "PayloadExtraction.h"
#include "UserFiles.h"

/** The roots of one install (top-level files and folders of the payloads, and the uninstaller),
    put in place together or not at all.

    Each root is first written completely beside its target under its staging name
    ("<name>.partial"). Then every old root moves aside ("<name>.replaced") and every new one
    moves in. If any of that fails, every root is as it was. The old roots are deleted only when
    the install commits; until then, a run that is killed leaves what `recover` puts right.
    Everything happens through the handles of the folders the roots lie in.
*/
class RootSwap
{
public:
    explicit RootSwap (ProcedureProgress& progress);

    /** Without a commit, what this run staged is deleted and what it swapped is put back. */
    ~RootSwap();

    /** Writes the archive's roots into `folder` under their staging names. Files of an older
        root of the same name that `productFiles` does not list are the user's: they are
        carried into the new root, never deleted; other users' files are left out.
    */
    ExtractionResult stage (const PayloadContents& contents, const Platform::Folder& folder, const PathSet& productFiles);

    /** Writes `bytes` as a new root file `name` in `folder` (the launchers' icon). */
    ExtractionResult stageFile (const Payload& bytes, const Platform::Folder& folder, const juce::String& name,
                                bool executable = true);

    /** Writes the carried uninstaller as a new root program `name` in `folder`. */
    ExtractionResult stageProgram (const CarriedUninstaller& program, const Platform::Folder& folder, const juce::String& name);

    /** Moves every old root aside and every staged one in; on failure every root goes back. */
    bool swapIn();

    /** Puts every root back as it was before swapIn. */
    void undo();

    /** Keeps the new roots and deletes the old ones; one still in use goes when it no longer
        is. Nothing of the staging is left behind.
    */
    void commit();

    /** Files of other users that lay inside a replaced root and were not carried into the new
        one, by their paths in the folder; they go with the old root.
    */
    juce::StringArray othersFilesLeftOut() const;

    /** Puts right what an interrupted run left beside the roots `names` in `folder`: partial
        roots go; an old root put aside comes back when its root is missing or when the run did
        not commit (`undoSwaps`), and goes otherwise. One put aside that is not this user's never
        comes back: it goes. Old roots that a program held when an earlier run ended go now if
        they can.
    */
    static bool recover (const Platform::Folder& folder, const juce::StringArray& names, bool undoSwaps);

private:
    /** Frees the name where the old root `name` waits: what is there goes, or, while a program
        holds it, moves to a leftover name of its own and goes once it is free. False if the
        name stays taken.
    */
    static bool clearReplaced (const Platform::Folder& folder, const juce::String& name);

    struct Root
    {
        Platform::Folder folder;
        juce::String name;
        bool swapped = false;
    };

    Root& addRoot (const Platform::Folder& folder, const juce::String& name);

    /** Adds a root file and clears its staging name: false when that cannot be done. */
    bool prepareFile (const Platform::Folder& folder, const juce::String& name);

    PayloadExtractor extractor;
    std::vector<Root> roots;
    juce::StringArray leftOut;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (RootSwap)
};
