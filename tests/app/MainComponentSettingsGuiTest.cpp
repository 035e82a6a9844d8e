/*
 * Checks how Settings loaded at start and passed to saveSettings shape MainComponent: its size,
 * deck shift, Art-Net broadcast address, deck assignments and Link session. Each test writes the
 * files it needs into a temporary home before start builds the component, which reads them in its
 * constructor. readSettingsJson parses the settings file as written, so tests can compare it with
 * what the program applies. One JUCE GUI initialiser is shared by the whole suite.
 */
#include "app/MainComponent.h"
#include "support/TestSupport.h"

#include "support/WaitUntil.h"

#include <ableton/Link.hpp>
#include <gtest/gtest.h>

namespace
{
class MainComponentSettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceInit.reset(); }

    // settingsFile is looked up only after the home is cleared, so it names the file inside this
    // test's home.
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        settingsFile = Settings::getDefaultFile();
    }

    std::unique_ptr<MainComponent> start() { return std::make_unique<MainComponent> ([] {}); }

    juce::var readSettingsJson() const { return juce::JSON::parse (settingsFile.loadFileAsString()); }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    juce::File settingsFile;
};
} // namespace

TEST_F (MainComponentSettingsTest, AFirstStartOrAnUnusableFileWritesAndAppliesTheDefaults)
{
    // nullptr means no file at all. The others are valid JSON that is not an object, and JSON that
    // does not parse. Each must leave a file holding the default object.
    for (const char* text : { (const char*) nullptr, "[1, 2]", "\"text\"", "{broken" })
    {
        settingsFile.deleteFile();
        if (text != nullptr)
        {
            ASSERT_TRUE (settingsFile.replaceWithText (text));
        }

        const auto main = start();
        const auto json = readSettingsJson();
        ASSERT_TRUE (json.getDynamicObject() != nullptr) << (text != nullptr ? text : "no file");
        EXPECT_EQ ((double) json["fps"], 25.0);
        EXPECT_EQ ((int) json["port"], 3650);
        EXPECT_EQ (json["ipAddress"].toString(), "127.0.0.1");
        EXPECT_EQ (main->getSettings().oscPort.load(), 9000);
        EXPECT_EQ (main->getArtnetBroadcastAddress(), "127.0.0.1");
        EXPECT_EQ (main->getDeckShiftOffset(), 0);
        EXPECT_EQ (main->getWidth(), 1500);
        EXPECT_EQ (main->getHeight(), 700);
    }
}

TEST_F (MainComponentSettingsTest, SavedSettingsShapeTheStartAndEverySave)
{
    // Only some keys are given; every other setting takes its default.
    ASSERT_TRUE (settingsFile.replaceWithText (
        R"({"fps": 30, "artnetIP": "192.168.1.20", "fourDecks": true, "deckShift": true, "hideCues": true})"));

    const auto main = start();
    EXPECT_EQ (main->getSettings().fps.load(), 30.0);
    // Four decks make the window 1100 high and two decks 900. With deckShift on, the offset equals
    // the deck count: 4 here, 2 after the save.
    EXPECT_EQ (main->getHeight(), 1100);
    EXPECT_EQ (main->getDeckShiftOffset(), 4);
    EXPECT_EQ (main->getArtnetBroadcastAddress(), "192.168.1.255");

    auto edited = main->getSettings();
    edited.fourDecks = false;
    edited.artnetIP = "10.1.2.3";
    main->saveSettings (edited);
    EXPECT_EQ (main->getHeight(), 900);
    EXPECT_EQ (main->getDeckShiftOffset(), 2);
    EXPECT_EQ (main->getArtnetBroadcastAddress(), "10.1.2.255");
    EXPECT_FALSE ((bool) readSettingsJson()["fourDecks"]);

    // Saving with fourDecks unchanged does not resize.
    main->setSize (1500, 777);
    // The height of 777 set by hand survives because fourDecks is the same as before.
    main->saveSettings (main->getSettings());
    EXPECT_EQ (main->getHeight(), 777);
}

TEST_F (MainComponentSettingsTest, LoadedDeckAssignmentsBecomeKnownSources)
{
    ASSERT_TRUE (DeckAssignments::getDefaultFile().replaceWithText (R"({"control": "", "deck2": "192.168.1.20"})"));

    const auto main = start();
    EXPECT_EQ (main->getKnownSources(), std::set<juce::String> { "192.168.1.20" });
    EXPECT_EQ (main->getDeckAssignment (2).value_or ("(absent)"), "192.168.1.20");
    EXPECT_FALSE (main->getDeckAssignment (0).has_value());
    EXPECT_FALSE (main->getDeckAssignment (1).has_value());
}

// Link multicasts: this runs only in the test command's private network.
TEST_F (MainComponentSettingsTest, TheLinkSettingJoinsAndLeavesTheSession)
{
    // A second Link participant inside the test process, at 90 BPM, counts the program as its
    // peer.
    ableton::Link peer (90.0);
    peer.enable (true);
    const auto peerTempo = [&] { return peer.captureAppSessionState().tempo(); };

    ASSERT_TRUE (settingsFile.replaceWithText (R"({"abletonlinkEnabled": true})"));
    const auto main = start();
    EXPECT_TRUE (testsupport::waitUntil ([&] { return peer.numPeers() == 1; }, std::chrono::seconds (2)))
        << "the program did not join at start";

    auto edited = main->getSettings();
    edited.abletonlinkEnabled = false;
    main->saveSettings (edited);
    EXPECT_TRUE (testsupport::waitUntil ([&] { return peer.numPeers() == 0; }, std::chrono::seconds (2)))
        << "the program did not leave";

    edited.abletonlinkEnabled = true;
    main->saveSettings (edited);
    // Which of the two sessions' tempos the meeting keeps (ours of 120 or the peer's) is Link's choice.
    EXPECT_TRUE (testsupport::waitUntil ([&] { return peer.numPeers() == 1; }, std::chrono::seconds (2)))
        << "the program did not join again";

    // Saving again while on leaves the session's tempo to the deck and the peers.
    auto state = peer.captureAppSessionState();
    state.setTempo (140.0, peer.clock().micros());
    peer.commitAppSessionState (state);
    main->saveSettings (main->getSettings());
    // This wait is meant to time out: the peer's tempo stays at 140 for the whole 300 ms, showing
    // that a save while Link is on pushes no tempo.
    EXPECT_FALSE (testsupport::waitUntil ([&] { return peerTempo() != 140.0; }, std::chrono::milliseconds (300)));
}
