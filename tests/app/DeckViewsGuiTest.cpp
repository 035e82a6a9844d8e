// The four deck views in the main window: built, shown and laid out with the deck count, fed by the
// refresh from deck-sim playing two decks, and "Live" choosing the timecode deck end to end; the
// monitor window opened from the main window, fed by the same refresh.
#include "app/MainComponent.h"
#include "support/ChildProgram.h"
#include "support/FakeCsvChooser.h"
#include "support/OscCapture.h"
#include "support/TableCells.h"
#include "support/TestSupport.h"
#include "timecode/ArtTimeCodePacket.h"
#include "ui/NoPaintLookAndFeel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{
constexpr int deckPort = 3650;

struct DeckViewsGuiTest : ::testing::Test
{
    static void SetUpTestSuite() { juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceInit.reset(); }

    /** A first run's files: deck input on 127.0.0.1, mixer and decks 1 and 2 fed from 127.0.0.1,
        Art-Net timecode to 127.0.0.1, every other output off. */
    static void writeProgramFiles (bool fourDecks, bool scripting = false)
    {
        testsupport::clearTemporaryHome();
        Settings settings;
        settings.setDefaults();
        settings.fps = 25.0;
        settings.fourDecks = fourDecks;
        settings.ipAddress = "127.0.0.1";
        settings.listenMulticast = false;
        settings.port = (uint16_t) deckPort;
        settings.artnetIP = "127.0.0.1";
        settings.sendArtNetTC = true;
        settings.sendMIDITC = false;
        settings.sendOSC = false;
        settings.sendTCNet = false;
        settings.ndiEnabled = false;
        settings.abletonlinkEnabled = false;
        settings.scriptingEnabled = scripting;
        ASSERT_TRUE (settings.save (Settings::getDefaultFile(), {}));

        DeckAssignments assignments;
        assignments.assign (DeckAssignments::controlKey, "127.0.0.1");
        assignments.assign (1, "127.0.0.1");
        assignments.assign (2, "127.0.0.1");
        assignments.assign (3, "127.0.0.1");
        assignments.assign (4, "127.0.0.1");
        ASSERT_TRUE (assignments.save (DeckAssignments::getDefaultFile()));
    }

    void TearDown() override
    {
        if (main != nullptr)
            main->removeFromDesktop();
        main.reset();
    }

    /** deck-sim playing one deck from 127.0.0.1, with its waveform file. */
    static std::unique_ptr<testsupport::ChildProgram> play (int deck, const std::string& title, int start,
                                                            const std::string& artist = {})
    {
        return std::make_unique<testsupport::ChildProgram> (
            testsupport::getDeckSimFile().getFullPathName().toStdString(),
            std::vector<std::string> { "--from", "127.0.0.1", "--to", "127.0.0.1", "--port", std::to_string (deckPort),
                                       "--deck", std::to_string (deck), "--title", title,
                                       "--artist", artist.empty() ? "Artist " + std::to_string (deck) : artist,
                                       "--start", std::to_string (start), "--rate", "30", "--seconds", "40", "--waveform" });
    }

    /** Cues saved as last_cues.csv before the program starts: label, position, track, script. */
    static void storeCues (std::initializer_list<Cue> cues)
    {
        CueStore store;
        for (const auto& cue : cues)
            ASSERT_TRUE (store.addCue (cue.label, cue.position, cue.track, cue.exec));
    }

