/*
 * Requests the receive buffer with setsockopt SO_RCVBUF, reporting failure when the socket has no
 * valid handle.
 */
#include "platform/SocketBuffers.h"

#include <sys/socket.h>

namespace platform
{
bool setReceiveBufferSize (juce::DatagramSocket& socket, int bytes)
{
    const int handle = socket.getRawSocketHandle();
    return handle >= 0 && setsockopt (handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof (bytes)) == 0;
}
} // namespace platform
