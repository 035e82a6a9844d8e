/*
 * Tests NdiSender and NdiFrameLoop against a fake NDI runtime built beside the tests, which
 * records senders and frames and exposes counts through C functions. The NdiSenderTest fixture
 * resets the fake and supplies callbacks that let a test switch the live flag and change the deck
 * strips while the loop runs. runFrames drives NdiFrameLoop::run on a thread until the fake has
 * counted enough frames, then clears the running flag and joins it. Further cases cover the
 * timecode arithmetic, a refused sender, a runtime that cannot be loaded, and MainComponent
 * running on without the runtime.
 */
#include "app/MainComponent.h"
#include "support/fake-ndi/FakeNdiRecord.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"
#include "timecode/NdiFrameLoop.h"
#include "timecode/NdiSender.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
/** The fake runtime, loaded once for the whole process, and its controls. */
struct FakeRuntime
{
    static juce::File getFile()
    {
        // Built with the runtime's own file name, so the sender opens the fake by the same name it
        // would use for the real library.
        return testsupport::getBuildFolder().getChildFile ("tests/fake-ndi").getChildFile (platform::NdiRuntime::getFileName());
    }

    FakeRuntime() : library (getFile().getFullPathName())
    {
        // getFunction returns null when a symbol is missing; SetUp asserts that reset was found
        // before any test calls it.
        reset = (FakeNdiReset) library.getFunction ("fakendi_reset");
        failCreate = (FakeNdiFailCreate) library.getFunction ("fakendi_fail_create");
        getCounts = (FakeNdiGetCounts) library.getFunction ("fakendi_get_counts");
        getFrame = (FakeNdiGetFrame) library.getFunction ("fakendi_get_frame");
    }

    FakeNdiCounts counts() const
    {
        FakeNdiCounts c {};
        getCounts (&c);
        return c;
    }

    std::vector<FakeNdiFrame> frames() const
    {
        std::vector<FakeNdiFrame> all;
        FakeNdiFrame frame {};
        // Collects recorded frames by index until getFrame returns 0 for the first index past the
        // last frame.
        for (int i = 0; getFrame (i, &frame) != 0; ++i)
            all.push_back (frame);
        return all;
    }

    juce::DynamicLibrary library;
    FakeNdiReset reset = nullptr;
    FakeNdiFailCreate failCreate = nullptr;
    FakeNdiGetCounts getCounts = nullptr;
    FakeNdiGetFrame getFrame = nullptr;
};

/** A strip as a deck view would hold it: every byte differs between decks and rows. */
std::vector<uint8_t> stripOf (int deck)
{
    // The byte value mixes position, row (i / lineStride) and deck. For example, byte 0 is 61 for
    // deck 1 and 122 for deck 2. A swapped deck or shifted row therefore changes the checksum.
    std::vector<uint8_t> strip (NdiFrameLoop::bandBytes);
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = (uint8_t) ((i * 7 + (i / NdiSender::lineStride) * 13 + (size_t) deck * 61) & 0xff);
    return strip;
}

struct NdiSenderTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (FakeRuntime::getFile().existsAsFile()) << FakeRuntime::getFile().getFullPathName();
        ASSERT_NE (fake.reset, nullptr);
        // The fake keeps its counts across tests in the process, so they are cleared before each
        // test.
        fake.reset();
    }

    NdiFrameLoop::Sources sourcesFor (bool fourDecks)
    {
        NdiFrameLoop::Sources sources;
        // These lambdas capture the fixture, so live and the strips are read at the moment the
        // loop calls them. copyStrip takes a 1-based deck, hence deck - 1, and copies under
        // stripMutex.
        sources.fourDecks = [fourDecks] { return fourDecks; };
        sources.isLive = [this] { return live.load(); };
        // Fixed at 01:00:00:10 at 25 fps; the expected timecode in the first test follows from
        // these two values.
        sources.timecode = [] { return TimecodeLabel { 1, 0, 0, 10 }; };
        sources.fps = [] { return 25.0; };
        sources.copyStrip = [this] (int deck, uint8_t* band)
        {
            const std::lock_guard<std::mutex> guard (stripMutex);
            std::copy (strips[deck - 1].begin(), strips[deck - 1].end(), band);
        };
        return sources;
    }

    /** Runs the NDI loop on its own thread until the fake has seen this many frames. */
    void runFrames (NdiSender& sender, bool fourDecks, int count)
    {
        std::atomic<bool> running { true };
        const auto sources = sourcesFor (fourDecks);
        std::thread thread ([&] { NdiFrameLoop::run (sender, running, sources); });
        // The check uses >= because the loop may send more frames before it sees running go false.
        // The join makes sure the loop has returned before the next run or check.
        EXPECT_TRUE (testsupport::waitUntil ([&] { return fake.counts().frames >= count; }));
        running = false;
        thread.join();
    }

    FakeRuntime fake;
    std::atomic<bool> live { false };
    std::mutex stripMutex;
    std::vector<uint8_t> strips[4] { stripOf (1), stripOf (2), stripOf (3), stripOf (4) };
};
} // namespace

