#include "support/TestSupport.h"
#include "support/WaveformCacheFiles.h"
#include "tools/deck-sim/DeckSimWaveform.h"
#include "ui/WaveformComponent.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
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
        view.setStripReadBack (true); // as for a deck view while the video sender runs
        view.setBounds (0, 0, 640, 80);
        view.addToDesktop (0);
        view.setVisible (true);
    }

    ~WaveformComponentGuiTest() override { view.removeFromDesktop(); }

    /** Waits until the view has drawn (and read back) what is set now. */
    void renderFrames()
    {
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return view.hasDrawnLatest(); }, std::chrono::seconds (20)));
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
        view.setPosition (40.0); // a frame with its strip is due
        testsupport::pumpMessages (std::chrono::milliseconds (300));
        loaded = std::async (std::launch::async, [this] { return view.isLoaded(); });
        EXPECT_EQ (loaded.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    }
    EXPECT_TRUE (loaded.get());
    renderFrames(); // and the render thread goes on
}

TEST_F (WaveformComponentGuiTest, DrawsOnlyWhenWhatItShowsChanges)
{
    // The owner's refresh hands the same position over and over while a deck stands.
    auto refreshFor = [this] (std::chrono::milliseconds duration, double position)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
        {
            view.setPosition (position);
            testsupport::pumpMessages (std::chrono::milliseconds (16));
        }
    };

    // No track: black. The window's own start-up repaints come first, as it maps.
    renderFrames();
    int frames = -1;
    for (int tries = 0; tries < 30 && frames != view.getFrameCount(); ++tries)
    {
        frames = view.getFrameCount();
        testsupport::pumpMessages (std::chrono::milliseconds (300));
    }
    refreshFor (std::chrono::milliseconds (800), 0.0);
    EXPECT_EQ (view.getFrameCount(), frames) << "an empty view redrew";

    install (makeTestFile());
    view.setPosition (32.0);
    renderFrames();
    refreshFor (std::chrono::milliseconds (400), 32.0); // a deck that just stopped still scrolls a moment
    frames = view.getFrameCount();
    const int strips = view.getStripFrameCount();
    refreshFor (std::chrono::milliseconds (800), 32.0);
    EXPECT_EQ (view.getFrameCount(), frames) << "a standing view redrew";
    EXPECT_EQ (view.getStripFrameCount(), strips);

    // Each change draws a new frame; only a new position or file draws a new strip too.
    struct Change
    {
        const char* what;
        std::function<void()> make;
        bool newStrip;
    };
    const Change changes[] = {
        { "position", [this] { view.setPosition (33.0); }, true },
        { "zoom", [this] { view.zoom = 1.5f; }, false },
        { "size", [this] { view.setSize (600, 70); }, false },
        { "file", [this] { install (makeTestFile (false)); }, true },
    };
    for (const auto& change : changes)
    {
        frames = view.getFrameCount();
        const int stripsBefore = view.getStripFrameCount();
        change.make();
        renderFrames();
        EXPECT_GT (view.getFrameCount(), frames) << change.what;
        EXPECT_EQ (view.getStripFrameCount() > stripsBefore, change.newStrip) << change.what;
    }
}

TEST_F (WaveformComponentGuiTest, ReadsNoStripBackUnlessAsked)
{
    view.setStripReadBack (false);
    install (makeTestFile());
    for (int i = 0; i < 20; ++i)
    {
        view.setPosition (30.0 + i * 0.1);
        renderFrames();
    }
    EXPECT_GT (view.getFrameCount(), 5);
    EXPECT_EQ (view.getStripFrameCount(), 0);
    EXPECT_EQ (copyStrip(), std::vector<uint8_t> (WaveformComponent::stripBytes, 0));

    // Asked for while the deck stands: the strip is drawn at once.
    view.setStripReadBack (true);
    renderFrames();
    EXPECT_EQ (view.getStripFrameCount(), 1);
    EXPECT_GE (at (copyStrip(), 640, 50).r, 250); // the playhead
}

