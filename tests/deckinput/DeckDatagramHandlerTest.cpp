/*
 * Tests DeckDatagramHandler, which takes one datagram at a time from a named sender, reads its
 * leading type byte and its MessagePack body, and turns it into records in a shared
 * DeckReceiverState and into calls on the outputs. RecordingDeckOutputs notes those calls as text.
 * The fixture builds the handler lazily, but many tests build their own state, outputs and handler
 * for each case. A record is kept only when its sender is the address assigned to the record's
 * key. Every sender is still remembered in knownSources. Waveform pieces pass through
 * pendingWaveforms to a WaveformCache, and tests call waitUntilWritten before they inspect its
 * files.
 */
#include "deckinput/DeckDatagramHandler.h"
#include "deckinput/DeckReceiverState.h"
#include "deckinput/RecordingDeckOutputs.h"
#include "support/TestSupport.h"
#include "tools/deck-sim/DeckSimMessages.h"
#include "tools/deck-sim/DeckSimWaveform.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>

using decksim::Datagram;

namespace
{
const juce::String senderA = "127.0.0.1", senderB = "127.0.0.2";

// position2 is set to twice the position and length to 200, so a recorded setLayerTimes reads
// "<deck> <position> 200".
Datagram deckState (int32_t deck, double position = 1.5, int32_t beat = 2)
{
    decksim::Deck d;
    d.deck = deck;
    d.position = position;
    d.position2 = position * 2;
    d.length = 200;
    d.bpm = 125;
    d.beat = beat;
    return decksim::deckStateMessage (d);
}

Datagram trackInfo (int32_t deck, std::string title, std::string album = "Album", std::string path = "/a.mp3")
{
    return decksim::trackInfoMessage ({ deck, std::move (title), "Artist", std::move (album), std::move (path) });
}

Datagram mixer (std::string appState)
{
    decksim::Mixer m;
    m.appState = std::move (appState);
    return decksim::mixerMessage (m);
}

// Bytes from to from + size of file become one piece, with the whole file's size as its total and
// order as its place among the pieces.
Datagram piece (const std::string& key, const std::string& file, uint32_t order, size_t from, size_t size)
{
    return decksim::waveformPiece (key, (int64_t) file.size(), order, reinterpret_cast<const uint8_t*> (file.data()) + from, size);
}

class DeckDatagramHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        // The handler reaches the cache only through this pointer in its config.
        config.waveformCache = &cache;
    }

    DeckDatagramHandler& handler()
    {
        // Built on first use, so a test can change config or state before the handler is
        // constructed with them.
        if (made == nullptr)
            made = std::make_unique<DeckDatagramHandler> (state.share(), config, outputs);
        return *made;
    }

    void send (const Datagram& d, const juce::String& sender = senderA, int64_t nowMs = 0)
    {
        handler().handle (d.data(), d.size(), sender, nowMs);
    }

    void assign (int key, const juce::String& address) { state.deckAssignments.assign (key, address); }

    DeckReceiverState state;
    const juce::File cacheFolder = testsupport::getTemporaryHome().getChildFile ("cache");
    // Declared after state and cacheFolder, which it uses, because members are built in
    // declaration order. Its callback sets titlesChanged, and the waveform tests check that flag
    // after a write.
    WaveformCache cache { cacheFolder, { {}, [this] { state.titlesChanged = true; } } };
    RecordingDeckOutputs outputs;
    DeckDatagramHandler::Config config;
    std::unique_ptr<DeckDatagramHandler> made;
};
} // namespace

