#pragma once

#include <cstdint>

/** The one-byte greeting that asks deck senders to report; broadcast to the port they listen on. */
struct HelloDatagram
{
    static constexpr uint8_t byte = 0x09;
    static constexpr const char* address = "255.255.255.255";
    static constexpr int port = 7000;
};