    /** A main-window button as the operator clicks it, and the window of that type it opened. */
    template <typename Window>
    Window* openWindow (const juce::String& caption)
    {
        for (auto* child : main->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == caption)
                button->triggerClick();
        Window* window = nullptr;
        testsupport::pumpMessagesUntil ([&] {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (auto* w = dynamic_cast<Window*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                    window = w;
            return window != nullptr;
        }, 5s);
        return window;
    }

    /** The first column of every row a table shows. */
    template <typename List>
    static std::vector<juce::String> firstColumn (List& list)
    {
        std::vector<juce::String> texts;
        for (int row = 0; row < list.getNumRows(); ++row)
            texts.push_back (list.getRowText (row, 1));
        std::sort (texts.begin(), texts.end());
        return texts;
    }

    /** Until both views show their deck-sim track. */
    bool waitForTitles (const juce::String& a, const juce::String& b)
    {
        return testsupport::pumpMessagesUntil ([&] {
            return main->getDeckView (1)->getCurrentTitle() == a && main->getDeckView (2)->getCurrentTitle() == b;
        }, 30s);
    }

    /** The program started on these cues, with deck-sim playing "Track A" from 10 s on deck 1 and
        "Track B" from 100 s on deck 2, both shown. */
    void startPlaying (std::initializer_list<Cue> cues, bool scripting = false)
    {
        writeProgramFiles (false, scripting);
        storeCues (cues);
        main = std::make_unique<MainComponent> ([] {});
        players.push_back (play (1, "Track A", 10));
        players.push_back (play (2, "Track B", 100));
        ASSERT_TRUE (waitForTitles ("Track A", "Track B")) << players.front()->readOutput();
    }

    std::vector<std::unique_ptr<testsupport::ChildProgram>> players;

    /** The "Monitor" button as the operator clicks it: the window it opened or brought forward. */
    MonitorWindow* openMonitor()
    {
        auto& button = main->getMonitorButton();
        bool clicked = false;
        const auto opener = button.onClick;
        button.onClick = [&] { opener(); clicked = true; };
        button.triggerClick();
        testsupport::pumpMessagesUntil ([&] { return clicked; }, 5s);
        button.onClick = opener;
        // Off the shared test display: another test may be reading the screen under this
        // always-on-top window.
        if (auto* monitor = main->getMonitorWindow())
            monitor->setVisible (false);
        return main->getMonitorWindow();
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    std::unique_ptr<MainComponent> main;
};

TEST_F (DeckViewsGuiTest, FourViewsCAndDHiddenWithTwoDecksAndLaidOutAfterASaveTurnsFourOn)
{
    writeProgramFiles (false);
    main = std::make_unique<MainComponent> ([] {});

    const char* const names[] = { "Deck A", "Deck B", "Deck C", "Deck D" };
    for (int deck = 1; deck <= 4; ++deck)
    {
        auto* view = main->getDeckView (deck);
        ASSERT_NE (view, nullptr) << deck;
        EXPECT_EQ (view->getDeckNumber(), deck);
        EXPECT_EQ (view->getParts().name.getText(), names[deck - 1]);
        EXPECT_EQ (view->getParentComponent(), main.get());
        EXPECT_EQ (view->isVisible(), deck <= 2) << deck;
        EXPECT_EQ (&view->getLookAndFeel(), &NoPaintLookAndFeel::getInstance());
        EXPECT_DOUBLE_EQ (view->getFrameRate(), 25.0);
    }
    // B and D mirrored: the name on the left.
    EXPECT_EQ (main->getDeckView (2)->getParts().name.getX(), 10);
    EXPECT_EQ (main->getDeckView (1)->getParts().name.getRight(), 615);

    main->setSize (1500, 700);
    EXPECT_EQ (main->getDeckView (1)->getBounds(), juce::Rectangle<int> (0, 270, 625, 400));
    EXPECT_EQ (main->getDeckView (2)->getBounds(), juce::Rectangle<int> (875, 270, 625, 400));

    auto changed = main->getSettings();
    changed.fourDecks = true;
    changed.fps = 30.0;
    main->saveSettings (changed);

    EXPECT_EQ (main->getBounds().getHeight(), 1100);
    const juce::Rectangle<int> expected[] = { { 0, 270, 625, 400 }, { 875, 270, 625, 400 },
                                              { 0, 700, 625, 400 }, { 875, 700, 625, 400 } };
    for (int deck = 1; deck <= 4; ++deck)
    {
        EXPECT_TRUE (main->getDeckView (deck)->isVisible()) << deck;
        EXPECT_EQ (main->getDeckView (deck)->getBounds(), expected[deck - 1]) << deck;
        EXPECT_DOUBLE_EQ (main->getDeckView (deck)->getFrameRate(), 30.0) << deck;
    }

    changed.fourDecks = false;
    main->saveSettings (changed);
    EXPECT_FALSE (main->getDeckView (3)->isVisible());
    EXPECT_FALSE (main->getDeckView (4)->isVisible());
}

/** The Art-Net port a lighting desk listens on: the minutes and seconds of the timecodes sent. */
struct ArtNetDesk
{
    ArtNetDesk() { EXPECT_TRUE (socket.bindToPort (ArtTimeCodePacket::port, "127.0.0.1")); }

    /** Seconds into the hour of the newest timecode within the wait; -1 without one. */
    int latestSeconds (std::chrono::milliseconds wait)
    {
        int latest = -1;
        const auto end = std::chrono::steady_clock::now() + wait;
        uint8_t buffer[64];
        while (std::chrono::steady_clock::now() < end && socket.waitUntilReady (true, 50) >= 0)
        {
            juce::String sender;
            int port = 0;
            if (socket.waitUntilReady (true, 0) == 1
                && socket.read (buffer, (int) sizeof (buffer), false, sender, port) == ArtTimeCodePacket::size)
                latest = buffer[16] * 60 + buffer[15];
        }
        return latest;
    }

    juce::DatagramSocket socket;
};

TEST_F (DeckViewsGuiTest, WithDeckSimPlayingLiveOnDeckBMakesDeck2TheTimecodeDeck)
{
    writeProgramFiles (false);
    ArtNetDesk desk;
    main = std::make_unique<MainComponent> ([] {});
    main->addToDesktop (0);
    main->setVisible (true);

    auto deck1 = play (1, "Track A", 10);
    auto deck2 = play (2, "Track B", 100);

    auto* viewA = main->getDeckView (1);
    auto* viewB = main->getDeckView (2);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] {
        return viewA->getParts().waveform.isLoaded() && viewB->getParts().waveform.isLoaded()
               && viewA->getParts().waveform.getFrameCount() > 3;
    }, 30s)) << deck1->readOutput() << deck2->readOutput();

    EXPECT_EQ (viewA->getParts().title.getText(), "Track A");
    EXPECT_EQ (viewB->getParts().title.getText(), "Track B");
    EXPECT_EQ (viewB->getParts().artist.getText(), "Artist 2");
    EXPECT_TRUE (viewB->getParts().in.getText().startsWith ("In:  00:01:4")) << viewB->getParts().in.getText();
    EXPECT_TRUE (viewA->getParts().in.getText().startsWith ("In:  00:00:1")) << viewA->getParts().in.getText();
    EXPECT_FALSE (viewA->getParts().bpm.getText().isEmpty());

    main->toggleLive(); // Art-Net timecode goes out only while live
    viewB->getParts().live.triggerClick();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return main->getTimecodeDeck() == 2; }, 10s));
    EXPECT_TRUE (viewB->isLiveDeck());
    EXPECT_FALSE (viewA->isLiveDeck());
    EXPECT_EQ (viewB->getParts().live.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffbe8214));
    EXPECT_EQ (viewA->getParts().live.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff148214));

    // The lighting desk follows deck 2 (past 100 s), not deck 1 (near 10 s).
    int seconds = -1;
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return (seconds = desk.latestSeconds (200ms)) >= 100; }, 10s))
        << seconds;

    // What the operator sees of deck A: its title text drawn over the view's background, and the
    // waveform drawn in its area (read from the screen: the waveform is OpenGL).
    const auto snapshot = viewA->createComponentSnapshot (viewA->getParts().title.getBounds());
    int textPixels = 0;
    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
            textPixels += snapshot.getPixelAt (x, y) != juce::Colour (0xff3c3c3c) ? 1 : 0;
    EXPECT_GT (textPixels, 20);

    const auto shot = testsupport::getTemporaryHome().getChildFile ("screen.png");
    testsupport::ChildProgram import ("/usr/bin/import", { "-window", "root", shot.getFullPathName().toStdString() });
    ASSERT_EQ (import.waitForExit (20s), 0) << import.readOutput();
    const auto screen = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (screen.isValid());
    const auto area = viewA->getParts().waveform.getScreenBounds();
    int coloured = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = screen.getPixelAt (x, y);
            coloured += (p.getGreen() > 100 && p.getRed() < p.getGreen()) ? 1 : 0;
        }
    EXPECT_GT (coloured, area.getWidth() * area.getHeight() / 10) << "of " << area.getWidth() * area.getHeight();
}
TEST_F (DeckViewsGuiTest, MonitorOpensFilledAndChoosesTheTimecodeDeckWithTheMainWindowFollowing)
{
    writeProgramFiles (false);
    main = std::make_unique<MainComponent> ([] {});
    main->setTimecodeDeck (1);

    auto* monitor = openMonitor();
    ASSERT_NE (monitor, nullptr);
    auto& content = monitor->getContent();
    EXPECT_FALSE (content.hasFourDecks());
    EXPECT_TRUE (content.getMinideck (1)->isLiveDeck()); // filled before it is first shown
    EXPECT_DOUBLE_EQ (content.getMinideck (2)->getFrameRate(), 25.0);

    content.getMinideck (2)->getParts().live.triggerClick();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return main->getTimecodeDeck() == 2; }, 5s));
    EXPECT_TRUE (content.getMinideck (2)->isLiveDeck());
    EXPECT_FALSE (content.getMinideck (1)->isLiveDeck());
    EXPECT_TRUE (main->getDeckView (2)->isLiveDeck());
    EXPECT_FALSE (main->getDeckView (1)->isLiveDeck());

    // A second click brings the open one forward; a save reaches its frame rate; four decks turned on
    // later show no new rows and feed nothing past them.
    EXPECT_EQ (openMonitor(), monitor);
    auto changed = main->getSettings();
    changed.fps = 30.0;
    changed.fourDecks = true;
    main->saveSettings (changed);
    EXPECT_DOUBLE_EQ (content.getMinideck (1)->getFrameRate(), 30.0);
    main->timerCallback();
    EXPECT_EQ (content.getMinideck (3), nullptr);

    monitor->closeButtonPressed();
    EXPECT_EQ (main->getMonitorWindow(), nullptr);
    main->setTimecodeDeck (1); // nothing left to mark
    main->timerCallback();
}

