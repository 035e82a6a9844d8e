/*
 * Wraps the loaded NDI runtime. The constructor loads it, ensureSender initializes it and creates
 * one sender, setting ready, and sendFrame and shutdown do nothing until ready is set. The
 * destructor calls shutdown, so the sender and the runtime's use end with the object.
 */
#include "timecode/NdiSender.h"

#include <cstdio>

NdiSender::NdiSender (const juce::File& runtimeFile) : api (platform::NdiRuntime::load (runtimeFile))
{
    if (api == nullptr)
    {
        std::printf ("NDI lib failed to load\n");
        std::fflush (stdout);
    }
}

NdiSender::~NdiSender()
{
    shutdown();
}

bool NdiSender::ensureSender()
{
    // After a success, later calls return at once without touching the runtime.
    if (ready)
        return true;
    if (api == nullptr)
        return false;

    // On this failure or the sender's, ready stays false, so a later call starts again from
    // initialize.
    if (! api->initialize())
    {
        std::printf ("NDI lib failed to initialize\n");
        std::fflush (stdout);
        return false;
    }

    const platform::ndi::SendCreateSettings settings { "Halvane", nullptr, false, false };
    sender = api->sendCreate (settings);
    if (sender == nullptr)
    {
        std::printf ("NDI lib failed to create sender\n");
        std::fflush (stdout);
        return false;
    }

    ready = true;
    return true;
}

void NdiSender::sendFrame (uint8_t* pixels, int height, int64_t timecode)
{
    if (! ready)
        return;

    platform::ndi::VideoFrameV2 frame {};
    frame.xres = width;
    frame.yres = height;
    frame.fourCC = platform::ndi::fourCCRgba;
    // 60000 / 1000 tells receivers 60 frames per second.
    frame.frameRateN = 60000;
    frame.frameRateD = 1000;
    frame.pictureAspectRatio = 0.0f; // taken from the dimensions
    frame.frameFormatType = platform::ndi::frameFormatProgressive;
    frame.timecode = timecode;
    frame.data = pixels;
    frame.lineStrideInBytes = lineStride;
    frame.metadata = nullptr;
    frame.timestamp = 0;
    api->sendVideo (sender, frame); // consumed before it returns: the buffer is rewritten next frame
}

void NdiSender::shutdown()
{
    if (! ready)
        return;

    // The sender is destroyed before the runtime's destroy. Clearing ready makes a second
    // shutdown, such as the destructor's after an explicit one, do nothing.
    if (sender != nullptr)
        api->sendDestroy (sender);
    sender = nullptr;
    api->destroy();
    ready = false;
}
