#include "app/AtomicFile.h"

#include "platform/SecretProtection.h"

bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent,
                          AtomicFile::Access access)
{
    // The move would fall back to deleting an empty directory in the file's place.
    if (target.isDirectory())
        return false;

    // The temporary file is deleted by its destructor on every path that does not move it.
    juce::TemporaryFile temporary (target);

    if (access == AtomicFile::Access::ownerOnly
        && ! (temporary.getFile().create().wasOk() && platform::SecretProtection::restrictToOwner (temporary.getFile())))
        return false;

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

bool AtomicFile::write (const juce::File& target, const void* data, std::size_t size, Access access)
{
    // An empty block may have no data pointer at all, which the stream refuses.
    return writeFileAtomically (
        target, [data, size] (juce::OutputStream& out) { return size == 0 || out.write (data, size); }, access);
}

bool AtomicFile::writeText (const juce::File& target, const juce::String& text, Access access)
{
    return write (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), access);
}
