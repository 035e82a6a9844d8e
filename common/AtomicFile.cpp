#include "common/AtomicFile.h"

#include "common/LinkRefusal.h"
#include "common/UnreadFiles.h"
#include "platform/NoFollowFiles.h"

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
    // Neither written through nor replaced: a link there is the operator's, pointing who knows where.
    if (LinkRefusal::refuse (target))
        return false;

    // The move would fall back to deleting an empty directory in the file's place.
    if (target.isDirectory())
        return false;

    // A file that did not read whole is kept before it is written over.
    if (! UnreadFiles::keepBeforeWrite (target))
        return false;

    // Created new beside the target, never through a link; private from its creation when asked, so no
    // moment exists in which another user could open it.
    const auto temporary = platform::NewFile::createTemporaryFor (target, access == FileAccess::ownerOnly);
    if (temporary == nullptr)
        return false;

    // In one piece, so a short write (a full disk) shows; synced, so the move never exposes a
    // half-written file.
    const bool written = (size == 0 || temporary->write (data, size)) && temporary->sync();
    temporary->close();

    if (written && platform::moveFileOver (temporary->getFile(), target))
        return true;
    temporary->getFile().deleteFile();
    return false;
}
