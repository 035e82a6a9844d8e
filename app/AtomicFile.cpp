#include "app/AtomicFile.h"

bool AtomicFile::write (const juce::File& target, const void* data, std::size_t size)
{
    // The move would fall back to deleting an empty directory in the file's place.
    if (target.isDirectory())
        return false;

    juce::TemporaryFile temporary (target);

    {
        // Unbuffered, so a short write shows in write()'s result; flush() syncs to disk.
        juce::FileOutputStream out (temporary.getFile(), 0);

        if (! out.openedOk() || ! out.write (data, size))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool AtomicFile::writeText (const juce::File& target, const juce::String& text)
{
    return write (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
