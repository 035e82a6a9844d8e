#include "platform/SystemRandom.h"

#include <cerrno>
#include <sys/random.h>

namespace platform
{
bool fillWithSystemRandom (uint8_t* bytes, size_t count)
{
    size_t filled = 0;
    while (filled < count)
    {
        // Blocks only until the kernel's pool is first initialised, as early in boot.
        const ssize_t got = ::getrandom (bytes + filled, count - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += (size_t) got;
    }
    return true;
}
} // namespace platform
