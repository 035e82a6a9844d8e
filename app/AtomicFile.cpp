#include "app/AtomicFile.h"

<<<<<<< HEAD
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

=======
bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent)
{
    // The temporary file is deleted by its destructor on every path that does not move it.
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (out.failedToOpen())
            return false;

        if (! writeContent (out))
            return false;

        out.flush(); // also syncs to disk, so the move never exposes a half-written file
>>>>>>> main
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
<<<<<<< HEAD

bool AtomicFile::writeText (const juce::File& target, const juce::String& text)
{
    return write (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
=======
>>>>>>> main
