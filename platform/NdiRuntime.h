#pragma once

#include "platform/NdiTypes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace platform
{
/** The NDI runtime, loaded at run time from its shared library. Only the five operations the sender
    uses, each looked up by its exported name. */
class NdiRuntime
{
public:
    /** The runtime's file in the running executable's folder. */
    static juce::File getDefaultFile();
    /** The runtime's file name on this platform. */
    static const char* getFileName();

    /** Null when the file does not load, lacks the "NDIlib_v5_load" entry or one of the operations,
        or its entry gives no runtime. */
    static std::unique_ptr<NdiRuntime> load (const juce::File& file);

    bool initialize();
    void* sendCreate (const ndi::SendCreateSettings& settings);
    void sendVideo (void* instance, const ndi::VideoFrameV2& frame);
    void sendDestroy (void* instance);
    void destroy();

private:
    NdiRuntime() = default;

    bool (*initializeFunction)() = nullptr;
    void* (*sendCreateFunction) (const ndi::SendCreateSettings*) = nullptr;
    void (*sendVideoFunction) (void*, const ndi::VideoFrameV2*) = nullptr;
    void (*sendDestroyFunction) (void*) = nullptr;
    void (*destroyFunction)() = nullptr;
};
} // namespace platform