TEST_F (NdiSenderTest, FramesStackTheDeckStripsAsRgbaAt60WithTheLiveTimecode)
{
    for (const bool fourDecks : { false, true })
    {
        // Reset for each deck count, so the create and destroy counts below belong to this sender
        // alone.
        fake.reset();
        NdiSender sender (FakeRuntime::getFile());
        live = false;
        runFrames (sender, fourDecks, 3);
        live = true;
        runFrames (sender, fourDecks, 6);

        // The frame is expected to hold the strips of decks 1 to 2, or 1 to 4, one after another
        // in deck order.
        std::vector<uint8_t> expected;
        for (int deck = 0; deck < (fourDecks ? 4 : 2); ++deck)
            expected.insert (expected.end(), strips[deck].begin(), strips[deck].end());
        const auto checksum = fakeNdiChecksum (expected.data(), expected.size());

        const auto frames = fake.frames();
        ASSERT_GE (frames.size(), 6u);
        for (size_t i = 0; i < frames.size(); ++i)
        {
            const auto& f = frames[i];
            SCOPED_TRACE (testing::Message() << (fourDecks ? "four decks" : "two decks") << ", frame " << i);
            EXPECT_EQ (f.xres, 1280);
            EXPECT_EQ (f.yres, fourDecks ? 400 : 200);
            // 1280 pixels times 4 RGBA bytes gives the 5120-byte line stride.
            EXPECT_EQ (f.lineStrideInBytes, 5120);
            EXPECT_EQ (f.fourCC, platform::ndi::makeFourCC ('R', 'G', 'B', 'A'));
            // 60000 / 1000 is 60 frames per second, whatever the timecode rate.
            EXPECT_EQ (f.frameRateN, 60000);
            EXPECT_EQ (f.frameRateD, 1000);
            EXPECT_EQ (f.pictureAspectRatio, 0.0f);
            EXPECT_EQ (f.frameFormatType, 1);
            EXPECT_FALSE (f.hasMetadata);
            EXPECT_EQ (f.timestamp, 0);
            EXPECT_TRUE (f.fromCreatedSender);
            EXPECT_EQ (f.checksum, checksum) << "bands differ from the strips";
            // Frames of the first run were sent while not live: T = 0; later ones carry 01:00:00:10 at 25.
            if (i < 3)
            {
                // Only the first three are checked: the not-live run may have sent more frames
                // before it stopped, so frames from index 3 on may carry either value.
                EXPECT_EQ (f.timecode, 0);
            }
        }
        // In the timecode's 100 ns units: 3600 s is 36,000,000,000, and 10 frames at 25 fps is 0.4
        // s, or 4,000,000.
        EXPECT_EQ (frames.back().timecode, 36000000000LL + 4000000LL);

        const auto counts = fake.counts();
        EXPECT_STREQ (counts.lastName, "Halvane");
        EXPECT_FALSE (counts.lastClockVideo);
        EXPECT_FALSE (counts.lastClockAudio);
        EXPECT_TRUE (counts.lastGroupsNull);
        // Two runs of the loop share one created sender. shutdown destroys it exactly once.
        EXPECT_EQ (counts.creates, 1) << "a second run reuses the sender";
        sender.shutdown();
        EXPECT_EQ (fake.counts().destroysOfSenders, 1);
        EXPECT_EQ (fake.counts().destroys, 1);
    }
}

TEST_F (NdiSenderTest, TimecodeCountsFramesAtTheRunningRateInSixtyFourBits)
{
    struct Case
    {
        TimecodeLabel label;
        double fps;
        int64_t expected;
    };
    // Frames become time at the given rate, rounded to 100 ns. At 24 fps, 10 frames is 0.41666… s,
    // giving 4,166,667; at 29.97 it gives 3,336,670. Hours, minutes and seconds do not depend on
    // the rate, so 00:10:00:00 is 6,000,000,000 at every rate. 23:59:59:29 needs more than 32
    // bits.
    const std::vector<Case> cases {
        { { 1, 0, 0, 10 }, 24.0, 36000000000LL + 4166667LL },
        { { 1, 0, 0, 10 }, 25.0, 36000000000LL + 4000000LL },
        { { 1, 0, 0, 10 }, 29.97, 36000000000LL + 3336670LL },
        { { 1, 0, 0, 10 }, 30.0, 36000000000LL + 3333333LL },
        { { 0, 10, 0, 0 }, 24.0, 6000000000LL },
        { { 0, 10, 0, 0 }, 25.0, 6000000000LL },
        { { 0, 10, 0, 0 }, 29.97, 6000000000LL },
        { { 0, 10, 0, 0 }, 30.0, 6000000000LL },
        { { 23, 59, 59, 29 }, 30.0, 863990000000LL + 9666667LL },
        { { 0, 0, 1, 5 }, 0.0, 10000000LL },                      // no frame part without a rate
        { { 0, 0, 1, 5 }, std::numeric_limits<double>::quiet_NaN(), 10000000LL },
    };
    for (const auto& c : cases)
        EXPECT_EQ (NdiFrameLoop::timecodeOf (c.label, c.fps), c.expected) << c.label.toString() << " at " << c.fps;
}

