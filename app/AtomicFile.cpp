#include "app/AtomicFile.h"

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
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
