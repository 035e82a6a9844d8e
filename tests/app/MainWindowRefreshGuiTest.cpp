// The main window's display refresh and source choosers, fed by deck datagrams sent over 127.0.0.1
// from addresses of a fake deck sender.
#include "app/MainComponent.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"
#include "tools/deck-sim/DeckSimMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int deckPort = 3650; // the default deck input
constexpr juce::uint32 red = 0xffff0000;

class MainWindowRefreshTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceInit.reset(); }

    void SetUp() override { testsupport::clearTemporaryHome(); }

    static void assign (std::initializer_list<std::pair<int, const char*>> entries)
    {
        DeckAssignments assignments;
        for (const auto& [key, address] : entries)
            assignments.assign (key, address);
        ASSERT_TRUE (assignments.save (DeckAssignments::getDefaultFile()));
    }

    static juce::var readAssignments() { return juce::JSON::parse (DeckAssignments::getDefaultFile()); }

    void start() { main = std::make_unique<MainComponent> ([] {}); }

    /** Sends from the address and waits until the receiver has recorded it as a sender. */
    void sendFrom (const juce::String& address, const decksim::Datagram& datagram)
    {
        juce::DatagramSocket sender;
        ASSERT_TRUE (sender.bindToPort (0, address));
        ASSERT_EQ (sender.write ("127.0.0.1", deckPort, datagram.data(), (int) datagram.size()), (int) datagram.size());
        ASSERT_TRUE (testsupport::waitUntil ([&] { return main->getKnownSources().count (address) > 0; }));
    }

    /** Refresh ticks, run here without the message loop, until the condition holds. */
    bool tickUntil (const std::function<bool()>& condition)
    {
        return testsupport::waitUntil ([&] {
            main->timerCallback();
            return condition();
        });
    }

    juce::ComboBox& chooser (const juce::String& textWhenEmpty)
    {
        for (auto* child : main->getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->getTextWhenNothingSelected() == textWhenEmpty)
                return *box;
        ADD_FAILURE() << "no chooser " << textWhenEmpty;
        static juce::ComboBox none;
        return none;
    }

    static std::vector<juce::String> itemsOf (const juce::ComboBox& box)
    {
        std::vector<juce::String> items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.push_back (box.getItemText (i));
        return items;
    }

    static decksim::Datagram deckAt (double position)
    {
        decksim::Deck deck;
        deck.deck = 1;
        deck.position = position;
        return decksim::deckStateMessage (deck);
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    std::unique_ptr<MainComponent> main;
};

/** Counts the hellos that reach the deck senders' port. */
class HelloListener
{
public:
    HelloListener() { EXPECT_TRUE (socket.bindToPort (7000)); }

    /** The hello datagrams that have arrived since the last call: waits for up to the expected
        number, then takes whatever else is already there. */
    int take (int expected)
    {
        int count = 0;
        uint8_t byte[16];
        while (socket.waitUntilReady (true, count < expected ? 10000 : 0) == 1)
        {
            EXPECT_EQ (socket.read (byte, sizeof (byte), false), 1);
            EXPECT_EQ (byte[0], 0x09);
            ++count;
        }
        return count;
    }

private:
    juce::DatagramSocket socket { true };
};
} // namespace

