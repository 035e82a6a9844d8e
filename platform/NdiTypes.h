#pragma once

#include <cstdint>

namespace platform
{
/** Our own declaration of the few NDI runtime structures the video sender uses, in the runtime's
    C layout; passed to it by pointer. */
namespace ndi
{
constexpr uint32_t makeFourCC (char a, char b, char c, char d)
{
    return (uint32_t) (uint8_t) a | ((uint32_t) (uint8_t) b << 8) | ((uint32_t) (uint8_t) c << 16)
           | ((uint32_t) (uint8_t) d << 24);
}

constexpr uint32_t fourCCRgba = makeFourCC ('R', 'G', 'B', 'A');
constexpr int frameFormatProgressive = 1;

struct SendCreateSettings
{
    const char* name;
    const char* groups;
    bool clockVideo;
    bool clockAudio;
};

/** A video frame (version 2), fields in the runtime's order. Timecode and timestamp in 100 ns. */
struct VideoFrameV2
{
    int xres;
    int yres;
    uint32_t fourCC;
    int frameRateN;
    int frameRateD;
    float pictureAspectRatio;
    int frameFormatType;
    int64_t timecode;
    uint8_t* data;
    int lineStrideInBytes;
    const char* metadata;
    int64_t timestamp;
};
} // namespace ndi
} // namespace platform