TEST_F (DeckDatagramHandlerTest, DeckNumbersLessTheShiftNameSlotsOneToFour)
{
    struct Case
    {
        uint8_t shift;
        int32_t deck;
        int slot; // 0: dropped
    };
    // The slot is the deck number minus the shift, and it is kept only when it falls in 1 to 4.
    // With shift 2, deck 3 goes to slot 1 and deck 6 to slot 4, while decks 1, 2 and 7 are
    // dropped. With shift 4, INT_MIN and INT_MAX must not wrap into range.
    const Case cases[] = {
        { 2, 3, 1 }, { 2, 1, 0 }, { 2, 2, 0 }, { 2, 6, 4 }, { 2, 7, 0 },
        { 0, 1, 1 }, { 0, 4, 4 }, { 0, 5, 0 }, { 0, 0, 0 }, { 0, -1, 0 },
        { 4, 5, 1 }, { 4, 8, 4 }, { 4, 4, 0 }, { 4, INT_MIN, 0 }, { 4, INT_MAX, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "shift " << (int) c.shift << ", deck " << c.deck);
        DeckReceiverState fresh;
        config.deckShiftOffset = c.shift;
        RecordingDeckOutputs out;
        DeckDatagramHandler h (fresh.share(), config, out);
        // Every deck key is given senderA, so only the slot mapping can drop a record.
        for (int key = 1; key <= 4; ++key)
            fresh.deckAssignments.assign (key, senderA);

        const auto state = deckState (c.deck, 42.0);
        h.handle (state.data(), state.size(), senderA, 0);
        const auto track = trackInfo (c.deck, "Title");
        h.handle (track.data(), track.size(), senderA, 0);

        for (int slot = 1; slot <= 4; ++slot)
        {
            // Slots count from 1, while deckStates and trackInfos are indexed from 0.
            EXPECT_EQ (fresh.deckStates[slot - 1].Position, slot == c.slot ? 42.0 : 0.0) << "slot " << slot;
            EXPECT_EQ (fresh.trackInfos[slot - 1].Title, slot == c.slot ? "Title" : "") << "slot " << slot;
        }
        // titlesChanged rises only when the track info reached a slot.
        EXPECT_EQ (fresh.titlesChanged.load(), c.slot != 0);
    }
}

TEST_F (DeckDatagramHandlerTest, RecordsComeOnlyFromTheAssignedSenderYetEverySenderIsKnown)
{
    struct Case
    {
        const char* name;
        int key;             // the assignment the datagram needs
        Datagram datagram;
        std::function<bool (DeckReceiverState&)> stored;
    };
    const std::vector<Case> cases {
        { "mixer", 0, mixer ("Live"), [] (DeckReceiverState& s) { return s.mixerState.AppState == "Live"; } },
        { "deck state", 2, deckState (2, 9.0), [] (DeckReceiverState& s) { return s.deckStates[1].Position == 9.0; } },
        { "track info", 3, trackInfo (3, "T"), [] (DeckReceiverState& s) { return s.trackInfos[2].Title == "T"; } },
    };
    // none leaves the key unassigned, other gives it senderA, right gives it senderB (the sender
    // actually used), and empty gives it an empty address.
    enum Assignment { none, other, right, empty };

    for (const auto& c : cases)
    {
        for (auto assignment : { none, other, right, empty })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", assignment " << assignment);
            DeckReceiverState fresh;
            RecordingDeckOutputs out;
            DeckDatagramHandler h (fresh.share(), config, out);
            if (assignment != none)
                fresh.deckAssignments.assign (c.key, assignment == right ? senderB : assignment == other ? senderA : "");
            // Assigned elsewhere does not count.
            fresh.deckAssignments.assign (c.key == 1 ? 2 : 1, senderB);

            h.handle (c.datagram.data(), c.datagram.size(), senderB, 0);
            EXPECT_EQ (c.stored (fresh), assignment == right);
            // Whatever the assignment, senderB becomes a known source and sourcesChanged is set.
            EXPECT_EQ (fresh.knownSources.getAddresses(), std::set<juce::String> { senderB });
            EXPECT_TRUE (fresh.sourcesChanged.load());
        }
    }

    // sourcesChanged marks growth only.
    send (mixer ("x"), senderA);
    state.sourcesChanged = false;
    // senderA is already known from the send just before, so the list does not grow.
    send (mixer ("x"), senderA);
    EXPECT_FALSE (state.sourcesChanged.load());
}

TEST_F (DeckDatagramHandlerTest, TheTimecodeDeckDrivesTheTimecodeAndEveryDeckItsLayer)
{
    assign (1, senderA);
    assign (2, senderA);
    // Deck 2 drives the timecode; deck 1 only sets its own layer.
    state.timecodeDeck = 2;

    send (deckState (1, 10.0, 3));
    // Deck 1's state gives only its layer times: deck 1, position 10 and length 200.
    EXPECT_EQ (outputs.takeCalls(), (std::vector<std::string> { "setLayerTimes 1 10 200" }));

    // Only the beat's low byte goes on: 260 is beat 4.
    send (deckState (2, 12.5, 260));
    // Its layer comes first, so the TCNet Time packet of the frame carries this position.
    EXPECT_EQ (outputs.takeCalls(), (std::vector<std::string> { "setLayerTimes 2 12.5 200", "updateTimecode 2 12.5",
                                                                  "updateBeatAndTempo 4 25 125", "updateCueProgress" }));

    // A dropped deck state drives nothing.
    send (deckState (2, 13.0), senderB);
    // senderB holds no assignment, so its state reaches neither the record nor any output.
    EXPECT_TRUE (outputs.takeCalls().empty());
}

