#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

/** The MIDI timecode full-frame SysEx message: F0 7F 7F 01 01 hr mn sc fr F7. */
class MtcFullFrame
{
public:
    static constexpr int size = 10;

    /** rateCode is the MIDI timecode rate code of the frame rate (mtcRateCode). */
    MtcFullFrame (uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, int rateCode) noexcept;

    const std::array<uint8_t, size>& getBytes() const noexcept { return bytes; }

    /** Any thread (the receiver's sends it): allocates the ten-byte SysEx message. */
    juce::MidiMessage getMessage() const;

private:
    std::array<uint8_t, size> bytes;
};
