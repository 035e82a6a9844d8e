/*
 * Requests SO_RCVBUF through Winsock, which takes the value as a char pointer; a socket without a
 * valid handle reports failure.
 */
#include "platform/SocketBuffers.h"

#include <winsock2.h>

namespace platform
{
bool setReceiveBufferSize (juce::DatagramSocket& socket, int bytes)
{
    const auto handle = (SOCKET) socket.getRawSocketHandle();
    return handle != INVALID_SOCKET
           && setsockopt (handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*> (&bytes), sizeof (bytes)) == 0;
}
} // namespace platform