//==============================================================================
// Every point drawn as its own line, as the view drew before it merged them into columns: the
// picture the merged columns must give.
const char* const referenceVertexShader = R"(
attribute vec2 position;
attribute vec4 colour;
uniform float uOffset;
uniform float uHZoom;
varying vec4 vColour;
void main()
{
    gl_Position = vec4 ((position.x - uOffset) * uHZoom, position.y, 0.0, 1.0);
    vColour = colour;
}
)";

const char* const referenceFragmentShader = R"(
varying vec4 vColour;
void main()
{
    gl_FragColor = vColour;
}
)";

/** A view that, after each of its frames, reads what it drew and then draws the same frame the old
    way, every point a line of its own, and reads that too. */
struct ReferencePictureWaveform : WaveformComponent
{
    void show (const WaveformCacheFile& file, double seconds, float zoomFactor)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (file.vertices != points)
            {
                points = file.vertices;
                ++pointsSerial;
            }
            header = file.header;
            position = seconds;
            zoomShown = zoomFactor;
        }
        install (file);
        setPosition (seconds);
        zoom = zoomFactor;
    }

    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> pictures()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return { merged, reference };
    }

    void render() override
    {
        WaveformComponent::render();
        const int w = getWidth(), h = getHeight(); // fixed while the test runs
        auto drawn = read (w, h);
        {
            const std::lock_guard<std::mutex> lock (mutex);
            drawReference (w, h);
            merged = std::move (drawn);
            reference = read (w, h);
        }
    }

    void openGLContextClosing() override
    {
        program.reset();
        glDeleteBuffers (1, &buffer);
        buffer = 0;
        WaveformComponent::openGLContextClosing();
    }

private:
    static std::vector<uint8_t> read (int w, int h)
    {
        std::vector<uint8_t> pixels ((size_t) (w * h * 4));
        glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    void line (const std::array<float, 4>& ends, const std::array<float, 4>& colour, float width)
    {
        glUniform1f (glGetUniformLocation (program->getProgramID(), "uOffset"), 0.0f);
        glUniform1f (glGetUniformLocation (program->getProgramID(), "uHZoom"), 1.0f);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        glDisableVertexAttribArray (1);
        glVertexAttrib4f (1, colour[0], colour[1], colour[2], colour[3]);
        glEnableVertexAttribArray (0);
        glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 0, ends.data());
        glLineWidth (width);
        glDrawArrays (GL_LINES, 0, 2);
    }

    // Under mutex.
    void drawReference (int w, int h)
    {
        if (program == nullptr)
        {
            program = std::make_unique<juce::OpenGLShaderProgram> (openGLContext);
            EXPECT_TRUE (program->addVertexShader (referenceVertexShader) && program->addFragmentShader (referenceFragmentShader));
            glBindAttribLocation (program->getProgramID(), 0, "position");
            glBindAttribLocation (program->getProgramID(), 1, "colour");
            EXPECT_TRUE (program->link());
            glGenBuffers (1, &buffer);
        }
        if (uploadedSerial != pointsSerial)
        {
            glBindBuffer (GL_ARRAY_BUFFER, buffer);
            glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (points.size() * sizeof (float)), points.data(), GL_STATIC_DRAW);
            uploadedSerial = pointsSerial;
        }

        glViewport (0, 0, w, h);
        glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        program->use();

        line ({ -1.0f, 0.0f, 1.0f, 0.0f }, { 0.1f, 0.1f, 0.3f, 0.2f }, 1.0f);

        const float offset = WaveformCacheFile::offsetFor (WaveformCacheFile::pointIndexFor (header[2], header[3], position), header[5]);
        glUniform1f (glGetUniformLocation (program->getProgramID(), "uOffset"), offset);
        glUniform1f (glGetUniformLocation (program->getProgramID(), "uHZoom"), 50.0f * zoomShown);
        glLineWidth (std::max (1.0f, zoomShown));
        glBindBuffer (GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray (0);
        glEnableVertexAttribArray (1);
        glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 24, nullptr);
        glVertexAttribPointer (1, 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*> (8));
        glDrawArrays (GL_LINES, 0, (GLsizei) (points.size() / 6));

        line ({ 0.0f, -1.0f, 0.0f, 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f }, 1.5f);
        glDisableVertexAttribArray (0);
        glEnableVertexAttribArray (1);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        glLineWidth (1.0f);
    }

    std::mutex mutex;
    std::vector<float> points;
    int pointsSerial = 0, uploadedSerial = -1;
    std::array<int32_t, 6> header {};
    double position = 0.0;
    float zoomShown = 1.0f;
    std::unique_ptr<juce::OpenGLShaderProgram> program;
    GLuint buffer = 0;
    std::vector<uint8_t> merged, reference;
};