TEST_F (NdiSenderTest, ARefusedSenderEndsTheRunAndTheNextRunTriesAgain)
{
    NdiSender sender (FakeRuntime::getFile());
    // While failCreate is set, the fake refuses to create a sender. The loop then returns at once,
    // clears running and prints the failure.
    fake.failCreate (1);
    {
        testsupport::StdoutCapture output;
        std::atomic<bool> running { true };
        NdiFrameLoop::run (sender, running, sourcesFor (false)); // returns at once
        EXPECT_FALSE (running.load());
        EXPECT_NE (output.getText().find ("NDI lib failed to create sender\n"), std::string::npos);
    }
    EXPECT_FALSE (sender.isReady());
    EXPECT_EQ (fake.counts().frames, 0);

    // With creation allowed again, the same NdiSender creates its sender on the next run.
    fake.failCreate (0);
    runFrames (sender, false, 1);
    EXPECT_TRUE (sender.isReady());
}

TEST_F (NdiSenderTest, WithoutTheRuntimeTheProgramSaysSoOnceAndRunsOnWithoutAStream)
{
    testsupport::StdoutCapture output;
    testsupport::clearTemporaryHome();
    ASSERT_TRUE (Settings::getDefaultFile().getParentDirectory().createDirectory());
    // Starts MainComponent from a fresh home folder with a known settings file.
    ASSERT_TRUE (Settings::getDefaultFile().replaceWithText (R"({"fps": 25, "port": 3650, "oscPort": 9000})"));
    {
        juce::ScopedJuceInitialiser_GUI juce;
        auto main = std::make_unique<MainComponent> ([] {});
        EXPECT_FALSE (main->hasNdiThread());

        // Each enable starts a thread that ends at once; the next apply joins it before starting again,
        // and a fourDecks change on the way stops it too.
        for (int round = 0; round < 2; ++round)
        {
            // Each round enables twice and then disables. In round 1 fourDecks turns on with the
            // enables and off again with the disable, so a stop also comes from a fourDecks
            // change.
            for (const bool enabled : { true, true, false })
            {
                auto edited = main->getSettings();
                edited.ndiEnabled = enabled;
                edited.fourDecks = round == 1 && enabled;
                main->saveSettings (edited);
                EXPECT_TRUE (testsupport::waitUntil ([&] { return ! main->isNdiRunning(); }));
            }
        }
        // Started directly, the thread again ends by itself. The component still holds it until
        // its destructor joins it.
        main->startNdiThread();
        EXPECT_TRUE (testsupport::waitUntil ([&] { return ! main->isNdiRunning(); }));
        // The thread ended by itself and is still joinable: the destructor joins it.
        EXPECT_TRUE (main->hasNdiThread());
    }

    const auto text = output.getText();
    // Over every enable above, the load failure is printed once. Since loading fails first, the
    // initialize and create messages never appear.
    const auto first = text.find ("NDI lib failed to load\n");
    EXPECT_NE (first, std::string::npos);
    EXPECT_EQ (text.find ("NDI lib failed to load\n", first + 1), std::string::npos) << "only once, at start";
    EXPECT_EQ (text.find ("NDI lib failed to initialize"), std::string::npos);
    EXPECT_EQ (text.find ("NDI lib failed to create sender"), std::string::npos);
}

TEST_F (NdiSenderTest, AFileThatIsNotTheRuntimeIsRefused)
{
    // A path that does not exist, and the test executable itself, a real file that is not the
    // runtime. Both must fail to load and print the load failure.
    for (const auto& file : { juce::File ("/nonexistent/libndi.so.5"),
                              juce::File::getSpecialLocation (juce::File::currentExecutableFile) })
    {
        testsupport::StdoutCapture output;
        NdiSender sender (file);
        EXPECT_FALSE (sender.ensureSender());
        EXPECT_NE (output.getText().find ("NDI lib failed to load\n"), std::string::npos) << file.getFullPathName();
    }
}
