#include "timecode/MtcFullFrame.h"

namespace
{
// A byte with its top bit set would end the SysEx early at every receiver.
uint8_t dataByte (int value) noexcept
{
    return static_cast<uint8_t> (value & 0x7f);
}
} // namespace

// clang-format off
MtcFullFrame::MtcFullFrame (uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, int rateCode) noexcept
    : bytes { 0xf0, 0x7f, 0x7f, 0x01, 0x01,
              dataByte (((rateCode & 0x03) << 5) | (hours & 0x1f)),
              dataByte (minutes),
              dataByte (seconds),
              dataByte (frames),
              0xf7 }
{
}
// clang-format on

juce::MidiMessage MtcFullFrame::getMessage() const
{
    return juce::MidiMessage (bytes.data(), size);
}
