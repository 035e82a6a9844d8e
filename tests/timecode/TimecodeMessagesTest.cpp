/*
 * Checks the MIDI timecode and Art-Net messages built from one time and rate against a table, byte
 * for byte: the eight MTC quarter frames, the MTC full-frame SysEx and the ArtTimeCode packet. The
 * full frame is also checked at a frame number above 127. MidiTimecodeSender::send is driven into
 * a RecordingMidiSink with several refresh tick counts, to show when the full frame follows the
 * quarter frames and that nothing goes out when not live.
 */
#include "support/RecordingMidiSink.h"
#include "timecode/ArtTimeCodePacket.h"
#include "timecode/FrameRateTable.h"
#include "timecode/MidiTimecodeSender.h"
#include "timecode/MtcFullFrame.h"
#include "timecode/MtcQuarterFrames.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

struct TimecodeCase
{
    const char* name;
    double fps;
    uint8_t hours, minutes, seconds, frames;
    // Expected data byte of each quarter-frame piece, in piece order; each message is 0xf1
    // followed by one of these.
    std::array<uint8_t, 8> quarterFrameData;
    std::array<uint8_t, 4> fullFrameTime; // hr mn sc fr
    uint8_t artNetType;
};

// The rate codes come from the frame-rate table, so each row also checks that the codes match the rate.
// clang-format off
const TimecodeCase timecodeCases[] = {
    { "25 fps", 25.0, 1, 2, 3, 4,
      { 0x04, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, 0x72 }, { 0x21, 0x02, 0x03, 0x04 }, 1 },
    { "29.97 fps at the top of the day", 29.97, 23, 59, 59, 29,
      { 0x0d, 0x11, 0x2b, 0x33, 0x4b, 0x53, 0x67, 0x75 }, { 0x57, 0x3b, 0x3b, 0x1d }, 2 },
    { "24 fps", 24.0, 1, 2, 3, 4,
      { 0x04, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, 0x70 }, { 0x01, 0x02, 0x03, 0x04 }, 0 },
    { "30 fps", 30.0, 0, 0, 0, 0,
      { 0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x76 }, { 0x60, 0x00, 0x00, 0x00 }, 3 },
    { "50 fps: 30 fps code for MTC, film for Art-Net", 50.0, 1, 2, 3, 4,
      { 0x04, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, 0x76 }, { 0x61, 0x02, 0x03, 0x04 }, 0 },
    { "high bits of every field", 30.0, 16, 48, 48, 16,
      { 0x00, 0x11, 0x20, 0x33, 0x40, 0x53, 0x60, 0x77 }, { 0x70, 0x30, 0x30, 0x10 }, 3 },
};
// clang-format on

Bytes fullFrame (const std::array<uint8_t, 4>& time)
{
    // Universal real-time SysEx for an MTC full frame: the fixed header, the row's four time bytes
    // in hours-first order, then the end byte.
    return { 0xf0, 0x7f, 0x7f, 0x01, 0x01, time[0], time[1], time[2], time[3], 0xf7 };
}

Bytes toBytes (const juce::MidiMessage& message)
{
    return Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
}
} // namespace

