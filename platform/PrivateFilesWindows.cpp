#include "platform/PrivateFiles.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

namespace platform
{
struct AppendOnlyFile::Handle
{
    HANDLE h = INVALID_HANDLE_VALUE;
};

AppendOnlyFile::AppendOnlyFile (const juce::File& file) : handle (std::make_unique<Handle>())
{
    // Append-only access makes the system move to the end in the same step as each write, so other
    // processes appending to the file never write over each other's lines.
    // The reparse-point flag opens a link in the file's place itself, which is then refused, instead of
    // what it points to.
    handle->h = CreateFileW (file.getFullPathName().toWideCharPointer(), FILE_APPEND_DATA | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle->h == INVALID_HANDLE_VALUE)
        return;

    FILE_ATTRIBUTE_TAG_INFO info {};
    if (! GetFileInformationByHandleEx (handle->h, FileAttributeTagInfo, &info, sizeof (info)))
    {
        CloseHandle (handle->h);
        handle->h = INVALID_HANDLE_VALUE;
        return;
    }
    if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return;

    CloseHandle (handle->h);
    handle->h = INVALID_HANDLE_VALUE;
    link = info.ReparseTag == IO_REPARSE_TAG_SYMLINK || info.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
    if (! link)
    {
        // Another kind of reparse point (a cloud file's placeholder) is the file itself: opened as usual.
        handle->h = CreateFileW (file.getFullPathName().toWideCharPointer(), FILE_APPEND_DATA | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    }
}

AppendOnlyFile::~AppendOnlyFile()
{
    if (handle->h != INVALID_HANDLE_VALUE)
        CloseHandle (handle->h);
}

bool AppendOnlyFile::isOpen() const
{
    return handle->h != INVALID_HANDLE_VALUE;
}

size_t AppendOnlyFile::append (const void* data, size_t size)
{
    if (handle->h == INVALID_HANDLE_VALUE)
        return 0;

    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;
    while (written < size)
    {
        DWORD n = 0;
        const auto chunk = (DWORD) juce::jmin<size_t> (size - written, 1u << 30);
        if (! WriteFile (handle->h, bytes + written, chunk, &n, nullptr) || n == 0)
            break;
        written += n;
    }

    if (written > 0 && ! FlushFileBuffers (handle->h))
        return 0; // not known to be on the disk
    return written;
}
} // namespace platform
