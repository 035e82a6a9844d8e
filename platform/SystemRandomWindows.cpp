/*
 * Fills the bytes from the system-preferred generator through BCryptGenRandom, stopping at the
 * first failed call.
 */
#include "platform/SystemRandom.h"

#include <windows.h>
#include <bcrypt.h>

namespace platform
{
bool fillWithSystemRandom (uint8_t* bytes, size_t count)
{
    while (count > 0)
    {
        // Each piece is capped at 0x10000000 bytes so its count always fits the ULONG the call
        // takes.
        const ULONG piece = count > 0x10000000 ? 0x10000000 : (ULONG) count;
        if (! BCRYPT_SUCCESS (BCryptGenRandom (nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        bytes += piece;
        count -= piece;
    }
    return true;
}
} // namespace platform
