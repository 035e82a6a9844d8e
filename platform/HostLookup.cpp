#include "platform/HostLookup.h"

// getaddrinfo is the same call on both systems; only its headers differ. On Windows, Winsock is
// started by the first juce::DatagramSocket, which the script engine makes before any lookup.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace platform
{
std::string lookUpIPv4Address (const std::string& hostName)
{
    addrinfo hints {};
    hints.ai_family = AF_INET; // the sockets that send to it are IPv4
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo (hostName.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return {};

    char text[INET_ADDRSTRLEN] = {};
    auto* address = reinterpret_cast<sockaddr_in*> (found->ai_addr);
    const bool written = inet_ntop (AF_INET, &address->sin_addr, text, sizeof (text)) != nullptr;
    freeaddrinfo (found);
    return written ? std::string (text) : std::string();
}
} // namespace platform
