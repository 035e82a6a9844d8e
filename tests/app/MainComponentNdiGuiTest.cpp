// The NDI stream of the whole program: the frames carry what the deck views rendered. This executable
// is built beside the fake NDI runtime (tests/CMakeLists.txt), so the program's own lookup finds it.
#include "app/MainComponent.h"
#include "support/fake-ndi/FakeNdiRecord.h"
#include "support/WaveformCacheFiles.h"
#include "support/TestSupport.h"
#include "timecode/NdiFrameLoop.h"
#include "ui/WaveformCacheFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace std::chrono_literals;

namespace
{
void appendInt32 (std::vector<uint8_t>& bytes, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((uint8_t) ((uint32_t) value >> (8 * i)));
}

/** A waveform cache file of 2000 points that rise and fall, without colours. */
std::vector<uint8_t> makeWaveformFile()
{
    constexpr int32_t points = 2000;
    std::vector<uint8_t> bytes;
    for (const auto word : { 1, 1, 100, 1, 0, points })
        appendInt32 (bytes, word);
    for (int32_t j = 0; j < points; ++j)
    {
        bytes.push_back ((uint8_t) (j % 100));
        bytes.push_back ((uint8_t) (int8_t) -(j % 60));
    }
    return bytes;
}

std::vector<uint8_t> copyStrip (WaveformComponent& view)
{
    const std::lock_guard<std::mutex> lock (view.stripMutex);
    return view.stripPixels;
}

/** The first run's files of a program with two decks, every output but NDI off, NDI as given. */
void writeSettings (bool ndiEnabled)
{
    testsupport::clearTemporaryHome();
    Settings settings;
    settings.setDefaults();
    settings.ipAddress = "127.0.0.1";
    settings.listenMulticast = false;
    settings.sendArtNetTC = false;
    settings.sendMIDITC = false;
    settings.sendOSC = false;
    settings.sendTCNet = false;
    settings.abletonlinkEnabled = false;
    settings.fourDecks = false;
    settings.ndiEnabled = ndiEnabled;
    ASSERT_TRUE (settings.save (Settings::getDefaultFile(), {}));
}
} // namespace

TEST (MainComponentNdiGuiTest, DeckOneBandOfASentFrameIsItsViewsStripByteForByte)
{
    const auto runtime = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getSiblingFile (platform::NdiRuntime::getFileName());
    ASSERT_TRUE (runtime.existsAsFile()) << runtime.getFullPathName();

    writeSettings (true);
    ASSERT_TRUE (testsupport::writeWaveformCacheFile ("Track A", makeWaveformFile()).existsAsFile());
    const auto name = md5Hex ("Track A");

    juce::ScopedJuceInitialiser_GUI gui;
    juce::DynamicLibrary fake (runtime.getFullPathName());
    const auto getCounts = (FakeNdiGetCounts) fake.getFunction ("fakendi_get_counts");
    const auto getFrame = (FakeNdiGetFrame) fake.getFunction ("fakendi_get_frame");
    ASSERT_NE (getCounts, nullptr);
    ASSERT_NE (getFrame, nullptr);

    auto main = std::make_unique<MainComponent> ([] {});
    main->setSize (1500, 700);
    main->addToDesktop (0);
    main->setVisible (true);
    ASSERT_TRUE (main->isNdiRunning());

    auto& view1 = main->getDeckView (1)->getParts().waveform;
    auto& view2 = main->getDeckView (2)->getParts().waveform;
    ASSERT_TRUE (view1.loadWaveform (name));
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return view1.getStripFrameCount() > 0 && view1.hasDrawnLatest(); }, 30s));

    // The views keep the strips they read back: once deck 1's shows the waveform, a later frame must
    // carry both strips, deck 1's band first.
    const auto strip1 = copyStrip (view1);
    const auto strip2 = copyStrip (view2);
    ASSERT_NE (strip1, strip2) << "deck 1's strip shows no waveform";
    auto expected = strip1;
    expected.insert (expected.end(), strip2.begin(), strip2.end());
    const auto checksum = fakeNdiChecksum (expected.data(), expected.size());

    const auto carriesTheStrips = [&]
    {
        FakeNdiCounts counts {};
        getCounts (&counts);
        FakeNdiFrame frame {};
        for (int i = counts.frames - 1; i >= 0 && i >= counts.frames - 60; --i)
            if (getFrame (i, &frame) != 0 && frame.yres == 200 && frame.checksum == checksum)
                return true;
        return false;
    };
    EXPECT_TRUE (testsupport::pumpMessagesUntil (carriesTheStrips, 20s));
    EXPECT_EQ (copyStrip (view1), strip1) << "the strip changed while nothing moved";

    // The stream reads only the deck views: the monitor's views draw without reading a strip back.
    main->getMonitorButton().triggerClick(); // the window opens from the click's message
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return main->getMonitorWindow() != nullptr; }, 10s));
    auto& monitorView = main->getMonitorWindow()->getContent().getWaveform (1);
    ASSERT_TRUE (monitorView.loadWaveform (name));
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return monitorView.getFrameCount() > 0 && monitorView.hasDrawnLatest(); }, 30s));
    EXPECT_EQ (monitorView.getStripFrameCount(), 0);

    main->removeFromDesktop();
    main.reset();
}

TEST (MainComponentNdiGuiTest, WithNdiOffTheDeckViewsDrawButReadNoStripBack)
{
    writeSettings (false);
    ASSERT_TRUE (testsupport::writeWaveformCacheFile ("Track A", makeWaveformFile()).existsAsFile());

    juce::ScopedJuceInitialiser_GUI gui;
    auto main = std::make_unique<MainComponent> ([] {});
    main->setSize (1500, 700);
    main->addToDesktop (0);
    main->setVisible (true);
    ASSERT_FALSE (main->isNdiRunning());

    auto& view1 = main->getDeckView (1)->getParts().waveform;
    auto& view2 = main->getDeckView (2)->getParts().waveform;
    ASSERT_TRUE (view1.loadWaveform (md5Hex ("Track A")));
    for (const float zoom : { 1.2f, 1.44f, 1.0f })
    {
        view1.zoom = zoom;
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return view1.hasDrawnLatest() && view2.hasDrawnLatest(); }, 30s));
    }
    EXPECT_GE (view1.getFrameCount(), 3);
    EXPECT_GT (view2.getFrameCount(), 0);
    EXPECT_EQ (view1.getStripFrameCount() + view2.getStripFrameCount(), 0);

    main->removeFromDesktop();
    main.reset();
}
