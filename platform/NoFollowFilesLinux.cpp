/*
 * Linux side of the no-follow file helpers: process checks through getpid and kill, link tests
 * through lstat, exclusive creation and whole writes on a raw descriptor, replacement through
 * rename, and folder privacy through fchmod on an open descriptor. NewFile keeps its descriptor in
 * Handle, with -1 meaning closed; close resets it, so the destructor's call after an explicit
 * close does nothing.
 */
#include "platform/NoFollowFiles.h"

#include <cerrno>
#include <csignal>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
juce::uint32 currentProcessId()
{
    return (juce::uint32) ::getpid();
}

bool processIsRunning (juce::uint32 processId)
{
    // Signal 0 only checks that the process exists; an id past pid_t's range is rejected before
    // the cast could wrap it.
    if (processId == 0 || processId > (juce::uint32) std::numeric_limits<pid_t>::max())
        return false;
    // EPERM: it runs, under another user.
    return ::kill ((pid_t) processId, 0) == 0 || errno == EPERM;
}

bool isLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

struct NewFile::Handle
{
    int fd = -1;
};

NewFile::NewFile (const juce::File& fileToCreate, bool ownerOnly) : handle (std::make_unique<Handle>()), file (fileToCreate)
{
    // O_EXCL fails on a link in the file's place (even one to nowhere); O_NOFOLLOW says so plainly.
    const mode_t mode = ownerOnly ? (S_IRUSR | S_IWUSR) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    handle->fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // existed is true only when the name was taken, by a file or by a link (ELOOP from
    // O_NOFOLLOW); any other error leaves it false, which ends createTemporaryFor's retries.
    existed = handle->fd < 0 && (errno == EEXIST || errno == ELOOP);
}

NewFile::~NewFile()
{
    close();
}

bool NewFile::isOpen() const
{
    return handle->fd >= 0;
}

bool NewFile::write (const void* data, size_t size)
{
    if (handle->fd < 0)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        // A short write moves on by what was written; zero, or an error other than EINTR, fails
        // the whole write.
        const auto n = ::write (handle->fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= (size_t) n;
    }
    return true;
}

bool NewFile::sync()
{
    return handle->fd >= 0 && ::fsync (handle->fd) == 0;
}

void NewFile::close()
{
    if (handle->fd >= 0)
        ::close (handle->fd);
    handle->fd = -1;
}

bool moveFileOver (const juce::File& from, const juce::File& to)
{
    // rename replaces a link at to with the file; it never writes where the link points.
    return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

FolderPrivacy makeFolderPrivate (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FolderPrivacy::failed;

    struct stat info {};
    auto result = FolderPrivacy::failed;
    if (::fstat (fd, &info) == 0)
    {
        // Any group or other bit (0077) means others may reach the folder; fchmod on the open
        // descriptor sets 0700 on the very folder that was opened.
        if ((info.st_mode & 0077) == 0)
            result = FolderPrivacy::alreadyPrivate;
        else if (::fchmod (fd, S_IRWXU) == 0)
            result = FolderPrivacy::madePrivate;
    }
    ::close (fd);
    return result;
}
} // namespace platform
