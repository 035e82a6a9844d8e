#pragma once

#include "support/ChildProgram.h"

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

namespace testsupport
{
/** A JACK server with the dummy back end, standing in for a sound card at this rate and period. It runs in
    real time, as a sound card's server does, so a busy machine drops few of its periods. */
struct JackServer
{
    explicit JackServer (std::string serverName, int sampleRate = 48000, int periodSamples = 256)
        : name (std::move (serverName)),
          jackd ("/usr/bin/jackd", { "-R", "-P", "70", "-n", name, "-d", "dummy", "-r", std::to_string (sampleRate), "-p",
                                     std::to_string (periodSamples) })
    {
    }

    // Stopped politely, so the server takes its entry out of JACK's registry in /dev/shm: killed
    // servers leave theirs behind.
    ~JackServer()
    {
        jackd.sendSignal (SIGTERM);
        jackd.waitForExit (std::chrono::seconds (5));
    }

    /** True once a client can connect and see the playback ports. */
    bool waitUntilReady()
    {
        using namespace std::chrono_literals;
        for (int i = 0; i < 100 && jackd.isRunning(); ++i)
        {
            ChildProgram probe ("/usr/bin/jack_lsp", { "-s", name }, {});
            if (probe.waitForExit (5s) == std::optional<int> (0)
                && probe.readOutput().find ("system:playback_2") != std::string::npos)
                return true;
            std::this_thread::sleep_for (100ms);
        }
        return false;
    }

    const std::string name;
    ChildProgram jackd;
};

/** A saved audio device state that names JACK's playback device, so a test opens it whatever devices of
    other types the machine offers first. */
inline std::string jackDeviceState()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
           "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"\"/>\r\n";
}
} // namespace testsupport
