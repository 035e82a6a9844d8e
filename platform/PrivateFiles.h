#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace platform
{
/** A file that every write goes to the end of, even while other processes append to it too: each
    write lands whole after what the others wrote before it. Created private when missing; an
    existing file is made private as it is opened. A link in the file's place is never followed: the
    file is then not opened, and isLink() says why. Not copyable. */
class AppendOnlyFile
{
public:
    explicit AppendOnlyFile (const juce::File& file);
    ~AppendOnlyFile();

    bool isOpen() const;

    /** Not opened because a link was in the file's place; the link and what it points to are left
        as they were. */
    bool isLink() const { return link; }

    /** Appends the bytes in one piece and syncs them to the disk; how many bytes reached the file
        (fewer than size when the disk is full or a file-size limit is hit). */
    size_t append (const void* data, size_t size);

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    bool link = false;

    JUCE_DECLARE_NON_COPYABLE (AppendOnlyFile)
};
} // namespace platform