TEST (TimecodeMessages, QuarterFramesFullFrameAndArtTimeCodeCarryTheTimeAndRate)
{
    for (const auto& c : timecodeCases)
    {
        SCOPED_TRACE (c.name);
        // Both MTC messages take the same rate code, while the Art-Net type comes from its own
        // lookup, so a rate such as 50 fps can map differently for each.
        const int rate = mtcRateCode (c.fps);

        const MtcQuarterFrames quarterFrames (c.hours, c.minutes, c.seconds, c.frames, rate);
        for (int piece = 0; piece < MtcQuarterFrames::numPieces; ++piece)
            EXPECT_EQ (toBytes (quarterFrames.getMessage (piece)), (Bytes { 0xf1, c.quarterFrameData[(size_t) piece] }))
                << "piece " << piece;

        const MtcFullFrame full (c.hours, c.minutes, c.seconds, c.frames, rate);
        // The raw bytes and the juce::MidiMessage built from them must both match, and JUCE must
        // recognise the message as a full frame.
        EXPECT_EQ (Bytes (full.getBytes().begin(), full.getBytes().end()), fullFrame (c.fullFrameTime));
        EXPECT_EQ (toBytes (full.getMessage()), fullFrame (c.fullFrameTime));
        EXPECT_TRUE (full.getMessage().isFullFrame());

        const ArtTimeCodePacket packet (c.hours, c.minutes, c.seconds, c.frames, artnetTimecodeType (c.fps));
        // Art-Net header, the opcode with its low byte first, protocol version 14, two zero bytes,
        // then frames, seconds, minutes, hours and the type byte.
        const Bytes expected { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x97, 0, 14, 0, 0,
                               c.frames, c.seconds, c.minutes, c.hours, c.artNetType };
        EXPECT_EQ (Bytes (packet.getBytes().begin(), packet.getBytes().end()), expected);
    }
}

TEST (TimecodeMessages, FullFrameStaysWellFormedForFrameNumbersAboveMidiRange)
{
    // At a free rate such as 200 fps frame numbers pass 127; a data byte with its top bit set would end
    // the SysEx early at every receiver.
    const MtcFullFrame full (1, 2, 3, 199, mtcRateCode (200.0));
    // Frame 199 cannot fit in a data byte as it stands, so every byte between the SysEx start and
    // end is checked for a clear top bit, whatever value the builder puts there.
    const auto& bytes = full.getBytes();
    EXPECT_EQ (bytes.front(), 0xf0);
    EXPECT_EQ (bytes.back(), 0xf7);
    for (size_t i = 1; i + 1 < bytes.size(); ++i)
        EXPECT_LT (bytes[i], 0x80) << "byte " << i;
}

TEST (MidiTimecodeSender, SendsEightQuarterFramesAndTheFullFrameOnEveryHundredthTick)
{
    // Quarter frames and full frame for 01:02:03:04 at 25 fps, the same as the first row of
    // timecodeCases.
    const Bytes quarterFrames[] = { { 0xf1, 0x04 }, { 0xf1, 0x10 }, { 0xf1, 0x23 }, { 0xf1, 0x30 },
                                    { 0xf1, 0x42 }, { 0xf1, 0x50 }, { 0xf1, 0x61 }, { 0xf1, 0x72 } };
    const Bytes full { 0xf0, 0x7f, 0x7f, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xf7 };

    struct Case
    {
        int32_t refreshTickCount;
        bool withFullFrame;
    };
    // The full frame follows only when the tick count is a multiple of 100, zero and negative
    // multiples included.
    const Case cases[] = {
        { 300, true },
        { 301, false },
        { 0, true },
        { -200, true }, // the tick count wraps as a signed counter
        { 99, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.refreshTickCount);
        RecordingMidiSink sink;
        MidiTimecodeSender::send (sink, true, 1, 2, 3, 4, mtcRateCode (25.0), c.refreshTickCount);

        // The quarter frames always come first and in piece order; the full frame, when due, is
        // appended after them.
        std::vector<Bytes> expected (std::begin (quarterFrames), std::end (quarterFrames));
        if (c.withFullFrame)
            expected.push_back (full);
        EXPECT_EQ (sink.takeMessages(), expected);
    }
}

TEST (MidiTimecodeSender, NotLiveSendsNothing)
{
    RecordingMidiSink sink;
    // Ticks that would bring a full frame when live still send nothing while the live flag is
    // false.
    for (const int32_t tick : { 0, 300, 301 })
        MidiTimecodeSender::send (sink, false, 1, 2, 3, 4, mtcRateCode (25.0), tick);
    EXPECT_TRUE (sink.takeMessages().empty());
}