TEST_F (MainWindowRefreshTest, EachTickShowsTheStatusTimecodeNextCueWithItsFlashAndTheEventLog)
{
    assign ({ { DeckAssignments::controlKey, "127.0.0.2" }, { 1, "127.0.0.2" } });
    {
        CueStore cues; // saved to last_cues.csv as it goes, loaded by the program
        cues.addCue ("Drop", 3724.0f, "Song", {});
    }
    start();
    const auto labels = main->getRefreshedLabels();

    main->timerCallback();
    EXPECT_EQ (labels.status.getText(), "Disconnected");
    EXPECT_EQ (labels.timecode.getText(), "00:00:00:00");
    EXPECT_EQ (labels.nextCue.getText(), "Next Cue 0 : ");
    EXPECT_EQ (labels.nextCue.findColour (juce::Label::textColourId).getARGB(), red);
    EXPECT_EQ (labels.eventLog.getText(), "");

    decksim::Mixer mixer;
    mixer.appState = "Production";
    sendFrom ("127.0.0.2", decksim::mixerMessage (mixer));
    decksim::Track track;
    track.title = "Song";
    sendFrom ("127.0.0.2", decksim::trackInfoMessage (track));
    main->setTimecodeDeck (1);
    sendFrom ("127.0.0.2", deckAt (3719.0));
    sendFrom ("127.0.0.2", decksim::deckEventMessage ("Play", 1));
    sendFrom ("127.0.0.2", decksim::deckEventMessage ("Cue", 2));

    ASSERT_TRUE (tickUntil ([&] { return labels.eventLog.getText() == "Play: 1\nCue: 2\n"; }));
    // The datagrams may have landed while that tick ran, after it had shown the status and the
    // timecode: one more tick shows everything that came before the events.
    main->timerCallback();
    EXPECT_EQ (labels.status.getText(), "Production");
    EXPECT_EQ (labels.timecode.getText(), "01:01:59:00");
    EXPECT_EQ (labels.nextCue.getText(), "Next Cue 6 : Drop");
    EXPECT_EQ (labels.nextCue.findColour (juce::Label::textColourId).getARGB(), red);

    // Half a second before the cue: one step away, and the tick that first sees it starts the flash.
    sendFrom ("127.0.0.2", deckAt (3723.5));
    juce::uint32 colour = 0;
    ASSERT_TRUE (tickUntil ([&] {
        colour = labels.nextCue.findColour (juce::Label::textColourId).getARGB();
        return labels.nextCue.getText() == "Next Cue 1 : Drop";
    }));
    EXPECT_EQ (labels.timecode.getText(), "01:02:03:12");

    std::vector<juce::uint32> colours { colour };
    for (int i = 0; i < 6; ++i)
    {
        main->timerCallback();
        colours.push_back (labels.nextCue.findColour (juce::Label::textColourId).getARGB());
    }
    const std::vector<juce::uint32> flash { 0xffffffff, 0xccffffff, 0x99ffffff, 0x66ffffff,
                                            0x33ffffff, 0x00ffffff, 0xffffffff };
    EXPECT_EQ (colours, flash);
}

TEST_F (MainWindowRefreshTest, AHiddenNextCueLineIsStillWritten)
{
    Settings settings;
    settings.setDefaults();
    settings.hideCues = true;
    ASSERT_TRUE (settings.save (Settings::getDefaultFile(), {}));
    start();

    main->timerCallback();
    const auto labels = main->getRefreshedLabels();
    EXPECT_FALSE (labels.nextCue.isVisible());
    EXPECT_EQ (labels.nextCue.getParentComponent(), nullptr);
    EXPECT_EQ (labels.nextCue.getText(), "Next Cue 0 : ");
}

TEST_F (MainWindowRefreshTest, ASecondSenderRebuildsEveryChooserKeepingSelectionsAndNothingIsSaved)
{
    assign ({ { DeckAssignments::controlKey, "127.0.0.3" }, { 2, "127.0.0.3" } });
    start();
    sendFrom ("127.0.0.3", { 9 });
    sendFrom ("127.0.0.2", { 9 }); // sorts first

    DeckAssignments::getDefaultFile().deleteFile();
    main->timerCallback();
    const std::vector<juce::String> ascending { "127.0.0.2", "127.0.0.3" };
    for (const char* name : { "Deck A Source", "Deck B Source", "Deck C Source", "Deck D Source", "Control Source" })
        EXPECT_EQ (itemsOf (chooser (name)), ascending) << name;
    EXPECT_EQ (chooser ("Deck B Source").getText(), "127.0.0.3");
    EXPECT_EQ (chooser ("Control Source").getText(), "127.0.0.3");
    EXPECT_EQ (chooser ("Deck A Source").getSelectedId(), 0);

    // The operator chose nothing: the assignments stay as they were and the file is not written.
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_FALSE (DeckAssignments::getDefaultFile().exists());
    EXPECT_EQ (main->getDeckAssignment (2), std::optional<juce::String> ("127.0.0.3"));
    EXPECT_EQ (main->getDeckAssignment (DeckAssignments::controlKey), std::optional<juce::String> ("127.0.0.3"));
    EXPECT_EQ (main->getDeckAssignment (1), std::nullopt);
}