TEST_F (DeckDatagramHandlerTest, OnlyAChangedTitleArtistOrAlbumCountsAsANewTrack)
{
    struct Case
    {
        const char* name;
        bool sendTCNet;
        Datagram second;
        bool changed;
    };
    // Only a change of title, artist or album brings the new-track calls. A changed file path
    // alone neither sets titlesChanged nor replaces the stored path. sendLayerData is added only
    // when sendTCNet is on.
    const std::vector<Case> cases {
        { "file path only", false, trackInfo (1, "T", "Album", "/other.mp3"), false },
        { "same again", false, trackInfo (1, "T"), false },
        { "album only", false, trackInfo (1, "T", "Other album"), true },
        { "title, TCNet on", true, trackInfo (1, "U"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DeckReceiverState fresh;
        fresh.deckAssignments.assign (1, senderA);
        config.sendTCNet = c.sendTCNet;
        RecordingDeckOutputs out;
        DeckDatagramHandler h (fresh.share(), config, out);

        const auto first = trackInfo (1, "T");
        h.handle (first.data(), first.size(), senderA, 0);
        // Clearing the flag and the recorded calls after the first track leaves only the second
        // datagram's effects to check.
        fresh.titlesChanged = false;
        out.takeCalls();

        h.handle (c.second.data(), c.second.size(), senderA, 0);
        EXPECT_EQ (fresh.titlesChanged.load(), c.changed);
        EXPECT_EQ (fresh.trackInfos[0].FilePath, "/a.mp3"); // a changed path alone is not stored

        std::vector<std::string> expected;
        if (c.changed)
        {
            // setLayerMetadata carries the stored title and artist, so it shows whichever title
            // the second datagram left.
            expected = { "updateDeckOffset 1", "loadDeckCues 1", "setLayerMetadata 1 " + fresh.trackInfos[0].Title + " Artist" };
            if (c.sendTCNet)
                expected.push_back ("sendLayerData 1");
        }
        EXPECT_EQ (out.takeCalls(), expected);
    }
}

TEST_F (DeckDatagramHandlerTest, ABodyThatDoesNotParseIsReportedAndTheNextOneIsParsedAfresh)
{
    assign (1, senderA);
    const auto good = deckState (1, 7.0);

    struct Case
    {
        const char* name;
        Datagram datagram;
        const char* message;
    };
    // Each bad body must print its parser error once. The good deck state sent right after it must
    // still set position 7, which shows that nothing from the failed parse carries over.
    const std::vector<Case> cases {
        { "cut inside the map", Datagram (good.begin(), good.begin() + 20), "Error: end of buffer.\n" },
        { "type byte only", Datagram { 1 }, "Error: end of buffer.\n" },
        { "not MessagePack", Datagram { 1, 0xc1 }, "Error: format error.\n" },
        { "bad mixer", Datagram { 0, 0xc1 }, "Error: format error.\n" },
        { "bad event", Datagram { 4, 0x85 }, "Error: end of buffer.\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset so that the check below proves this case's good datagram set the position.
        state.deckStates[0] = {};
        testing::internal::CaptureStdout();
        send (c.datagram);
        send (good);
        EXPECT_EQ (testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ (state.deckStates[0].Position, 7.0);
    }
}

TEST_F (DeckDatagramHandlerTest, EveryDatagramIsRelayedWhenListeningByUnicastAndNoneByMulticast)
{
    for (bool multicast : { false, true })
    {
        SCOPED_TRACE (multicast ? "multicast" : "unicast");
        DeckReceiverState fresh;
        config.listenMulticast = multicast;
        RecordingDeckOutputs out;
        std::vector<Datagram> relayed;
        // Collects the raw bytes of each datagram the handler passes on.
        out.relayTo = [&] (const uint8_t* data, size_t size) { relayed.emplace_back (data, data + size); };
        DeckDatagramHandler h (fresh.share(), config, out);

        // Unassigned, unknown types and bodies that do not parse are relayed all the same.
        const std::vector<Datagram> datagrams { deckState (1), Datagram { 5, 1, 2 }, Datagram { 0xff }, Datagram { 1, 0xc1 } };
        testing::internal::CaptureStdout();
        for (const auto& d : datagrams)
            h.handle (d.data(), d.size(), senderA, 0);
        // Discarded; capturing only keeps the parse error of the last datagram off the console.
        testing::internal::GetCapturedStdout();

        // Under unicast every datagram is relayed byte for byte and in order, whatever its type or
        // body; under multicast none is relayed.
        EXPECT_EQ (relayed, multicast ? std::vector<Datagram> {} : datagrams);
        // All four datagrams come from senderA, so there is one known source no matter how their
        // bodies fare.
        EXPECT_EQ (fresh.knownSources.size(), 1u);
    }
}

TEST_F (DeckDatagramHandlerTest, AFloodOfSendersKeepsTheMostRecentAndEveryAssignedOneWhileTheDeckPlays)
{
    auto flooder = [] (int i) {
        return "127." + juce::String (1 + i / 65536) + "." + juce::String ((i / 256) % 256) + "." + juce::String (i % 256);
    };
    const juce::String deckSender = "127.0.0.2", mixerSender = "127.0.0.3";
    assign (0, mixerSender);
    assign (1, deckSender);
    send (mixer ("Live"), mixerSender); // heard once, before the flood: it stays all the same

    // Each new sender changes the list, each repeated one does not; the deck takes every state of its sender.
    int changes = 0;
    // The list ends up holding only the last maxRecent of these 40000 flooders, as checked below.
    for (int i = 0; i < 40000; ++i)
    {
        state.sourcesChanged = false;
        // A one-byte datagram of type 9 serves only to be heard from a new address.
        send ({ 9 }, flooder (i));
        changes += state.sourcesChanged.load() ? 1 : 0;
        if (i % 100 == 0)
        {
            // Every hundredth round the assigned deck sender is heard, and its state must still be
            // stored in the middle of the flood.
            send (deckState (1, i), deckSender);
            ASSERT_EQ (state.deckStates[0].Position, (double) i);
            state.sourcesChanged = false;
            // The same flooder again must not count as growth.
            send ({ 9 }, flooder (i)); // heard again: the same list
            ASSERT_FALSE (state.sourcesChanged.load()) << i;
        }
    }
    EXPECT_EQ (changes, 40000);

    const auto known = state.knownSources.getAddresses();
    // Kept are the last maxRecent flooders plus the two assigned senders, which do not count
    // against the recent limit.
    ASSERT_EQ (known.size(), KnownSenders::maxRecent + 2);
    EXPECT_EQ (known.count (deckSender), 1u);
    EXPECT_EQ (known.count (mixerSender), 1u);
    for (int i = 40000 - (int) KnownSenders::maxRecent; i < 40000; ++i)
        EXPECT_EQ (known.count (flooder (i)), 1u) << i;

    // Once no longer assigned, a sender is one of the recent ones: the least recently heard, it
    // leaves for the next new one.
    assign (0, "");
    send ({ 9 }, flooder (50000));
    EXPECT_EQ (state.knownSources.count (mixerSender), 0u);
    // deckSender is still assigned, so the new flooder does not push it out.
    EXPECT_EQ (state.knownSources.count (deckSender), 1u);
}

TEST_F (DeckDatagramHandlerTest, DatagramsTooLongOrEmptyAreIgnoredWhole)
{
    assign (1, senderA);
    // Grown below to 8193 bytes, one more than the 8192 that WaveformChunkPacket::parse still
    // accepts.
    auto longOne = deckState (1, 3.0);
    longOne.resize (8193, 0); // bytes after the map would be ignored if it were taken
    send (longOne);
    send (Datagram {});

    // Neither datagram makes its sender known, sets a record or is relayed.
    EXPECT_TRUE (state.knownSources.empty());
    EXPECT_EQ (state.deckStates[0].Position, 0.0);
    EXPECT_EQ (outputs.getRelayCount(), 0);
}

TEST_F (DeckDatagramHandlerTest, MixerAndEventsReachTheirOutputsEventsOnlyFromAnAssignedSender)
{
    assign (0, senderA);
    send (mixer ("Live"));
    // An assigned mixer datagram stores AppState and gives exactly one sendOscStatus call.
    EXPECT_EQ (outputs.takeCalls(), (std::vector<std::string> { "sendOscStatus" }));
    EXPECT_EQ (state.mixerState.AppState, "Live");

    // Unassigned: dropped. Assigned to any key, even another deck's: passed on, the value cut to its low byte.
    send (decksim::deckEventMessage ("Play", 1), senderB);
    EXPECT_TRUE (outputs.takeCalls().empty());
    assign (3, senderB);
    send (decksim::deckEventMessage ("Play", 300), senderB);
    // 300 keeps its low byte: 300 - 256 = 44.
    EXPECT_EQ (outputs.takeCalls(), (std::vector<std::string> { "logDeckEvent Play 44" }));
}

TEST_F (DeckDatagramHandlerTest, WaveformPiecesBecomeTheCacheFileOnlyFromAnAssignedSenderAndNotInProduction)
{
    const std::string file = "0123456789abcdefghij";
    const std::string key = "0f343b0931126a20f133d67c2b018a3b";
    const auto cacheFile = cacheFolder.getChildFile (key);
    auto sendAll = [&] (const juce::String& sender) {
        // The pieces cover bytes 14 to 19, 0 to 6 and 7 to 13 of the 20-byte file and arrive in
        // the order 2, 0, 1, yet the cache file must come out in file order.
        send (piece (key, file, 2, 14, 6), sender);
        send (piece (key, file, 0, 0, 7), sender);
        send (piece (key, file, 1, 7, 7), sender);
    };

    // No assignment at all: the pieces are dropped.
    sendAll (senderA);
    EXPECT_FALSE (cacheFile.exists());
    EXPECT_EQ (state.pendingWaveforms.getNumPending(), 0u);

    assign (0, senderA);
    // With AppState "Production", pieces are dropped even from the assigned sender.
    send (mixer ("Production"));
    sendAll (senderA);
    EXPECT_FALSE (cacheFile.exists());
    EXPECT_EQ (state.pendingWaveforms.getNumPending(), 0u);

    send (mixer ("Live"));
    testing::internal::CaptureStdout();
    sendAll (senderA);
    cache.waitUntilWritten();
    // The path is printed once, followed by two empty lines.
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "Writing cache file " + cacheFile.getFullPathName().toStdString() + "\n\n\n");
    EXPECT_EQ (testsupport::readBytes (cacheFile).toString().toStdString(), file);
    // Set by the cache callback installed in the fixture.
    EXPECT_TRUE (state.titlesChanged.load());
    // Nothing stays pending once the last piece is in.
    EXPECT_EQ (state.pendingWaveforms.getNumPending(), 0u);

    // Shorter than the piece header: ignored.
    const auto whole = piece ("short", "", 0, 0, 0);
    // 44 bytes is one short of the 45-byte header (a full 8192-byte packet holds 8147 payload
    // bytes), so nothing is started.
    send (Datagram (whole.begin(), whole.begin() + 44));
    EXPECT_EQ (state.pendingWaveforms.getNumPending(), 0u);
    send (whole);
    cache.waitUntilWritten();
    EXPECT_TRUE (cacheFolder.getChildFile ("short").existsAsFile()); // total size 0: an empty file
    EXPECT_EQ (cacheFolder.getChildFile ("short").getSize(), 0);
}

TEST_F (DeckDatagramHandlerTest, AKeyMustNameAFileInsideTheCacheFolder)
{
    assign (1, senderA);
    struct Case
    {
        std::string key;
        bool usable;
        std::string printed; // the name as printed
    };
    // Usable keys are written under their raw bytes, while control characters, including one
    // written in two UTF-8 bytes, print as \x escapes. Names of only "." or "..", separators, a
    // colon, an empty name and ill-formed or overlong UTF-8 are refused, and nothing is written or
    // printed for them.
    const std::vector<Case> cases {
        { std::string (32, 'a'), true, std::string (32, 'a') },
        { "~", true, "~" },
        { "~root", true, "~root" },
        { "...", true, "..." },
        { "a\x1b[2Jb", true, "a\\x1b[2Jb" },
        { "c\xc2\x9b" "d", true, "c\\x9bd" },
        { ".", false, "" },
        { "..", false, "" },
        { "a/b", false, "" },
        { "a\\b", false, "" },
        { "c:", false, "" },
        { "", false, "" },
        { "\xff\xfe", false, "" },
        // Overlong forms of "." and "/": JUCE reads them as those characters when it tidies a path,
        // so "../escaped" in overlong form named a file outside the cache folder.
        { "\xc0\xae\xc0\xae\xc0\xaf" "escaped", false, "" },
        { "\xc0\xae\xc0\xae", false, "" },
        { "\xe0\x80\xaf" "x", false, "" },
        { "a\xed\xa0\x80", false, "" },
    };

    for (const auto& c : cases)
    {
        // The trace shows the escaped key, so raw control bytes cannot disturb the test output.
        SCOPED_TRACE (DeckDatagramHandler::escapeControlCharacters (c.key).toStdString());
        EXPECT_EQ (DeckDatagramHandler::isUsableKey (c.key), c.usable);

        // Removed each round, so a file left by an earlier case cannot pass for this one.
        std::filesystem::remove_all (cacheFolder.getFullPathName().toStdString());
        testing::internal::CaptureStdout();
        send (piece (c.key, "x", 0, 0, 1));
        cache.waitUntilWritten();
        const auto printed = testing::internal::GetCapturedStdout();

        // The standard library, because JUCE's listing skips names that start with "..".
        std::vector<std::string> written;
        std::error_code noFolder;
        for (const auto& entry : std::filesystem::directory_iterator (cacheFolder.getFullPathName().toStdString(), noFolder))
            written.push_back (entry.path().filename().string());

        // No key may create anything beside the cache folder under the name the overlong case aims
        // at.
        EXPECT_FALSE (cacheFolder.getSiblingFile ("escaped").exists());

        if (c.usable)
        {
            EXPECT_EQ (written, std::vector<std::string> { c.key });
            // A usable key gives exactly one file of that raw name, and its path is printed with
            // the escaped name.
            EXPECT_EQ (printed, "Writing cache file " + cacheFolder.getFullPathName().toStdString() + "/" + c.printed + "\n\n\n");
        }
        else
        {
            EXPECT_TRUE (written.empty());
            EXPECT_EQ (printed, "");
        }
    }
}

TEST_F (DeckDatagramHandlerTest, AFailedCacheWriteLeavesTheOldFileWhole)
{
    assign (1, senderA);
    const std::string key = "k";
    const auto cacheFile = cacheFolder.getChildFile (key);
    const std::string old = "old waveform";
    send (piece (key, old, 0, 0, old.size()));
    cache.waitUntilWritten();
    ASSERT_EQ (testsupport::readBytes (cacheFile).toString().toStdString(), old);
    state.titlesChanged = false;

    const auto generated = decksim::generateWaveformFile ({ 20000, 1, 150, 128, true });
    const std::string bigger (generated.begin(), generated.end());
    {
        // With the size limit at 100 bytes, writing the bigger file fails. The old file must
        // survive whole, and no temporary file may stay behind.
        const testsupport::ScopedFileSizeLimit limit (100);
        testing::internal::CaptureStdout();
        // Cut into 8147-byte pieces, the largest payload a single 8192-byte datagram holds; the
        // last piece takes what remains.
        for (uint32_t i = 0; i * 8147 < bigger.size(); ++i)
            send (piece (key, bigger, i, i * 8147, std::min<size_t> (8147, bigger.size() - i * 8147)));
        cache.waitUntilWritten();
        testing::internal::GetCapturedStdout();
    }

    EXPECT_EQ (testsupport::readBytes (cacheFile).toString().toStdString(), old);
    EXPECT_EQ (cacheFolder.getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary left
    // A failed write still sets titlesChanged and clears the pending pieces.
    EXPECT_TRUE (state.titlesChanged.load());
    EXPECT_EQ (state.pendingWaveforms.getNumPending(), 0u);

    // Without the limit the new file replaces the old one whole.
    for (uint32_t i = 0; i * 8147 < bigger.size(); ++i)
        send (piece (key, bigger, i, i * 8147, std::min<size_t> (8147, bigger.size() - i * 8147)));
    cache.waitUntilWritten();
    // Once the limit is gone the new file is written in full, so its size equals the generated
    // file's.
    EXPECT_EQ (testsupport::readBytes (cacheFile).getSize(), bigger.size());
}
