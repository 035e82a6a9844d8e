#include "platform/NoFollowFiles.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

namespace platform
{
juce::uint32 currentProcessId()
{
    return (juce::uint32) GetCurrentProcessId();
}

bool processIsRunning (juce::uint32 processId)
{
    if (processId == 0)
        return false;

    const HANDLE process = OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD) processId);
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED; // it runs, under another user

    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess (process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle (process);
    return running;
}

// Symbolic links and junctions are the reparse points that name another place; others (a cloud
// file's placeholder, say) are the file itself.
bool isLink (const juce::File& file)
{
    WIN32_FIND_DATAW data {};
    const HANDLE found = FindFirstFileW (file.getFullPathName().toWideCharPointer(), &data);
    if (found == INVALID_HANDLE_VALUE)
        return false;
    FindClose (found);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
           && (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

struct NewFile::Handle
{
    HANDLE h = INVALID_HANDLE_VALUE;
};

// The roaming profile folder admits only its user, so a file made in it is private as it is made.
NewFile::NewFile (const juce::File& fileToCreate, bool) : handle (std::make_unique<Handle>()), file (fileToCreate)
{
    // CREATE_NEW fails on anything in the file's place, and the reparse-point flag keeps the system from
    // following a link there.
    handle->h = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    existed = handle->h == INVALID_HANDLE_VALUE
              && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS);
}

NewFile::~NewFile()
{
    close();
}

bool NewFile::isOpen() const
{
    return handle->h != INVALID_HANDLE_VALUE;
}

bool NewFile::write (const void* data, size_t size)
{
    if (handle->h == INVALID_HANDLE_VALUE)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        DWORD n = 0;
        const auto chunk = (DWORD) juce::jmin<size_t> (size, 1u << 30);
        if (! WriteFile (handle->h, bytes, chunk, &n, nullptr) || n == 0)
            return false;
        bytes += n;
        size -= n;
    }
    return true;
}

bool NewFile::sync()
{
    return handle->h != INVALID_HANDLE_VALUE && FlushFileBuffers (handle->h);
}

void NewFile::close()
{
    if (handle->h != INVALID_HANDLE_VALUE)
        CloseHandle (handle->h);
    handle->h = INVALID_HANDLE_VALUE;
}

bool moveFileOver (const juce::File& from, const juce::File& to)
{
    // The move replaces a link at to itself. A reader holding the target open without sharing its
    // deletion makes it fail for a moment: a few tries, as for any replacement on this system.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        Sleep (100);
    }
    return false;
}

FolderPrivacy makeFolderPrivate (const juce::File& folder)
{
    return folder.isDirectory() ? FolderPrivacy::alreadyPrivate : FolderPrivacy::failed;
}
} // namespace platform