TEST_F (MainWindowRefreshTest, ADeckSourceChoiceSendsOneHelloAndSavesAControlSourceChoiceOnlySaves)
{
    HelloListener hellos;
    start();
    sendFrom ("127.0.0.2", { 9 });
    EXPECT_EQ (hellos.take (4), 4); // the receiver's own, before it handles its first datagram
    sendFrom ("127.0.0.3", { 9 });
    main->timerCallback(); // the choosers get both senders (their handlers wait in the message loop)

    // A hello asked for before two more datagrams went out has been sent by the time the second
    // is handled: each loop turn serves the request before it reads.
    auto hellosAfterTwoTurns = [&] (const char* first, const char* second, int expected) {
        sendFrom (first, { 9 });
        sendFrom (second, { 9 });
        return hellos.take (expected);
    };

    chooser ("Control Source").setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (readAssignments()["control"], juce::var ("127.0.0.3"));
    EXPECT_EQ (hellosAfterTwoTurns ("127.0.0.4", "127.0.0.5", 0), 0);

    chooser ("Deck A Source").setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (readAssignments()["deck1"], juce::var ("127.0.0.2"));
    EXPECT_EQ (readAssignments()["control"], juce::var ("127.0.0.3"));
    EXPECT_EQ (hellosAfterTwoTurns ("127.0.0.6", "127.0.0.7", 4), 4); // one hello is four datagrams
    EXPECT_EQ (main->getDeckAssignment (1), std::optional<juce::String> ("127.0.0.2"));
}

TEST_F (MainWindowRefreshTest, RecordCueAddsTheTimecodeDecksPositionUnderTheCurrentTimecode)
{
    assign ({ { 1, "127.0.0.2" } });
    start();
    decksim::Track track;
    track.title = "Song";
    sendFrom ("127.0.0.2", decksim::trackInfoMessage (track));

    main->recordCue(); // no timecode deck: nothing
    main->setTimecodeDeck (1);
    sendFrom ("127.0.0.2", deckAt (12.5));
    const auto labels = main->getRefreshedLabels();
    ASSERT_TRUE (tickUntil ([&] { return labels.timecode.getText() == "00:00:12:12"; }));
    main->recordCue();
    main->recordCue(); // the same label and track again: nothing more

    main->autosave();
    main->waitForAutosave();
    const CueStore saved;
    const auto cues = saved.getAllCues();
    ASSERT_EQ (cues.size(), 1u);
    EXPECT_EQ (cues[0].label, "00:00:12:12");
    EXPECT_EQ (cues[0].position, 12.5f);
    EXPECT_EQ (cues[0].track, "Song");
    EXPECT_EQ (cues[0].exec, "");
}

TEST_F (MainWindowRefreshTest, DeckSelectionArrivesOneAboveTheOscPortAndFollowsASave)
{
    start();
    juce::OSCSender osc;
    ASSERT_TRUE (osc.connect ("127.0.0.1", 9001));
    ASSERT_TRUE (osc.send ("/deck/select", 2));
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return main->getTimecodeDeck() == 2; }, std::chrono::seconds (10)));

    auto edited = main->getSettings();
    edited.oscPort = 9100;
    main->saveSettings (edited);
    ASSERT_TRUE (osc.connect ("127.0.0.1", 9101));
    ASSERT_TRUE (osc.send ("/deck/select", 3));
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return main->getTimecodeDeck() == 3; }, std::chrono::seconds (10)));
}
