#include "platform/DatagramBinding.h"

#include <winsock2.h>

namespace platform
{
BindResult bindDatagramSocket (juce::DatagramSocket& socket, const juce::String& address, int port, PortSharing sharing)
{
    const auto handle = (SOCKET) socket.getRawSocketHandle();
    if (handle == INVALID_SOCKET)
        return BindResult::failed;

    if (sharing == PortSharing::exclusive)
    {
        // Windows lets a reusing socket take over a port outright; exclusive use forbids that.
        const BOOL off = FALSE, on = TRUE;
        if (setsockopt (handle, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*> (&off), sizeof (off)) != 0
            || setsockopt (handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*> (&on), sizeof (on)) != 0)
            return BindResult::failed;
    }

    WSASetLastError (0);
    if (socket.bindToPort (port, address))
        return BindResult::bound;

    switch (WSAGetLastError())
    {
        case WSAEADDRINUSE:
        case WSAEACCES:     return BindResult::portInUse; // a port another socket holds exclusively
        case WSAEADDRNOTAVAIL: return BindResult::addressNotLocal;
        default:            return BindResult::failed;
    }
}
} // namespace platform