TEST_F (DeckViewsGuiTest, WithFourDecksPlayingTheMonitorShowsEachTitleAndTime)
{
    writeProgramFiles (true);
    main = std::make_unique<MainComponent> ([] {});
    auto* monitor = openMonitor();
    ASSERT_NE (monitor, nullptr);
    auto& content = monitor->getContent();
    ASSERT_TRUE (content.hasFourDecks());

    std::vector<std::unique_ptr<testsupport::ChildProgram>> decks;
    for (int deck = 1; deck <= 4; ++deck)
        decks.push_back (play (deck, "Track " + std::to_string (deck), deck * 100));

    const auto allShown = [&]
    {
        for (int deck = 1; deck <= 4; ++deck)
            if (content.getMinideck (deck)->getParts().title.getText() != "Track " + juce::String (deck)
                || ! content.getWaveform (deck).isLoaded())
                return false;
        return true;
    };
    ASSERT_TRUE (testsupport::pumpMessagesUntil (allShown, 30s)) << decks[0]->readOutput();

    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] {
        return content.getMinideck (4)->getParts().in.getText().startsWith ("In:  00:06:4");
    }, 10s)) << content.getMinideck (4)->getParts().in.getText();
    for (int deck = 1; deck <= 4; ++deck)
    {
        auto parts = content.getMinideck (deck)->getParts();
        EXPECT_EQ (parts.artist.getText(), "Artist " + juce::String (deck));
        EXPECT_GE (content.getMinideck (deck)->getPosition(), deck * 100.0) << deck;
    }
}
} // namespace

