/*
 * Splits one label into eight four-bit values and tags each with its piece number in the high
 * nibble, ready to send as quarter frames.
 */
#include "timecode/MtcQuarterFrames.h"

// Example: frames 29 (0x1D) gives piece 0 the byte 0x0D and piece 1 the byte 0x11. Hours 17 with
// rateCode 3 gives piece 7 the value (3<<1)|1 = 7, which is byte 0x77.
MtcQuarterFrames::MtcQuarterFrames (uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames,
                                    int rateCode) noexcept
{
    // clang-format off
    const int values[numPieces] = { frames & 0x0f,
                                    (frames >> 4) & 0x01,
                                    seconds & 0x0f,
                                    (seconds >> 4) & 0x03,
                                    minutes & 0x0f,
                                    (minutes >> 4) & 0x03,
                                    hours & 0x0f,
                                    ((rateCode & 0x03) << 1) | ((hours >> 4) & 0x01) };
    // clang-format on

    for (int piece = 0; piece < numPieces; ++piece)
        dataBytes[static_cast<size_t> (piece)] = static_cast<uint8_t> ((piece << 4) | values[piece]);
}

juce::MidiMessage MtcQuarterFrames::getMessage (int piece) const
{
    // The status byte 0xF1 followed by the piece's data byte.
    return juce::MidiMessage (0xf1, getDataByte (piece));
}
