// A stand-in for the NDI runtime with the exports the program looks up. It records every frame sent
// (its fields and a checksum of its bytes) for the tests, which reach the records through the
// fakendi_* controls.
#include "FakeNdiRecord.h"

#include "platform/NdiTypes.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// One mutex guards the frame list, the counts and the create-failure switch, because the program
// may call these exports from its own threads while a test reads them through the fakendi_*
// controls.
std::mutex lock;
std::vector<FakeNdiFrame> frames;
FakeNdiCounts counts {};
bool failCreate = false;
// Only its address matters: NDIlib_send_create hands it out, and NDIlib_send_send_video_v2
// compares the instance it gets with it.
int senderToken = 0; // the address handed out as the send instance
// NDIlib_v5_load returns this address so that the load gives a non-null result; only the address
// is used here.
const int table = 0;
} // namespace

#define FAKE_NDI_EXPORT extern "C" __attribute__ ((visibility ("default")))

FAKE_NDI_EXPORT const void* NDIlib_v5_load()
{
    const std::lock_guard<std::mutex> guard (lock);
    ++counts.loads;
    return &table;
}

FAKE_NDI_EXPORT bool NDIlib_initialize()
{
    const std::lock_guard<std::mutex> guard (lock);
    ++counts.initializes;
    return true;
}

FAKE_NDI_EXPORT void* NDIlib_send_create (const platform::ndi::SendCreateSettings* settings)
{
    const std::lock_guard<std::mutex> guard (lock);
    // strncpy writes at most 63 bytes and never touches the last byte of lastName, which stays
    // zero from the zeroed counts, so the name is always terminated; a null name is recorded as
    // empty.
    std::strncpy (counts.lastName, settings->name != nullptr ? settings->name : "", sizeof (counts.lastName) - 1);
    counts.lastClockVideo = settings->clockVideo;
    counts.lastClockAudio = settings->clockAudio;
    counts.lastGroupsNull = settings->groups == nullptr;
    // The settings are recorded before the failure check, so a failed create still shows the name
    // and clock flags it was asked for.
    if (failCreate)
    {
        ++counts.failedCreates;
        return nullptr;
    }
    ++counts.creates;
    return &senderToken;
}

FAKE_NDI_EXPORT void NDIlib_send_send_video_v2 (void* instance, const platform::ndi::VideoFrameV2* frame)
{
    // The record is filled outside the lock, and only the push and the count are guarded.
    FakeNdiFrame record {};
    record.xres = frame->xres;
    record.yres = frame->yres;
    record.fourCC = frame->fourCC;
    record.frameRateN = frame->frameRateN;
    record.frameRateD = frame->frameRateD;
    record.pictureAspectRatio = frame->pictureAspectRatio;
    record.frameFormatType = frame->frameFormatType;
    record.timecode = frame->timecode;
    record.lineStrideInBytes = frame->lineStrideInBytes;
    record.hasMetadata = frame->metadata != nullptr;
    record.timestamp = frame->timestamp;
    // Both factors are widened to uint64_t before multiplying, so a stride of 7680 bytes over 1080
    // lines hashes 8,294,400 bytes without int overflow.
    record.checksum = fakeNdiChecksum (frame->data, (uint64_t) frame->lineStrideInBytes * (uint64_t) frame->yres);
    record.fromCreatedSender = instance == &senderToken;

    const std::lock_guard<std::mutex> guard (lock);
    frames.push_back (record);
    ++counts.frames;
}

FAKE_NDI_EXPORT void NDIlib_send_destroy (void*)
{
    const std::lock_guard<std::mutex> guard (lock);
    ++counts.destroysOfSenders;
}

FAKE_NDI_EXPORT void NDIlib_destroy()
{
    const std::lock_guard<std::mutex> guard (lock);
    ++counts.destroys;
}

FAKE_NDI_EXPORT void fakendi_reset()
{
    const std::lock_guard<std::mutex> guard (lock);
    frames.clear();
    // Reset also zeroes lastName and turns the create failure off, so each test starts from zero
    // counts and working creates.
    counts = {};
    failCreate = false;
}

FAKE_NDI_EXPORT void fakendi_fail_create (int fail)
{
    const std::lock_guard<std::mutex> guard (lock);
    failCreate = fail != 0;
}

FAKE_NDI_EXPORT void fakendi_get_counts (FakeNdiCounts* out)
{
    const std::lock_guard<std::mutex> guard (lock);
    *out = counts;
}

FAKE_NDI_EXPORT int fakendi_get_frame (int index, FakeNdiFrame* out)
{
    const std::lock_guard<std::mutex> guard (lock);
    // An index out of range returns 0 and leaves *out untouched, so a test can read frames from 0
    // until it gets 0.
    if (index < 0 || index >= (int) frames.size())
        return 0;
    *out = frames[(size_t) index];
    return 1;
}