namespace
{
using Labels = std::vector<juce::String>;

TEST_F (DeckViewsGuiTest, EveryOpenViewShowsWhatTheStoresHoldAfterEachKindOfChange)
{
    startPlaying ({ { "", 100.0f, "Track A", "Intro" }, { "", 200.0f, "Track B", "Outro" } });
    if (HasFatalFailure())
        return;
    auto& viewA = *main->getDeckView (1);
    auto& listA = viewA.getParts().cueList;
    auto& listB = main->getDeckView (2)->getParts().cueList;
    EXPECT_EQ (firstColumn (listA), Labels { "Intro" });

    // "To Setlist" adds the row to an open setlist window at once.
    auto* setlist = openWindow<SetlistWindow> ("Setlist");
    ASSERT_NE (setlist, nullptr);
    setlist->setVisible (false); // off the shared test display
    EXPECT_EQ (setlist->getSetlist().getNumRows(), 0);
    viewA.getParts().toSetlist.onClick();
    EXPECT_EQ (firstColumn (setlist->getSetlist()), Labels { "Track A" });

    // "Record Cue" in a deck view and the main window's own: that deck's list and the window at once.
    auto* cuelist = openWindow<CuelistWindow> ("Cuelist");
    ASSERT_NE (cuelist, nullptr);
    cuelist->setVisible (false);
    auto& window = cuelist->getCueList();
    EXPECT_EQ (window.getNumRows(), 2);
    viewA.getParts().recordCue.onClick();
    EXPECT_EQ (listA.getNumRows(), 2);
    EXPECT_EQ (window.getNumRows(), 3);
    main->setTimecodeDeck (1);
    main->recordCue();
    EXPECT_EQ (listA.getNumRows(), 3);
    EXPECT_EQ (window.getNumRows(), 4);
    EXPECT_EQ (listB.getNumRows(), 1);

    auto rowOf = [] (CueListComponent& list, const juce::String& label)
    {
        for (int row = 0; row < list.getNumRows(); ++row)
            if (list.getRowText (row, 1) == label)
                return row;
        return -1;
    };
    // Checked without running the message loop: no refresh tick comes in between.
    auto shows = [] (CueListComponent& list, const juce::String& label, bool shown)
    {
        const auto labels = firstColumn (list);
        return (std::find (labels.begin(), labels.end(), label) != labels.end()) == shown;
    };

    // Edits in the cue list window reach the deck views at once: a rename, a track change, a delete,
    // an import.
    testsupport::typeIntoCell (window.getTable(), rowOf (window, "Intro"), 1, "Start");
    EXPECT_TRUE (shows (listA, "Start", true));
    EXPECT_TRUE (shows (listA, "Intro", false));
    testsupport::typeIntoCell (window.getTable(), rowOf (window, "Outro"), 2, "Track A");
    EXPECT_TRUE (shows (listA, "Outro", true));
    EXPECT_TRUE (shows (listB, "Outro", false));
    window.getTable().selectRow (rowOf (window, "Start"));
    window.deleteRow();
    EXPECT_TRUE (shows (listA, "Start", false));
    auto& chooser = testsupport::FakeCsvChooser::installIn (window);
    chooser.answer = testsupport::getTemporaryHome().getChildFile ("show.csv");
    chooser.answer.replaceWithText ("Imported,Track B,50\n", false, false, "\n");
    window.importCues();
    EXPECT_TRUE (shows (listB, "Imported", true));

    // And the reverse: an edit in a deck view shows in the window at once.
    testsupport::typeIntoCell (listA.getTable(), rowOf (listA, "Outro"), 1, "Ending");
    EXPECT_NE (rowOf (window, "Ending"), -1);
    EXPECT_EQ (rowOf (window, "Outro"), -1);
    EXPECT_EQ (rowOf (listB, "Ending"), -1);
}

TEST_F (DeckViewsGuiTest, AnEditInProgressSurvivesTitleRefreshesWaveformArrivalsAndOtherEdits)
{
    startPlaying ({ { "", 100.0f, "Track A", "Intro" }, { "", 200.0f, "Track B", "Outro" } });
    if (HasFatalFailure())
        return;
    auto& viewA = *main->getDeckView (1);
    auto& listA = viewA.getParts().cueList;

    // The operator opens Intro's label in deck A and types.
    auto* cell = dynamic_cast<TableCellLabel*> (listA.getTable().getCellComponent (1, 0));
    ASSERT_NE (cell, nullptr);
    ASSERT_EQ (cell->getText(), "Intro");
    cell->showEditor();
    ASSERT_NE (cell->getCurrentTextEditor(), nullptr);
    cell->getCurrentTextEditor()->setText ("Typed", false);
    auto stillTyping = [&] { return cell->isBeingEdited() && cell->getCurrentTextEditor()->getText() == "Typed"; };

    // Deck B gets a new track with its waveform file (the old sender stops: two on one deck would take
    // turns with their titles every second).
    players[1].reset();
    auto newTrack = play (2, "Track C", 50);
    ASSERT_TRUE (waitForTitles ("Track A", "Track C"));
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return main->getDeckView (2)->getParts().waveform.isLoaded(); }, 30s));
    EXPECT_TRUE (stillTyping());

    // Deck A's own track info again, the same title with another artist, and its waveform file again.
    players[0].reset();
    auto sameTrack = play (1, "Track A", 10, "Another Artist");
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return viewA.getParts().artist.getText() == "Another Artist"; }, 30s));
    testsupport::pumpMessages (500ms);
    EXPECT_TRUE (stillTyping());

    // A cue recorded before Intro moves it down a row, and the list refreshes under the open cell.
    main->setTimecodeDeck (1);
    main->recordCue();
    ASSERT_EQ (listA.getNumRows(), 2);
    ASSERT_NE (listA.getRowText (0, 1), "Intro");
    EXPECT_TRUE (stillTyping());

    // The edit goes to the cue it was opened on, and the cells then show the store.
    cell->hideEditor (false);
    EXPECT_EQ (listA.getRowText (1, 1), "Typed");
    EXPECT_NE (listA.getRowText (0, 1), "Typed");
    EXPECT_EQ (cell->getText(), listA.getRowText (0, 1));
}

