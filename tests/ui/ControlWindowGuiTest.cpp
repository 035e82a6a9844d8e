/*
 * Drives ControlWindowComponent through its public widgets and checks what reaches a UDP capture
 * bound on PeerMessage::port. Each test picks a deck and a destination in the combo boxes, clicks
 * buttons and runs posted messages so the sends finish. It then compares each captured datagram
 * byte for byte with expectedDatagram. Other tests check the enabled state and status line when a
 * choice is missing, the deck list for two or four decks, the layout at several sizes, and the
 * window that wraps the component.
 */
#include "ui/ControlWindow.h"

#include "messaging/PeerMessage.h"
#include "ui/NoPaintLookAndFeel.h"
#include "support/TestSupport.h"
#include "support/UdpCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Bytes = std::vector<uint8_t>;

// Writes a string as one length byte, 0xa0 plus its size, followed by its characters: "Deck" gives
// 0xa4 and then four bytes, five bytes in all.
Bytes fixStr (const std::string& s)
{
    Bytes out;
    out.push_back (static_cast<uint8_t> (0xa0 + s.size()));
    for (char ch : s)
        out.push_back (static_cast<uint8_t> (ch));
    return out;
}

// Joins the byte vectors in the order given; an empty list gives an empty vector.
Bytes concat (std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

// The datagram as the deck sender reads it, written out byte by byte.
Bytes expectedDatagram (uint8_t deck, const std::string& event, uint8_t value)
{
    // For deck 2, "play" and value 1 the payload is 1 + 5 + 1 + 6 + 5 + 6 + 1 = 25 bytes; "cue" is
    // one character shorter, which gives 24.
    const Bytes payload = concat ({ { 0x83 }, fixStr ("Deck"), { deck }, fixStr ("Event"), fixStr (event),
                                    fixStr ("Value"), { value } });
    // L is used twice below: in the length byte before the payload (0xa0 + 25 = 0xb9 for play) and
    // as the Total value.
    const auto L = static_cast<uint8_t> (payload.size());
    // The payload length byte sits at index 7, after the two leading bytes and the five bytes of
    // fixStr ("Data"); the first test reads that index.
    return concat ({ { 0x05, 0x85 }, fixStr ("Data"), { static_cast<uint8_t> (0xa0 + L) }, payload, fixStr ("Hash"),
                     fixStr (PeerMessage::hash), fixStr ("Order"), { 0x00 }, fixStr ("Total"), { L }, fixStr ("Type"),
                     fixStr ("midi") });
}

struct ControlWindowGuiTest : ::testing::Test
{
    // Declared first, so JUCE is set up before the capture and the component are built and is torn
    // down after them, because members are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI gui;
    testsupport::UdpCapture deckSender { PeerMessage::port };
    // Two destinations and true for four decks; the deck list test shows that false gives two
    // decks.
    ControlWindowComponent control { { "127.0.0.1", "10.0.0.9" }, true };
};

TEST_F (ControlWindowGuiTest, EveryButtonSendsItsCommandToTheChosenDeckSender)
{
    ASSERT_TRUE (deckSender.isBound());
    control.deckBox.setSelectedId (2, juce::sendNotificationSync); // Deck B
    // Id 2 is at index 1, which must be the loopback address the capture listens on, or nothing
    // would arrive.
    ASSERT_EQ (control.destinationBox.getItemText (1), "127.0.0.1");
    control.destinationBox.setSelectedId (2, juce::sendNotificationSync);

    struct Case
    {
        juce::TextButton* button;
        const char* text;
        std::string event;
        uint8_t value;
        size_t size;
    };
    std::vector<Case> cases {
        { &control.playButton, "Play", "play", 1, 89 },
        { &control.pauseButton, "Pause", "stop", 1, 89 },
        { &control.cueButton, "Cue", "cue", 0, 88 },
    };
    // Hot cue i sends "cue" with value i + 1, so the eight buttons send 1 to 8, while the Cue
    // button sends 0; their labels go unchecked except the last.
    for (int i = 0; i < 8; ++i)
        cases.push_back ({ &control.hotCueButtons[(size_t) i], nullptr, "cue", static_cast<uint8_t> (i + 1), 88 });

    for (const auto& c : cases)
    {
        if (c.text != nullptr)
        {
            EXPECT_EQ (c.button->getButtonText(), c.text);
        }
        c.button->triggerClick();
        // The sends finish only once posted messages have run, so the capture is read after this.
        ASSERT_TRUE (testsupport::deliverPostedMessages());
        const auto sent = deckSender.drainUntilMarker();
        ASSERT_EQ (sent.size(), 1u) << c.button->getButtonText();
        EXPECT_EQ (sent[0], expectedDatagram (2, c.event, c.value)) << c.button->getButtonText();
        EXPECT_EQ (sent[0].size(), c.size);
        // 0xb9 or 0xb8 is the payload length byte: 25 for the four-letter events play and stop, 24
        // for cue, which also makes the sizes 89 and 88.
        EXPECT_EQ (sent[0][7], c.size == 89 ? 0xb9 : 0xb8);
    }
    EXPECT_EQ (control.hotCueButtons[7].getButtonText(), "Hot Cue 8");
}

TEST_F (ControlWindowGuiTest, RepeatedClicksEachSendAndTheLineShowsTheLast)
{
    control.deckBox.setSelectedId (4, juce::sendNotificationSync);
    control.destinationBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (control.getLastSentText(), "Nothing sent yet");
    // Three clicks must give three datagrams, not one. The status line keeps only the last send,
    // Hot Cue 3 on Deck D; the time after "at " varies and is not compared.
    for (int i = 0; i < 3; ++i)
        control.playButton.triggerClick();
    control.hotCueButtons[2].triggerClick();
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    const auto sent = deckSender.drainUntilMarker();
    ASSERT_EQ (sent.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (sent[i], expectedDatagram (4, "play", 1));
    EXPECT_EQ (sent[3], expectedDatagram (4, "cue", 3));
    EXPECT_TRUE (control.getLastSentText().startsWith ("Sent: Hot Cue 3 for Deck D to 127.0.0.1 at ")) << control.getLastSentText();
}

// Without a deck a command would reach the deck sender as deck 0, and without a destination it goes
// nowhere: the buttons are off until both are chosen, and the line says what is missing.
TEST_F (ControlWindowGuiTest, WithoutADeckOrADestinationTheButtonsAreOffAndNothingIsSent)
{
    struct Case
    {
        int deck, destination;
        const char* line;
    };
    for (const auto& c : { Case { 0, 0, "Choose a deck and a destination to send commands" },
                           Case { 0, 2, "Choose a deck to send commands" },
                           Case { 1, 0, "Choose a destination to send commands" }, Case { 1, 2, "Nothing sent yet" } })
    {
        // A fresh component for each case, so no earlier selection carries over; selecting id 0
        // leaves a box with nothing chosen.
        ControlWindowComponent window ({ "127.0.0.1", "10.0.0.9" }, true);
        window.deckBox.setSelectedId (c.deck, juce::sendNotificationSync);
        window.destinationBox.setSelectedId (c.destination, juce::sendNotificationSync);
        const bool ready = c.deck != 0 && c.destination != 0;
        for (auto* button : { &window.playButton, &window.pauseButton, &window.cueButton, &window.hotCueButtons[7] })
        {
            EXPECT_EQ (button->isEnabled(), ready) << c.line;
            button->triggerClick();
        }
        // Even when ready, this direct call with deck 0 sends nothing: the expected count is four,
        // one per button.
        window.sendControlMessage ("play", 0, 1); // no deck, from whatever calls it
        ASSERT_TRUE (testsupport::deliverPostedMessages());
        EXPECT_EQ (deckSender.drainUntilMarker().size(), ready ? 4u : 0u) << c.line;
        if (! ready)
        {
            EXPECT_EQ (window.getLastSentText(), c.line);
        }
    }
}

TEST_F (ControlWindowGuiTest, DeckListFollowsTheFourDecksSetting)
{
    // An empty destination list and false give two decks and no destination items.
    ControlWindowComponent twoDecks ({}, false);
    ASSERT_EQ (twoDecks.deckBox.getNumItems(), 2);
    EXPECT_EQ (twoDecks.deckBox.getItemText (1), "Deck B");
    EXPECT_EQ (twoDecks.destinationBox.getNumItems(), 0);
    ASSERT_EQ (control.deckBox.getNumItems(), 4);
    EXPECT_EQ (control.deckBox.getItemText (3), "Deck D");
    EXPECT_EQ (control.deckBox.getItemId (3), 4);
    EXPECT_EQ (control.deckBox.getTextWhenNothingSelected(), "Select Deck");
    EXPECT_EQ (control.destinationBox.getTextWhenNothingSelected(), "Select Destination");
    EXPECT_EQ (&control.playButton.getLookAndFeel(), &NoPaintLookAndFeel::getInstance());
    EXPECT_EQ (control.pauseButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffcc0000));
}

TEST_F (ControlWindowGuiTest, LayoutAtTheWindowSizeAndWhenSmall)
{
    using R = juce::Rectangle<int>;
    // At 600 by 400 the boxes fit a 20 margin and an 8 gap: (560 - 8) / 2 = 276 each, the second
    // at 304. The three buttons are 152 wide and 12 apart from x 60; the hot cues are 134 wide and
    // 8 apart, in rows at y 120 and 160.
    EXPECT_EQ (control.getBounds(), R (0, 0, 600, 400));
    EXPECT_EQ (control.deckBox.getBounds(), R (20, 20, 276, 32));
    EXPECT_EQ (control.destinationBox.getBounds(), R (304, 20, 276, 32));
    EXPECT_EQ (control.playButton.getBounds(), R (60, 60, 152, 48));
    EXPECT_EQ (control.pauseButton.getBounds(), R (224, 60, 152, 48));
    EXPECT_EQ (control.cueButton.getBounds(), R (388, 60, 152, 48));
    const int xs[] = { 20, 162, 304, 446 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (control.hotCueButtons[(size_t) i].getBounds(), R (xs[i % 4], i < 4 ? 120 : 160, 134, 32)) << i;

    // 130 x 100: W 90, H 60; row 2 only 20 high, the hot cue rows get nothing.
    control.setSize (130, 100);
    // Each box is (90 - 8) / 2 = 41 wide, and the second starts at 20 + 41 + 8 = 69.
    EXPECT_EQ (control.deckBox.getBounds(), R (20, 20, 41, 32));
    EXPECT_EQ (control.destinationBox.getBounds(), R (69, 20, 41, 32));
    // The buttons get no width and are kept inside the row, so the last two both sit at x 70.
    EXPECT_EQ (control.playButton.getBounds(), R (60, 60, 0, 20));
    EXPECT_EQ (control.pauseButton.getBounds(), R (70, 60, 0, 20));
    EXPECT_EQ (control.cueButton.getBounds(), R (70, 60, 0, 20));
    EXPECT_EQ (control.hotCueButtons[0].getBounds().getHeight(), 0);

    control.setSize (10, 10); // nothing left: no negative sizes
    for (auto* c : control.getChildren())
        EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0);
}

TEST_F (ControlWindowGuiTest, TheWindowShowsItsContentAndItsCloseButtonCallsOnClose)
{
    // A wrapper window with all title bar buttons, one destination and two decks; it is already
    // visible when returned.
    auto window = createControlWindow (juce::DocumentWindow::allButtons, { "127.0.0.1" }, false);
    EXPECT_EQ (window->getName(), "Control Window");
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getContentComponent(), window->content.get());
    EXPECT_EQ (window->content->getWidth(), 600);
    EXPECT_EQ (window->content->deckBox.getNumItems(), 2);
    int closes = 0;
    window->onClose = [&] { ++closes; };
    window->closeButtonPressed();
    EXPECT_EQ (closes, 1);
}
} // namespace
