#include "support/TestSupport.h"
#include "support/WaveformCacheFiles.h"
#include "ui/WaveformComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <vector>

using namespace juce::gl;

namespace
{
void appendInt32 (std::vector<uint8_t>& bytes, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((uint8_t) ((uint32_t) value >> (8 * i)));
}

constexpr int32_t points = 6401; // at rate 100/1: the strip shows 10 px per point
constexpr int32_t tallPoint = 3210;

/** Every point a short blue line below the centre, point 3210 a tall yellow one; the nine colours
    around point 3200 four red and five blue. */
std::vector<uint8_t> makeTestFile (bool withColours = true)
{
    std::vector<uint8_t> bytes;
    for (const auto word : { 1, 1, 100, 1, 0, points })
        appendInt32 (bytes, word);
    for (int32_t j = 0; j < points; ++j)
    {
        bytes.push_back ((uint8_t) (int8_t) (j == tallPoint ? 100 : 10));
        bytes.push_back ((uint8_t) (int8_t) (j == tallPoint ? -100 : 20));
    }
    if (withColours)
    {
        bytes.insert (bytes.end(), { 'C', 'L', 'R', 'S' });
        appendInt32 (bytes, points);
        for (int32_t j = 0; j < points; ++j)
        {
            const bool red = j >= 3196 && j <= 3199;
            const bool yellow = j == tallPoint;
            bytes.insert (bytes.end(), { (uint8_t) (red || yellow ? 255 : 0), (uint8_t) (yellow ? 255 : 0),
                                         (uint8_t) (red || yellow ? 0 : 255) });
        }
    }
    return bytes;
}

int toSrgb (float linear)
{
    const float s = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow (linear, 1.0f / 2.4f) - 0.055f;
    return (int) std::lround (s * 255.0f);
}

/** A view that also keeps what it drew on screen, read before the swap. */
struct CapturingWaveform : WaveformComponent
{
    void render() override
    {
        WaveformComponent::render();
        const auto w = getWidth(), h = getHeight(); // fixed for the test's whole run
        std::vector<uint8_t> pixels ((size_t) (w * h * 4));
        glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const std::lock_guard<std::mutex> lock (screenMutex);
        screen = std::move (pixels);
    }

    std::vector<uint8_t> getScreen()
    {
        const std::lock_guard<std::mutex> lock (screenMutex);
        return screen;
    }

    std::mutex screenMutex;
    std::vector<uint8_t> screen;
};

struct Pixel
{
    int r, g, b, a;
};

struct WaveformComponentGuiTest : ::testing::Test
{
    WaveformComponentGuiTest()
    {
        view.setBounds (0, 0, 640, 80);
        view.addToDesktop (0);
        view.setVisible (true);
    }

    ~WaveformComponentGuiTest() override { view.removeFromDesktop(); }

    /** Waits until a few strips are read back after this call, so they show what is set now. */
    void renderFrames (int count = 3)
    {
        const int start = view.getStripFrameCount();
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return view.getStripFrameCount() >= start + count; },
                                                     std::chrono::seconds (20)));
    }

    std::vector<uint8_t> copyStrip()
    {
        const std::lock_guard<std::mutex> lock (view.stripMutex);
        return view.stripPixels;
    }

    static Pixel at (const std::vector<uint8_t>& strip, int x, int row)
    {
        const auto* p = &strip[(size_t) (row * WaveformComponent::stripWidth + x) * 4];
        return { p[0], p[1], p[2], p[3] };
    }

    void install (const std::vector<uint8_t>& bytes)
    {
        auto file = WaveformCacheFile::parse (bytes.data(), bytes.size());
        ASSERT_TRUE (file.has_value());
        view.install (std::move (*file));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    CapturingWaveform view;
};

TEST_F (WaveformComponentGuiTest, TheStripShowsThePlayheadThePointsAndTheColourBar)
{
    install (makeTestFile());
    view.setPosition (32.0); // point 3200 under the playhead
    renderFrames();
    const auto strip = copyStrip();
    ASSERT_EQ (strip.size(), WaveformComponent::stripBytes);

    // The playhead: white at x 640 from the top to just above the bar.
    for (const int row : { 25, 50, 75, 99 })
    {
        const auto p = at (strip, 640, row);
        EXPECT_GE (std::min ({ p.r, p.g, p.b }), 250) << row;
        EXPECT_GT (p.a, 0) << row;
    }

    // The bar: the mean of four red and five blue entries, sRGB-encoded, over the bottom 20 rows.
    for (const int row : { 0, 10, 19 })
        for (const int x : { 0, 300, 1279 })
        {
            const auto p = at (strip, x, row);
            EXPECT_NEAR (p.r, toSrgb (4.0f / 9.0f), 2) << x << "," << row;
            EXPECT_NEAR (p.g, 0, 1) << x << "," << row;
            EXPECT_NEAR (p.b, toSrgb (5.0f / 9.0f), 2) << x << "," << row;
            EXPECT_EQ (p.a, 255) << x << "," << row;
        }

    // Point 3210, ten points right of the playhead: a yellow line at x 740 (its ends at rows 14.6 and 85.4).
    const int tallX = 640 + (tallPoint - 3200) * 10;
    for (const int row : { 22, 50, 84 })
    {
        const auto p = std::max ({ at (strip, tallX - 1, row).r + at (strip, tallX - 1, row).g,
                                   at (strip, tallX, row).r + at (strip, tallX, row).g });
        EXPECT_GE (p, 500) << row;
    }
    for (const int row : { 88, 95 })
        EXPECT_EQ (at (strip, tallX, row).r, 0) << row;

    // Nothing drawn: transparent black, above and below the short lines and between points.
    for (const auto& [x, row] : { std::pair { 100, 95 }, { 745, 60 }, { 1000, 30 }, { 5, 90 } })
    {
        const auto p = at (strip, x, row);
        EXPECT_EQ (p.r + p.g + p.b + p.a, 0) << x << "," << row;
    }
}

