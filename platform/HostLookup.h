#pragma once

#include <string>

namespace platform
{
/** The first IPv4 address of a host name in dotted form, as the system's resolver gives it (hosts
    file, DNS, mDNS, whatever the system is set up for), or empty when the name has none. Blocks for
    as long as the resolver takes, which can be many seconds: call it only from a thread that may
    wait that long. */
std::string lookUpIPv4Address (const std::string& hostName);
} // namespace platform