TEST_F (DeckViewsGuiTest, ACommittedCueEditReachesTheNextCueLineAndTheTriggersAtOnce)
{
    testsupport::OscCapture showController;
    ASSERT_GT (showController.getPort(), 0);
    startPlaying ({ { "", 100.0f, "Track A", "First" } }, true);
    if (HasFatalFailure())
        return;
    auto& viewA = *main->getDeckView (1);
    auto& listA = viewA.getParts().cueList;
    const auto& nextCue = main->getRefreshedLabels().nextCue;

    main->setTimecodeDeck (1);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return nextCue.getText().endsWith (" : First"); }, 10s)) << nextCue.getText();

    // The script editor is open on the cue before it is renamed and moved.
    auto* cuelist = openWindow<CuelistWindow> ("Cuelist");
    ASSERT_NE (cuelist, nullptr);
    cuelist->setVisible (false);
    cuelist->openScriptEditor ("First", "", "Track A");
    ASSERT_NE (cuelist->getScriptEditor(), nullptr);
    cuelist->getScriptEditor()->setVisible (false);

    // Renamed in the deck view: the next-cue line follows without a reload.
    testsupport::typeIntoCell (listA.getTable(), 0, 1, "Renamed");
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return nextCue.getText().endsWith (" : Renamed"); }, 5s)) << nextCue.getText();

    // Moved to a few seconds ahead of the deck (from 90 s ahead): the countdown follows.
    const auto in = viewA.getParts().in.getText().fromFirstOccurrenceOf ("In:", false, false).trim();
    juce::StringArray fields;
    fields.addTokens (in, ":", {});
    ASSERT_EQ (fields.size(), 4) << in;
    const double now = fields[0].getIntValue() * 3600.0 + fields[1].getIntValue() * 60.0 + fields[2].getIntValue();
    testsupport::typeIntoCell (listA.getTable(), 0, 3, juce::String (now + 8.0));
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] {
        const auto countdown = nextCue.getText().fromFirstOccurrenceOf ("Next Cue ", false, false).getIntValue();
        return countdown > 0 && countdown <= 10 && nextCue.getText().endsWith (" : Renamed");
    }, 5s)) << nextCue.getText();

    // A script written in the editor (which followed the rename) runs when the deck passes the cue,
    // with the window still open.
    cuelist->getScriptEditor()->getEditor().getDocument().replaceAllContent (
        "sendOSCDest(\"127.0.0.1\", " + juce::String (showController.getPort()) + ", \"/fired\", 1)");

    std::vector<testsupport::OscCapture::Received> fired;
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! (fired = showController.waitUntil ([] (const auto& m) { return ! m.empty(); }, 10ms)).empty(); }, 15s));
    ASSERT_EQ (fired.size(), 1u);
    EXPECT_EQ (fired.front().address, "/fired");
}
} // namespace
