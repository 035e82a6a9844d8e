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
    playhead at the centre. Every frame also draws a fixed 1280 x 100 strip of it, with a colour bar
    along its bottom, off screen, and reads it back into stripPixels for the video sender.

    The message thread loads files and sets the position and zoom; the context's render thread draws. */
class WaveformComponent : public juce::OpenGLAppComponent,
                          public juce::Timer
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

    /** Message thread: the play position in seconds. */
    void setPosition (double seconds) { position = seconds; }

    /** Message thread: installs a file that is already read (what loadWaveform does after reading). */
    void install (WaveformCacheFile file);

    /** Where the views look up a track's file: "cache" in the data folder. */
    static juce::File getCacheFolder();

    /** The zoom factor the owner writes directly; the render thread reads it once per frame. */
    std::atomic<float> zoom { 1.0f };

    /** The last strip read back, rows bottom first, R, G, B, A; the video sender copies it under
        stripMutex. Never resized, so its address stays valid. */
    std::vector<uint8_t> stripPixels;
    std::mutex stripMutex;

    /** How many strips have been read back since construction. Any thread. */
    int getStripFrameCount() const { return stripFrames.load(); }

    bool isLoaded() const;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void timerCallback() override;

    // The context's thread.
    void render() override;
    void initialise() override {}
    void shutdown() override {}

private:
    void newOpenGLContextCreated() override;
    void openGLContextClosing() override;

    /** What one frame draws, read from the members under dataMutex. */
    struct FrameData
    {
        bool loaded = false;
        float pointIndex = 0.0f, offset = 0.0f;
        std::array<float, 4> bar {};
        int32_t vertexCount = 0;
    };

    /** The context's thread: takes the frame's data under dataMutex, uploading new vertices first. */
    FrameData takeFrameData();

    /** The strip pass; the context's thread, without dataMutex. */
    void renderStrip (const FrameData& frame);
    void drawWaveform (float offset, float hZoom, float lineWidthPixels, int viewportWidth, int32_t vertices);
    void drawFixedLine (const std::array<float, 4>& endPoints, const std::array<float, 4>& colour, float width);
    void setUniforms (float offset, float hZoom);

    std::array<int32_t, 6> header {};
    std::vector<int8_t> pairData;
    std::vector<uint32_t> colours;
    bool loaded = false;
    std::atomic<double> position { 0.0 };
    std::unique_ptr<juce::OpenGLShaderProgram> shader;
    uint32_t vbo = 0, fbo = 0, texture = 0;
    const float baseZoom = 50.0f;
    std::vector<float> vertices;
    int32_t vertexCount = 0;
    bool verticesDirty = false;
    mutable std::mutex dataMutex; // guards header, pairData, colours, vertices, vertexCount, loaded, verticesDirty
    int32_t uploadedVertexCount = 0; // the vertices in vbo; the context's thread only

    std::atomic<int> viewWidth { 0 }, viewHeight { 0 }; // the bounds as the render thread may read them
    std::atomic<int> stripFrames { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComponent)
};
