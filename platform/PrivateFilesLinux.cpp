#include "platform/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
struct AppendOnlyFile::Handle
{
    int fd = -1;
};

AppendOnlyFile::AppendOnlyFile (const juce::File& file) : handle (std::make_unique<Handle>())
{
    // O_APPEND moves to the end in the same step as each write, so writers in other processes never
    // write over each other's lines.
    // O_NOFOLLOW: neither the mode change below nor the lines reach a file a link points to.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                           S_IRUSR | S_IWUSR);
    if (fd < 0)
    {
        link = errno == ELOOP;
        return;
    }

    // A file made before logs were private is tightened.
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode)
        || ((info.st_mode & 0077) != 0 && ::fchmod (fd, S_IRUSR | S_IWUSR) != 0))
    {
        ::close (fd);
        return;
    }
    handle->fd = fd;
}

AppendOnlyFile::~AppendOnlyFile()
{
    if (handle->fd >= 0)
        ::close (handle->fd);
}

bool AppendOnlyFile::isOpen() const
{
    return handle->fd >= 0;
}

size_t AppendOnlyFile::append (const void* data, size_t size)
{
    if (handle->fd < 0)
        return 0;

    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;
    while (written < size)
    {
        const auto n = ::write (handle->fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += (size_t) n;
    }

    if (written > 0 && ::fdatasync (handle->fd) != 0 && errno != EINVAL)
        return 0; // not known to be on the disk
    return written;
}
} // namespace platform
