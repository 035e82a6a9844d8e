#include "ui/WaveformComponent.h"

#include "platform/DataFolder.h"

#include <cmath>
#include <cstdio>

using namespace juce::gl;

namespace
{
const char* const vertexShaderText = R"(
attribute vec2 position;
attribute vec4 colour;
uniform float uOffset;
uniform float uHZoom;
varying vec4 vColour;
varying float vHeight;
void main()
{
    float x = (position.x - uOffset) * uHZoom;
    gl_Position = vec4 (x, position.y, 0.0, 1.0);
    vColour = colour;
    vHeight = position.y * 0.5 + 0.5;
}
)";

const char* const fragmentShaderText = R"(
varying vec4 vColour;
varying float vHeight;
void main()
{
    gl_FragColor = vColour;
}
)";

// Bigger than any file the deck receiver writes by far; a larger file is read only this far.
constexpr juce::int64 maxFileBytes = 256 * 1024 * 1024;

const std::array<float, 4> white { 1.0f, 1.0f, 1.0f, 1.0f };
const std::array<float, 4> centreLineColour { 0.1f, 0.1f, 0.3f, 0.2f };
const std::array<float, 4> centreLine { -1.0f, 0.0f, 1.0f, 0.0f };
const std::array<float, 4> playhead { 0.0f, -1.0f, 0.0f, 1.0f };

bool isPlainFileName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\");
}
} // namespace

WaveformComponent::WaveformComponent()
{
    // The base has made the component opaque, made itself the renderer, attached the context and
    // turned continuous repainting on. Continuously repainting, a context renders as fast as its
    // swap returns, over a thousand frames a second where the swap does not wait for the display;
    // the 16 ms timer paces the frames instead. paint draws nothing, so the context paints no
    // component image over the GL output either.
    openGLContext.setContinuousRepainting (false);
    openGLContext.setComponentPaintingEnabled (false);

    stripPixels.assign (stripBytes, 0);
    startTimer (16);
}

WaveformComponent::~WaveformComponent()
{
    stopTimer();
    shutdownOpenGL();
}

juce::File WaveformComponent::getCacheFolder()
{
    return platform::getDataFolder().getChildFile ("cache");
}

bool WaveformComponent::isLoaded() const
{
    const std::lock_guard<std::mutex> lock (dataMutex);
    return loaded;
}

bool WaveformComponent::loadWaveform (const juce::String& cacheFileName)
{
    {
        const std::lock_guard<std::mutex> lock (dataMutex);
        loaded = false;
        pairData.clear();
        colours.clear();
    }

    // Only a name inside the cache folder: the callers pass an MD5 digest.
    const auto file = getCacheFolder().getChildFile (isPlainFileName (cacheFileName) ? cacheFileName : juce::String ("-"));
    std::printf ("Loading waveform from %s\n", file.getFullPathName().toRawUTF8());

    if (! isPlainFileName (cacheFileName) || ! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk() || in.getTotalLength() < WaveformCacheFile::headerSize)
        return false;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) std::min (in.getTotalLength(), maxFileBytes));

    auto parsed = WaveformCacheFile::parse (bytes.getData(), bytes.getSize());
    if (! parsed.has_value())
        return false;

    install (std::move (*parsed));
    return true;
}

void WaveformComponent::install (WaveformCacheFile file)
{
    {
        const std::lock_guard<std::mutex> lock (dataMutex);
        header = file.header;
        std::swap (pairData, file.pairData);
        std::swap (colours, file.colours);
        std::swap (vertices, file.vertices);
        vertexCount = file.vertexCount;
        loaded = true;
        verticesDirty = true;
    } // the previous file's arrays are freed here, outside the lock

    openGLContext.triggerRepaint();
}

void WaveformComponent::resized()
{
    viewWidth = getWidth();
    viewHeight = getHeight();
}

void WaveformComponent::timerCallback()
{
    openGLContext.triggerRepaint();
}

void WaveformComponent::newOpenGLContextCreated()
{
    auto program = std::make_unique<juce::OpenGLShaderProgram> (openGLContext);
    if (program->addVertexShader (vertexShaderText) && program->addFragmentShader (fragmentShaderText))
    {
        glBindAttribLocation (program->getProgramID(), 0, "position");
        glBindAttribLocation (program->getProgramID(), 1, "colour");
        if (program->link())
            shader = std::move (program);
    }
    if (shader == nullptr)
        std::printf ("Error: %s\n", program->getLastError().toRawUTF8());

    glEnable (GL_MULTISAMPLE);
    glEnable (GL_LINE_SMOOTH);
    glHint (GL_LINE_SMOOTH_HINT, GL_NICEST);

    glGenBuffers (1, &vbo);

    glEnable (GL_FRAMEBUFFER_SRGB);

    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, stripWidth, stripHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture (GL_TEXTURE_2D, 0);

    glGenFramebuffers (1, &fbo);
    glBindFramebuffer (GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers (1, &drawBuffer);
    (void) glCheckFramebufferStatus (GL_FRAMEBUFFER);
    glBindFramebuffer (GL_FRAMEBUFFER, 0);

    // A new context has an empty buffer.
    const std::lock_guard<std::mutex> lock (dataMutex);
    if (loaded)
        verticesDirty = true;
}

void WaveformComponent::openGLContextClosing()
{
    glDeleteTextures (1, &texture);
    glDeleteFramebuffers (1, &fbo);
    glDeleteBuffers (1, &vbo);
    texture = fbo = vbo = 0;
    uploadedVertexCount = 0;
    shader.reset();
}

void WaveformComponent::setUniforms (float offset, float hZoom)
{
    shader->use();
    glUniform1f (glGetUniformLocation (shader->getProgramID(), "uOffset"), offset);
    glUniform1f (glGetUniformLocation (shader->getProgramID(), "uHZoom"), hZoom);
}

void WaveformComponent::drawFixedLine (const std::array<float, 4>& endPoints, const std::array<float, 4>& colour, float width)
{
    setUniforms (0.0f, 1.0f);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glDisableVertexAttribArray (1);
    glVertexAttrib4f (1, colour[0], colour[1], colour[2], colour[3]);
    glEnableVertexAttribArray (0);
    glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 0, endPoints.data());
    glLineWidth (width);
    glDrawArrays (GL_LINES, 0, 2);
}

