/*
 * Both are empty on Windows, where JUCE delivers the system's quit requests itself.
 */
#include "platform/QuitSignals.h"

namespace platform
{
void watchForQuitSignals (std::function<void()>) {}
void stopWatchingForQuitSignals() {}
} // namespace platform
