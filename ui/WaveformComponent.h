#pragma once

#include "ui/WaveformCacheFile.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/** One track's waveform drawn with OpenGL, scrolled so that the play position stays under the white
    playhead at the centre. While its strip is read back (the video sender runs and reads this view),
    it also draws a fixed 1280 x 100 strip of it, with a colour bar along its bottom, off screen, and
    reads it back into stripPixels.

    A frame is drawn only when what the view shows changes: a new position, a new file, a zoom, a new
    size. The lines are merged to about one per pixel column, once per file and zoom, so a frame costs
    the same for a short track and a long one.

    The message thread loads files and sets the position and zoom; the context's render thread draws. */
class WaveformComponent : public juce::OpenGLAppComponent
{
public:
    static constexpr int stripWidth = 1280;
    static constexpr int stripHeight = 100;
    static constexpr std::size_t stripBytes = (std::size_t) stripWidth * stripHeight * 4;

    WaveformComponent();
    ~WaveformComponent() override;

    /** Message thread: loads the cache file of that name (md5Hex of the track title) and returns
        true when it loaded whole. A failure leaves the view black. */
    bool loadWaveform (const juce::String& cacheFileName);

    /** Message thread: the play position in seconds. A view whose position moves draws a frame for
        every call, the repeated positions of the next moments included, so a playing deck scrolls at
        the owner's refresh rate; a standing one draws no more. */
    void setPosition (double seconds);

    /** Message thread: installs a file that is already read (what loadWaveform does after reading). */
    void install (WaveformCacheFile file);

    /** Where the views look up a track's file: "cache" in the data folder. */
    static juce::File getCacheFolder();

    /** The zoom factor the owner writes directly (message thread); a new value draws a frame. The
        render thread reads it once per frame. */
    class Zoom
    {
    public:
        explicit Zoom (WaveformComponent& viewToUse) : view (viewToUse) {}
        Zoom& operator= (float newZoom);
        float load() const { return value.load(); }
        operator float() const { return value.load(); }

    private:
        WaveformComponent& view;
        std::atomic<float> value { 1.0f };
    };
    Zoom zoom { *this };

    /** The last strip read back, rows bottom first, R, G, B, A; the video sender copies it under
        stripMutex. Never resized, so its address stays valid. */
    std::vector<uint8_t> stripPixels;
    std::mutex stripMutex;

    /** Whether the strip is drawn and read back: only while the video sender reads it. Switching on
        is for the message thread (it draws the strip at once); off, any thread. */
    void setStripReadBack (bool shouldReadBack);
    bool isStripReadBack() const { return stripReadBack.load(); }

    /** How many strips have been read back, and frames drawn, since construction. Any thread. */
    int getStripFrameCount() const { return stripFrames.load(); }
    int getFrameCount() const { return frames.load(); }

    /** True when the last frame drawn showed everything the message thread set so far. Any thread. */
    bool hasDrawnLatest() const { return drawnChange.load() == requestedChange.load(); }

    bool isLoaded() const;

    void paint (juce::Graphics&) override {}
    void resized() override;

    // The context's thread.
    void render() override;
    void initialise() override {}
    void shutdown() override {}

protected:
    // The context's thread.
    void newOpenGLContextCreated() override;
    void openGLContextClosing() override;

private:
    void renderOpenGL() override;

    /** What one frame draws, read from the members under dataMutex. */
    struct FrameData
    {
        bool loaded = false;
        float pointIndex = 0.0f, offset = 0.0f;
        std::array<float, 4> bar {};
        std::shared_ptr<const std::vector<float>> vertices;
        int32_t pointCount = 0;
        uint32_t generation = 0;
    };

    /** Lines in a buffer of their own, merged for one points-per-column; the context's thread only. */
    struct Lines
    {
        uint32_t vbo = 0;
        uint32_t generation = 0;
        double perColumn = -1.0; // what they were merged for; -1 before the first upload
        int32_t lineCount = 0;
    };

    /** Message thread: asks the context for a frame showing what is set now. */
    void requestFrame();

    /** The context's thread: takes the frame's data under dataMutex. */
    FrameData takeFrameData();

    /** The strip pass; the context's thread, without dataMutex. */
    void renderStrip (const FrameData& frame);
    /** The context's thread: the lines merged for this zoom and width, merged and uploaded anew only
        for a new file, context or points-per-column. */
    void drawWaveform (Lines& lines, const FrameData& frame, float hZoom, float lineWidthPixels, int viewportWidth);
    void drawFixedLine (const std::array<float, 4>& endPoints, const std::array<float, 4>& colour, float width);
    void setUniforms (float offset, float hZoom);

    std::array<int32_t, 6> header {};
    std::vector<int8_t> pairData;
    std::vector<uint32_t> colours;
    bool loaded = false;
    std::atomic<double> position { 0.0 };
    std::unique_ptr<juce::OpenGLShaderProgram> shader;
    uint32_t fbo = 0, texture = 0;
    const float baseZoom = 50.0f;
    std::shared_ptr<const std::vector<float>> vertices; // never changed once made, so frames merge without the lock
    int32_t vertexCount = 0;
    uint32_t generation = 0; // counts the files installed: new lines are due
    mutable std::mutex dataMutex; // guards header, pairData, colours, vertices, vertexCount, loaded, generation

    Lines viewLines, stripLines; // the context's thread only

    std::atomic<int> viewWidth { 0 }, viewHeight { 0 }; // the bounds as the render thread may read them
    std::atomic<int> stripFrames { 0 }, frames { 0 };
    std::atomic<bool> stripReadBack { false };
    std::atomic<bool> stripDue { false }; // the strip's picture changed since it was last read back
    std::atomic<uint32_t> requestedChange { 0 }, drawnChange { 0 };
    uint32_t lastMoveMs = 0; // message thread: when the position last changed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComponent)
};
