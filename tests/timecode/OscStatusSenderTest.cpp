#include "support/OscCapture.h"
#include "timecode/OscStatusSender.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using testsupport::OscCapture;
using Received = OscCapture::Received;
} // namespace

TEST (OscStatusSender, StatusBurstIsFiveMessagesInOrderWithTheirTypeTags)
{
    // A non-ASCII title, so the string argument must keep its UTF-8 bytes.
    const juce::String title = juce::String::fromUTF8 ("Caf\xc3\xa9 del Mar");

    struct Case
    {
        const char* name;
        std::optional<OscStatusSender::TimecodeDeck> timecodeDeck;
        Received meta, beat;
    };
    // Without a timecode deck, /meta and /beat are still sent, with no arguments, so a burst
    // always has five messages.
    const Case cases[] = {
        {"deck 2 is the timecode deck",
         OscStatusSender::TimecodeDeck{title.toStdString(), 3},
         {"/meta", "s", {title}},
         {"/beat", "i", {"3"}}},
        {"no timecode deck", std::nullopt, {"/meta", "", {}}, {"/beat", "", {}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OscCapture capture;
        OscStatusSender sender;
        ASSERT_TRUE (sender.connect ("127.0.0.1", capture.getPort()));

        OscStatusSender::Status status;
        status.upfaderA = 0.75;
        status.upfaderB = 1.0;
        status.crossfader = 0.5;
        status.hours = 0;
        status.minutes = 1;
        status.seconds = 2;
        status.frames = 3;
        status.cueCountdown = 6;
        status.nextCueName = "Drop";
        status.timecodeDeck = c.timecodeDeck;
        sender.sendStatus (status);

        const std::vector<Received> expected{
            {"/control", "fff", {"0.75", "1", "0.5"}},
            {"/tc", "iiii", {"0", "1", "2", "3"}},
            {"/cue", "is", {"6", "Drop"}},
            c.meta,
            c.beat,
        };
        EXPECT_EQ (capture.waitFor (expected.size()), expected);
    }
}

TEST (OscStatusSender, DeckEventCarriesItsNameAndValue)
{
    OscCapture capture;
    OscStatusSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", capture.getPort()));

    sender.sendEvent ("Play", 1);
    // A non-ASCII name and the value 255.
    sender.sendEvent ("Loop\xc2\xbd", 255);

    const std::vector<Received> expected{
        {"/event", "si", {"Play", "1"}},
        {"/event", "si", {juce::String::fromUTF8 ("Loop\xc2\xbd"), "255"}},
    };
    EXPECT_EQ (capture.waitFor (expected.size()), expected);
}