void WaveformComponent::drawWaveform (float offset, float hZoom, float lineWidthPixels, int viewportWidth,
                                      int32_t vertices)
{
    // Only the points that can reach the view: the same pixels at a fiftieth of the work at zoom 1.
    const float margin = viewportWidth > 0 ? (lineWidthPixels + 2.0f) / (float) viewportWidth : 1.0f;
    const auto [first, count] = WaveformCacheFile::visiblePoints (offset, hZoom, vertices / 2, margin);
    if (count <= 0)
        return;

    setUniforms (offset, hZoom);
    glBindBuffer (GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray (0);
    glEnableVertexAttribArray (1);
    constexpr auto stride = (GLsizei) (WaveformCacheFile::floatsPerVertex * sizeof (float));
    glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer (1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*> (2 * sizeof (float)));
    glDrawArrays (GL_LINES, first * 2, count * 2);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
}

WaveformComponent::FrameData WaveformComponent::takeFrameData()
{
    // The lock is held only to read the members and hand the vertices to the buffer, never while
    // drawing or reading the strip back, so a load on the message thread waits for little.
    const std::lock_guard<std::mutex> lock (dataMutex);

    FrameData frame;
    frame.loaded = loaded;
    if (! loaded)
        return frame;

    if (verticesDirty)
    {
        glBindBuffer (GL_ARRAY_BUFFER, vbo);
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (vertices.size() * sizeof (float)), vertices.data(), GL_STATIC_DRAW);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        verticesDirty = false;
        uploadedVertexCount = vertexCount;
    }

    // Read once for the frame; neither a NaN nor an infinity reaches the shader.
    frame.pointIndex = WaveformCacheFile::pointIndexFor (header[2], header[3], position.load());
    frame.offset = WaveformCacheFile::offsetFor (frame.pointIndex, header[5]);
    frame.bar = WaveformCacheFile::colourBarFor (colours, frame.pointIndex);
    frame.vertexCount = uploadedVertexCount; // what the buffer holds
    return frame;
}

void WaveformComponent::render()
{
    if (vbo == 0 || shader == nullptr)
        return;

    const auto scale = openGLContext.getRenderingScale();
    const int viewportWidth = juce::roundToInt (std::max (0, viewWidth.load()) * scale);
    glViewport (0, 0, viewportWidth, juce::roundToInt (std::max (0, viewHeight.load()) * scale));
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);

    const auto frame = takeFrameData();
    if (! frame.loaded)
        return; // the strip keeps its last contents

    float viewZoom = zoom.load();
    if (! std::isfinite (viewZoom))
        viewZoom = 1.0f;

    drawFixedLine (centreLine, centreLineColour, 1.0f);

    const float lineWidth = std::max (1.0f, viewZoom);
    glLineWidth (lineWidth);
    drawWaveform (frame.offset, baseZoom * viewZoom, lineWidth, viewportWidth, frame.vertexCount);

    drawFixedLine (playhead, white, 1.5f);

    glDisableVertexAttribArray (0);
    glEnableVertexAttribArray (1);
    glLineWidth (1.0f);
    renderStrip (frame);
}

void WaveformComponent::renderStrip (const FrameData& frame)
{
    glBindFramebuffer (GL_FRAMEBUFFER, fbo);
    glViewport (0, 0, stripWidth, stripHeight);
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The owner's zoom does not apply.
    drawWaveform (frame.offset, baseZoom, 1.0f, stripWidth, frame.vertexCount);

    drawFixedLine (playhead, white, 1.5f);
    glLineWidth (1.0f);

    // The colour bar: the bottom 20 rows.
    static const float barVertices[] = { -1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -0.6f,
                                         -1.0f, -1.0f, 1.0f, -0.6f, -1.0f, -0.6f };
    setUniforms (0.0f, 1.0f);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glDisableVertexAttribArray (1);
    glVertexAttrib4f (1, frame.bar[0], frame.bar[1], frame.bar[2], frame.bar[3]);
    glEnableVertexAttribArray (0);
    glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 0, barVertices);
    glDrawArrays (GL_TRIANGLES, 0, 6);
    glDisableVertexAttribArray (0);
    glEnableVertexAttribArray (1);

    glReadBuffer (GL_COLOR_ATTACHMENT0);
    {
        const std::lock_guard<std::mutex> stripLock (stripMutex);
        glReadPixels (0, 0, stripWidth, stripHeight, GL_RGBA, GL_UNSIGNED_BYTE, stripPixels.data());
    }
    ++stripFrames;

    if (const auto error = glGetError(); error != GL_NO_ERROR)
        std::printf ("Error: %d\n", (int) error);
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
}
