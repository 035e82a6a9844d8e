#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace platform
{
/** Creates a new, empty file that only its owner may read and write, private from its creation on
    (never made private afterwards). False when the file already exists or cannot be made. */
bool createPrivateFile (const juce::File& file);

/** A file that every write goes to the end of, even while other processes append to it too: each
    write lands whole after what the others wrote before it. Created private when missing; an
    existing file is made private as it is opened. Not copyable. */
class AppendOnlyFile
{
public:
    explicit AppendOnlyFile (const juce::File& file);
    ~AppendOnlyFile();

    bool isOpen() const;

    /** Appends the bytes in one piece and syncs them to the disk; how many bytes reached the file
        (fewer than size when the disk is full or a file-size limit is hit). */
    size_t append (const void* data, size_t size);

private:
    struct Handle;
    std::unique_ptr<Handle> handle;

    JUCE_DECLARE_NON_COPYABLE (AppendOnlyFile)
};
} // namespace platform
