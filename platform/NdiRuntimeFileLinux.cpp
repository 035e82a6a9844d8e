/*
 * Gives the Linux file name that getDefaultFile looks for beside the executable.
 */
#include "platform/NdiRuntime.h"

namespace platform
{
const char* NdiRuntime::getFileName()
{
    return "libndi.so.5";
}
} // namespace platform
