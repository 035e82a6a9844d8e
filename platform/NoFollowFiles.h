#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace platform
{
/** Whether the path is itself a link (a symbolic link; on Windows also a junction), looked at without
    following it. False when nothing is there. Any thread. */
bool isLink (const juce::File& file);

/** A file created for writing that was not there before: the creation fails on anything already in
    its place, a link included, so it never writes through a link. Not copyable. Any one thread. */
class NewFile
{
public:
    /** ownerOnly: private to its user from its creation on, before any byte is written. */
    NewFile (const juce::File& file, bool ownerOnly);
    ~NewFile();

    /** A new file beside target under a temporary name of the program's own (see temporaryTarget),
        tried under a few names should one be taken. Null when none could be made. */
    static std::unique_ptr<NewFile> createTemporaryFor (const juce::File& target, bool ownerOnly);

    bool isOpen() const;
    /** Not opened because something was already there. */
    bool alreadyExisted() const { return existed; }
    const juce::File& getFile() const { return file; }

    /** Writes all the bytes, or returns false (a full disk, a size limit). */
    bool write (const void* data, size_t size);

    /** Syncs what was written to the disk. */
    bool sync();

    void close();

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    juce::File file;
    bool existed = false;

    JUCE_DECLARE_NON_COPYABLE (NewFile)
};

/** Moves from over to in one step: to then holds what from held. A link in to's place is replaced
    itself, never followed. Any thread. */
bool moveFileOver (const juce::File& from, const juce::File& to);

/** The name of the file a temporary file of the program's own naming was made for, from the
    temporary file's name; empty for any other name. */
juce::String temporaryTarget (const juce::String& fileName);

/** Removes from the folder (not from folders within it) every temporary file of the program's own
    naming that a write cut short left behind: made by a process that no longer runs, or by this one
    (called at start, before it writes anything). Never any other file, nor a link. The count removed. */
int removeLeftoverTemporaryFiles (const juce::File& folder);

enum class FolderPrivacy
{
    alreadyPrivate,
    madePrivate, // others could open it: it is now its user's alone
    failed
};

/** Makes an existing folder its user's alone (mode 0700 on Linux; on Windows the roaming profile
    folder already admits only its user). */
FolderPrivacy makeFolderPrivate (const juce::File& folder);
} // namespace platform
