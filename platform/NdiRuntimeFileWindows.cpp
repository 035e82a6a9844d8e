/*
 * Gives the Windows file name that getDefaultFile looks for beside the executable.
 */
#include "platform/NdiRuntime.h"

namespace platform
{
const char* NdiRuntime::getFileName()
{
    return "Processing.NDI.Lib.x64.dll";
}
} // namespace platform
