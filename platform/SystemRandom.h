#pragma once

#include <cstddef>
#include <cstdint>

namespace platform
{
/** Fills the bytes from the operating system's random source (for nonces). Returns false, with
    the bytes unspecified, when the source cannot give them: the caller must then not use them. */
bool fillWithSystemRandom (uint8_t* bytes, size_t count);
} // namespace platform