/** Pixels of one picture that no pixel of the other within one pixel either way matches to within
    the tolerance in red, green and blue: what anti-aliasing at a line's edge may move. */
int unmatchedPixels (const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, int tolerance)
{
    int unmatched = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto* p = &a[(size_t) (y * w + x) * 4];
            bool matched = false;
            for (int dy = -1; dy <= 1 && ! matched; ++dy)
                for (int dx = -1; dx <= 1 && ! matched; ++dx)
                {
                    const int qx = x + dx, qy = y + dy;
                    if (qx < 0 || qy < 0 || qx >= w || qy >= h)
                        continue;
                    const auto* q = &b[(size_t) (qy * w + qx) * 4];
                    matched = std::abs (p[0] - q[0]) <= tolerance && std::abs (p[1] - q[1]) <= tolerance
                              && std::abs (p[2] - q[2]) <= tolerance;
                }
            unmatched += matched ? 0 : 1;
        }
    return unmatched;
}

TEST (WaveformPictureGuiTest, MergedColumnsDrawThePictureOfEveryPointAtEachZoomStep)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ReferencePictureWaveform view;
    view.setBounds (0, 0, 430, 75); // a deck view's waveform
    view.addToDesktop (0);
    view.setVisible (true);

    for (const int trackSeconds : { 200, 900 })
    {
        decksim::WaveformShape shape;
        shape.pointCount = trackSeconds * shape.pointsPerSecond;
        const auto bytes = decksim::generateWaveformFile (shape);
        const auto file = WaveformCacheFile::parse (bytes.data(), bytes.size());
        ASSERT_TRUE (file.has_value());

        // The zoom buttons' steps out and in from 1.
        for (const float zoom : { 0.421875f, 0.5625f, 0.75f, 1.0f, 1.2f, 1.44f, 1.728f, 2.0736f, 2.48832f })
        {
            view.show (*file, 61.3, zoom);
            ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return view.hasDrawnLatest(); }, std::chrono::seconds (20)));
            const auto [merged, reference] = view.pictures();
            ASSERT_EQ (merged.size(), reference.size());

            const int w = view.getWidth(), h = view.getHeight();
            int waveformPixels = 0; // neither black nor the playhead's white
            for (size_t i = 0; i < reference.size(); i += 4)
                waveformPixels += reference[i + 1] > 60 && reference[i + 2] < 250 ? 1 : 0;
            EXPECT_GT (waveformPixels, w * h / 10) << trackSeconds << " s at zoom " << zoom;

            // One and a half per cent: the tips of lines that land a pixel apart, the colour of a
            // column whose points change colour.
            const int limit = w * h * 3 / 200;
            EXPECT_LE (unmatchedPixels (merged, reference, w, h, 48), limit) << trackSeconds << " s at zoom " << zoom;
            EXPECT_LE (unmatchedPixels (reference, merged, w, h, 48), limit) << trackSeconds << " s at zoom " << zoom;
        }
    }
    view.removeFromDesktop();
}
} // namespace
