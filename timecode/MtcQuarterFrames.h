#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

/** The eight MIDI timecode quarter-frame messages (status 0xF1) that carry one frame's timecode. */
class MtcQuarterFrames
{
public:
    static constexpr int numPieces = 8;

    /** rateCode is the MIDI timecode rate code of the frame rate (mtcRateCode). */
    MtcQuarterFrames (uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, int rateCode) noexcept;

    /** The data byte of piece 0 … 7: (piece << 4) | value. */
    uint8_t getDataByte (int piece) const noexcept { return dataBytes[static_cast<size_t> (piece)]; }

    /** Any thread (the receiver's sends them): two bytes, held inside the message, so nothing is allocated. */
    juce::MidiMessage getMessage (int piece) const;

private:
    std::array<uint8_t, numPieces> dataBytes;
};
