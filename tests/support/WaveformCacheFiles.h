#pragma once

#include "ui/WaveformCacheFile.h"
#include "ui/WaveformComponent.h"

#include <cstdint>
#include <vector>

namespace testsupport
{
/** A cache file with no points: a 24-byte header of group size 1. */
inline std::vector<uint8_t> emptyWaveformFile()
{
    std::vector<uint8_t> bytes (24, 0);
    bytes[4] = 1;
    return bytes;
}

/** Writes the bytes as the cache file of the track with this title, where the views look it up;
    returns the file, or no file when it could not be written. */
inline juce::File writeWaveformCacheFile (const juce::String& title, const std::vector<uint8_t>& bytes)
{
    const auto folder = WaveformComponent::getCacheFolder();
    const auto file = folder.getChildFile (md5Hex (title));
    return folder.createDirectory() && file.replaceWithData (bytes.data(), bytes.size()) ? file : juce::File();
}
} // namespace testsupport
