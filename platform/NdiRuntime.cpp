#include "platform/NdiRuntime.h"

#include <mutex>
#include <vector>

namespace platform
{
juce::File NdiRuntime::getDefaultFile()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (getFileName());
}

namespace
{
/** A runtime once in use stays loaded until the process ends: it may keep threads of its own. */
juce::DynamicLibrary& keepLoaded (std::unique_ptr<juce::DynamicLibrary> library)
{
    static std::mutex lock;
    static std::vector<std::unique_ptr<juce::DynamicLibrary>> libraries;
    const std::lock_guard<std::mutex> guard (lock);
    libraries.push_back (std::move (library));
    return *libraries.back();
}
} // namespace

std::unique_ptr<NdiRuntime> NdiRuntime::load (const juce::File& file)
{
    // A library that is not the runtime is freed again when this goes.
    auto library = std::make_unique<juce::DynamicLibrary>();
    if (! file.existsAsFile() || ! library->open (file.getFullPathName()))
        return nullptr;

    std::unique_ptr<NdiRuntime> runtime (new NdiRuntime());
    const auto lookUp = [&library] (auto& function, const char* name)
    {
        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (library->getFunction (name));
        return function != nullptr;
    };

    // The runtime's own entry says it is one; its operations are then taken by name, so nothing
    // depends on the layout of the table the entry returns.
    const void* (*entry)() = nullptr;
    if (! lookUp (entry, "NDIlib_v5_load") || entry() == nullptr)
        return nullptr;

    if (! (lookUp (runtime->initializeFunction, "NDIlib_initialize")
           && lookUp (runtime->sendCreateFunction, "NDIlib_send_create")
           && lookUp (runtime->sendVideoFunction, "NDIlib_send_send_video_v2")
           && lookUp (runtime->sendDestroyFunction, "NDIlib_send_destroy")
           && lookUp (runtime->destroyFunction, "NDIlib_destroy")))
        return nullptr;

    keepLoaded (std::move (library));
    return runtime;
}

bool NdiRuntime::initialize()
{
    return initializeFunction();
}

void* NdiRuntime::sendCreate (const ndi::SendCreateSettings& settings)
{
    return sendCreateFunction (&settings);
}

void NdiRuntime::sendVideo (void* instance, const ndi::VideoFrameV2& frame)
{
    sendVideoFunction (instance, &frame);
}

void NdiRuntime::sendDestroy (void* instance)
{
    sendDestroyFunction (instance);
}

void NdiRuntime::destroy()
{
    destroyFunction();
}
} // namespace platform
