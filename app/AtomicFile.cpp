#include "app/AtomicFile.h"

bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent)
{
    // The move would fall back to deleting an empty directory in the file's place.
    if (target.isDirectory())
        return false;

    // The temporary file is deleted by its destructor on every path that does not move it.
    juce::TemporaryFile temporary (target);

    juce::int64 written = 0;
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (out.failedToOpen())
            return false;

        if (! writeContent (out))
            return false;

        written = out.getPosition();
        out.flush(); // also syncs to disk, so the move never exposes a half-written file
        if (out.getStatus().failed())
            return false;
    }

    // A short write while the buffer is flushed sets no error status: the length tells.
    if (temporary.getFile().getSize() != written)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool AtomicFile::write (const juce::File& target, const void* data, std::size_t size)
{
    return writeFileAtomically (target, [data, size] (juce::OutputStream& out) { return out.write (data, size); });
}

bool AtomicFile::writeText (const juce::File& target, const juce::String& text)
{
    return write (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
