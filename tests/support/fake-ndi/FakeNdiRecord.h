#pragma once

#include <cstdint>

/** What the fake NDI runtime records of each frame, and the names of its test controls. Shared by the
    fake runtime (a shared library of our own with the runtime's exports) and the tests. */
struct FakeNdiFrame
{
    int xres, yres;
    uint32_t fourCC;
    int frameRateN, frameRateD;
    float pictureAspectRatio;
    int frameFormatType;
    int64_t timecode;
    int lineStrideInBytes;
    bool hasMetadata;
    int64_t timestamp;
    uint64_t checksum; // FNV-1a over lineStrideInBytes x yres bytes
    bool fromCreatedSender;
};

struct FakeNdiCounts
{
    int loads, initializes, creates, failedCreates, destroysOfSenders, destroys, frames;
    char lastName[64];
    bool lastClockVideo, lastClockAudio, lastGroupsNull;
};

extern "C"
{
    using FakeNdiReset = void (*)();
    using FakeNdiFailCreate = void (*) (int fail);
    using FakeNdiGetCounts = void (*) (FakeNdiCounts*);
    using FakeNdiGetFrame = int (*) (int index, FakeNdiFrame*); // 0 when there is no such frame
}

inline uint64_t fakeNdiChecksum (const uint8_t* bytes, uint64_t size)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint64_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
