#include "timecode/FrameRateTable.h"

#include <cmath>

bool isTimecodeFrameRate (double fps)
{
    return fps == 23.976 || fps == 24.0 || fps == 25.0 || fps == 29.97 || fps == 30.0;
}

int mtcRateCode (double fps)
{
    // 23.976 counts 24 labels a second: a receiver told 30 would read each second's labels short.
    if (fps == 24.0 || fps == 23.976)
        return 0;
    if (fps == 25.0)
        return 1;
    if (fps == 29.97)
        return 2;
    return 3;
}

int artnetTimecodeType (double fps)
{
    if (fps == 25.0)
        return 1;
    if (fps == 29.97)
        return 2;
    if (fps == 30.0)
        return 3;
    return 0;
}

int ltcTvStandard (double fps)
{
    if (fps == 24.0 || fps == 23.976)
        return 3;
    if (fps == 25.0)
        return 1;
    return 0;
}

bool isDropFrameRate (double fps)
{
    return fps == 29.97;
}

int labelsPerSecond (double fps)
{
    // Frame numbers travel as one byte, so 255 labels a second is the most any output can carry.
    constexpr double highestRate = 255.0;
    if (! std::isfinite (fps) || fps < 1.0 || std::round (fps) > highestRate)
        return 0;
    return static_cast<int> (std::round (fps));
}
