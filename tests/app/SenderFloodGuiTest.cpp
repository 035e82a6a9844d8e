// A flood of deck senders, each address sending once, over 127.0.0.1 into the whole program while the
// assigned sender plays a deck: what the operator sees and what is written to the data folder.
#include "app/MainComponent.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"
#include "tools/deck-sim/DeckSimMessages.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <vector>

namespace
{
constexpr int deckPort = 3650;
const juce::String assigned = "127.0.0.1";

/** Counts the times deck_assignments.json is put in place in the data folder (every write moves a
    finished temporary file over it). */
class AssignmentWrites
{
public:
    AssignmentWrites()
    {
        fd = inotify_init1 (IN_NONBLOCK);
        EXPECT_GE (inotify_add_watch (fd, testsupport::getExpectedDataFolder().getFullPathName().toRawUTF8(),
                                      IN_MOVED_TO | IN_CLOSE_WRITE),
                   0);
    }
    ~AssignmentWrites() { ::close (fd); }

    int count()
    {
        alignas (inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
            for (char* at = buffer; at < buffer + n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (at);
                if (event->len > 0 && std::string (event->name) == "deck_assignments.json")
                    ++writes;
                at += sizeof (inotify_event) + event->len;
            }
        return writes;
    }

private:
    int fd = -1;
    int writes = 0;
};

juce::String floodAddress (int i)
{
    return "127." + juce::String (1 + i / 65536) + "." + juce::String ((i / 256) % 256) + "." + juce::String (i % 256);
}

void sendFrom (const juce::String& address, const decksim::Datagram& datagram)
{
    juce::DatagramSocket sender;
    ASSERT_TRUE (sender.bindToPort (0, address));
    ASSERT_EQ (sender.write ("127.0.0.1", deckPort, datagram.data(), (int) datagram.size()), (int) datagram.size());
}

decksim::Datagram deckAt (double position)
{
    decksim::Deck deck;
    deck.deck = 1;
    deck.position = position;
    return decksim::deckStateMessage (deck);
}
} // namespace

TEST (SenderFlood, FortyThousandSendersLeaveTheChoicesTheFileAndThePlayingDeckAlone)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    testsupport::clearTemporaryHome();
    DeckAssignments stored;
    stored.assign (DeckAssignments::controlKey, assigned);
    stored.assign (1, assigned);
    ASSERT_TRUE (stored.save (DeckAssignments::getDefaultFile()));

    auto main = std::make_unique<MainComponent> ([] {});
    main->setTimecodeDeck (1);
    const auto labels = main->getRefreshedLabels();
    AssignmentWrites writes;

    // In rounds small enough for the receive buffer, each closed by a deck state of the assigned sender
    // that the display must show before the next round: the deck plays on through the whole flood.
    constexpr int senders = 40000, perRound = 250;
    const size_t bound = KnownSenders::maxRecent + 1;
    for (int round = 0; round * perRound < senders; ++round)
    {
        for (int i = round * perRound; i < (round + 1) * perRound; ++i)
            sendFrom (floodAddress (i), { 9 });
        const double position = 10.0 + round; // a new second each round: a new timecode text
        sendFrom (assigned, deckAt (position));
        const auto expected = juce::String::formatted ("00:%02d:%02d:00", (int) position / 60, (int) position % 60);
        ASSERT_TRUE (testsupport::waitUntil ([&] {
            main->timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            return labels.timecode.getText() == expected;
        })) << "round " << round << " shows " << labels.timecode.getText();
        ASSERT_LE (main->getKnownSources().size(), bound) << "round " << round;
    }

    const auto known = main->getKnownSources();
    EXPECT_EQ (known.size(), bound);
    EXPECT_EQ (known.count (assigned), 1u);
    EXPECT_EQ (known.count (floodAddress (senders - 1)), 1u);
    EXPECT_EQ (known.count (floodAddress (0)), 0u);

    main->timerCallback();
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_EQ (writes.count(), 0);
    EXPECT_EQ (main->getDeckAssignment (1), std::optional<juce::String> (assigned));
    EXPECT_EQ (main->getDeckAssignment (DeckAssignments::controlKey), std::optional<juce::String> (assigned));

    // Every chooser lists the bounded list and still shows the operator's choice.
    juce::ComboBox* deckB = nullptr;
    for (auto* child : main->getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
        {
            EXPECT_EQ ((size_t) box->getNumItems(), bound);
            if (box->getTextWhenNothingSelected() == "Deck A Source" || box->getTextWhenNothingSelected() == "Control Source")
            {
                EXPECT_EQ (box->getText(), assigned);
            }
            if (box->getTextWhenNothingSelected() == "Deck B Source")
                deckB = box;
        }

    // The operator's own choice is written, once.
    ASSERT_NE (deckB, nullptr);
    deckB->setSelectedItemIndex (deckB->getNumItems() - 1, juce::sendNotificationSync);
    EXPECT_EQ (writes.count(), 1);
    EXPECT_EQ (main->getDeckAssignment (2), std::optional<juce::String> (deckB->getText()));
}
