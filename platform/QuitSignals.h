#pragma once

#include <functional>

namespace platform
{
/** Routes the operating system's request to end the program (SIGTERM and SIGHUP on Linux) to a
    function called on the message thread. Windows delivers its own through JUCE; there this does
    nothing. A write past a file-size limit (SIGXFSZ) no longer ends the program: the write fails. */
void watchForQuitSignals (std::function<void()> onQuitRequested);

/** Stops watching; message thread. */
void stopWatchingForQuitSignals();
} // namespace platform
