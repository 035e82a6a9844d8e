#include "common/AtomicFile.h"

#include "common/UnreadFiles.h"
#include "platform/PrivateFiles.h"

bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent,
                          FileAccess access)
{
    juce::MemoryOutputStream content;
    if (! writeContent (content))
        return false;
    return writeFileAtomically (target, content.getData(), content.getDataSize(), access);
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size, FileAccess access)
{
    // The move would fall back to deleting an empty directory in the file's place.
    if (target.isDirectory())
        return false;

    // A file that did not read whole is kept before it is written over.
    if (! UnreadFiles::keepBeforeWrite (target))
        return false;

    // The temporary file is deleted by its destructor on every path that does not move it.
    juce::TemporaryFile temporary (target);

    // Created private, not made private afterwards: no moment exists in which another user could open it.
    if (access == FileAccess::ownerOnly && ! platform::createPrivateFile (temporary.getFile()))
        return false;

    {
        // Unbuffered and in one piece, so a short write (a full disk) shows in write()'s result;
        // a buffered stream would lose it when the buffer is flushed.
        juce::FileOutputStream out (temporary.getFile(), 0);
        if (out.failedToOpen() || (size > 0 && ! out.write (data, size)))
            return false;

        out.flush(); // also syncs to disk, so the move never exposes a half-written file
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
