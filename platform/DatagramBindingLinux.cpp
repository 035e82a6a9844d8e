/*
 * Binds a datagram socket, turning reuse off first for exclusive use, and maps errno after a
 * failed bind to a result.
 */
#include "platform/DatagramBinding.h"

#include <cerrno>

#include <sys/socket.h>

namespace platform
{
BindResult bindDatagramSocket (juce::DatagramSocket& socket, const juce::String& address, int port, PortSharing sharing)
{
    const int handle = socket.getRawSocketHandle();
    if (handle < 0)
        return BindResult::failed;

    if (sharing == PortSharing::exclusive)
    {
        const int off = 0;
        if (setsockopt (handle, SOL_SOCKET, SO_REUSEADDR, &off, sizeof (off)) != 0
            || setsockopt (handle, SOL_SOCKET, SO_REUSEPORT, &off, sizeof (off)) != 0)
            return BindResult::failed;
    }

    // errno is cleared so a value left by an earlier call is not taken for this bind's cause; any
    // unknown cause falls to failed.
    errno = 0;
    if (socket.bindToPort (port, address))
        return BindResult::bound;

    switch (errno)
    {
        case EADDRINUSE:    return BindResult::portInUse;
        case EADDRNOTAVAIL: return BindResult::addressNotLocal;
        default:            return BindResult::failed;
    }
}
} // namespace platform
