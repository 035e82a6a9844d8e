// Any bytes as a waveform cache file: reading never faults or allocates for what the file does not
// hold, and whatever loads gives finite vertices inside the view and a finite position mapping.
#include "support/FuzzSupport.h"
#include "ui/WaveformCacheFile.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = WaveformCacheFile::parse (data, size);
    if (! file.has_value())
        return 0;

    const auto points = (size_t) file->getPointCount();
    FUZZ_EXPECT (file->getGroupSize() >= 1);
    FUZZ_EXPECT (file->pairData.size() == points * (size_t) file->getGroupSize() * 2);
    FUZZ_EXPECT (file->pairData.size() <= size);
    FUZZ_EXPECT (file->colours.size() * 3 <= size);
    FUZZ_EXPECT (file->vertexCount == (int32_t) points * 2);
    FUZZ_EXPECT (file->vertices.size() == points * 12);

    for (size_t i = 0; i < file->vertices.size(); i += 6)
    {
        FUZZ_EXPECT (file->vertices[i] >= -1.0f && file->vertices[i] <= 1.0f);
        FUZZ_EXPECT (std::abs (file->vertices[i + 1]) <= 0.91f);
        for (size_t k = 2; k < 6; ++k)
            FUZZ_EXPECT (file->vertices[i + k] >= 0.0f && file->vertices[i + k] <= 1.0f);
    }

    for (const double position : { 0.0, 1.0, 61.5, -3.0, 1e300, std::nan ("") })
    {
        const float index = WaveformCacheFile::pointIndexFor (file->getRateNumerator(), file->getRateDenominator(), position);
        FUZZ_EXPECT (std::isfinite (index));
        FUZZ_EXPECT (std::isfinite (WaveformCacheFile::offsetFor (index, file->getPointCount())));
        for (const float c : WaveformCacheFile::colourBarFor (file->colours, index))
            FUZZ_EXPECT (c >= 0.0f && c <= 1.0f);
    }
    return 0;
}