TEST_F (WaveformComponentGuiTest, ZoomChangesTheViewButNotTheStrip)
{
    install (makeTestFile());
    view.setPosition (32.0);
    renderFrames();
    const auto strip = copyStrip();

    // Columns of the view with a line of the blue points (rows of the short lines, below the centre).
    auto columnsDrawn = [this]
    {
        const auto screen = view.getScreen();
        const int w = view.getWidth();
        const int row = 36 * view.getHeight() / 80; // rows 34 to 37 of 80
        int count = 0;
        for (int x = 0; x < w; ++x)
            if (screen[(size_t) (row * w + x) * 4 + 2] > 100)
                ++count;
        return count;
    };
    const int atZoom1 = columnsDrawn();

    view.zoom = 2.0f;
    renderFrames();
    EXPECT_EQ (copyStrip(), strip);
    const int atZoom2 = columnsDrawn();
    EXPECT_GT (atZoom1, 20);
    // Half as many points on screen, each line twice as wide: about as many columns as the points
    // they show, half of what zoom 1 showed.
    EXPECT_LT (atZoom2, atZoom1 * 3 / 4 + 2);

    // A NaN zoom is not drawn as NaN: the view still draws its points.
    view.zoom = std::nanf ("");
    renderFrames();
    EXPECT_GT (columnsDrawn(), 20);
}

TEST_F (WaveformComponentGuiTest, ColourBarIsGreenWithoutColoursAndPastTheEnd)
{
    install (makeTestFile (false));
    view.setPosition (32.0);
    renderFrames();
    auto p = at (copyStrip(), 640, 5);
    EXPECT_EQ (p.g, 255);
    EXPECT_EQ (p.r + p.b, 0);

    install (makeTestFile());
    view.setPosition (1000.0); // far past the last point: only the playhead and the bar
    renderFrames();
    const auto strip = copyStrip();
    p = at (strip, 100, 5);
    EXPECT_EQ (p.g, 255);
    EXPECT_EQ (p.r + p.b, 0);
    EXPECT_EQ (at (strip, 100, 45).a, 0);
    EXPECT_EQ (at (strip, 1200, 45).a, 0);
}

TEST_F (WaveformComponentGuiTest, LoadsFromTheCacheFolderByName)
{
    const auto bytes = makeTestFile();
    const auto folder = testsupport::writeWaveformCacheFile ("A Track", bytes).getParentDirectory();
    ASSERT_TRUE (folder.isDirectory());
    const auto name = md5Hex ("A Track");

    EXPECT_TRUE (view.loadWaveform (name));
    EXPECT_TRUE (view.isLoaded());
    renderFrames();

    EXPECT_FALSE (view.loadWaveform (md5Hex ("Another Track")));
    EXPECT_FALSE (view.isLoaded());
    // A name that would leave the cache folder is not looked up.
    ASSERT_TRUE (folder.getParentDirectory().getChildFile ("outside").replaceWithData (bytes.data(), bytes.size()));
    EXPECT_FALSE (view.loadWaveform ("../outside"));

    // Not loaded: the strip keeps its last contents.
    const auto strip = copyStrip();
    view.setPosition (40.0);
    testsupport::pumpMessages (std::chrono::milliseconds (100));
    EXPECT_EQ (copyStrip(), strip);
}

TEST_F (WaveformComponentGuiTest, AFileWithNoPointsDrawsOnlyThePlayhead)
{
    std::vector<uint8_t> bytes;
    for (const auto word : { 1, 1, 150, 1, 0, 0 })
        appendInt32 (bytes, word);
    install (bytes);
    renderFrames();
    const auto strip = copyStrip();
    EXPECT_GE (at (strip, 640, 50).r, 250);
    EXPECT_EQ (at (strip, 300, 50).a, 0);
}
TEST_F (WaveformComponentGuiTest, TheDataLockIsNotHeldAcrossTheStripReadBack)
{
    install (makeTestFile());
    renderFrames();

    // A video sender that holds the strip for a long time stalls the render thread at its read-back;
    // the message thread must still get at the view's data meanwhile.
    std::future<bool> loaded;
    {
        const std::lock_guard<std::mutex> stripLock (view.stripMutex);
        testsupport::pumpMessages (std::chrono::milliseconds (300)); // frames are asked for every 16 ms
        loaded = std::async (std::launch::async, [this] { return view.isLoaded(); });
        EXPECT_EQ (loaded.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    }
    EXPECT_TRUE (loaded.get());
    renderFrames(); // and the render thread goes on
}
} // namespace
