#pragma once

#include "platform/NdiRuntime.h"

#include <cstdint>
#include <memory>

/** The NDI video stream "Halvane": loads the NDI runtime once, creates one sender on first use and
    sends frames of 1280 RGBA pixels per row. Without the runtime it sends nothing. Used by the NDI
    thread only, after construction. */
class NdiSender
{
public:
    static constexpr int width = 1280;
    static constexpr int lineStride = width * 4;

    /** Loads the runtime from its file beside the executable; "NDI lib failed to load" when it is not there. */
    NdiSender() : NdiSender (platform::NdiRuntime::getDefaultFile()) {}
    explicit NdiSender (const juce::File& runtimeFile);
    ~NdiSender();

    /** Creates the sender once; false (with its line) when the runtime is missing or refuses. */
    bool ensureSender();

    /** One progressive RGBA frame of 1280 x height at 60 frames per second; timecode in 100 ns. */
    void sendFrame (uint8_t* pixels, int height, int64_t timecode);

    /** Ends the sender and the runtime's use when ready. */
    void shutdown();

    bool isReady() const { return ready; }

private:
    std::unique_ptr<platform::NdiRuntime> api;
    void* sender = nullptr;
    bool ready = false;

    JUCE_DECLARE_NON_COPYABLE (NdiSender)
};
