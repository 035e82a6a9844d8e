#include "ui/WaveformComponent.h"

#include "platform/DataFolder.h"
#include "ui/WaveformColumns.h"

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

// How long a view whose position stopped changing goes on drawing each refresh: a deck's states
// arrive at their own pace, a little slower than the refresh, and a playing deck still scrolls on
// every refresh.
constexpr uint32_t movingForMs = 250;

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
    // a frame is asked for when what the view shows changes instead. paint draws nothing, so the
    // context paints no component image over the GL output either.
    openGLContext.setContinuousRepainting (false);
    openGLContext.setComponentPaintingEnabled (false);

    stripPixels.assign (stripBytes, 0);
}

WaveformComponent::~WaveformComponent()
{
    shutdownOpenGL();
}

WaveformComponent::Zoom& WaveformComponent::Zoom::operator= (float newZoom)
{
    const float old = value.exchange (newZoom);
    if (! (old == newZoom))
        view.requestFrame();
    return *this;
}

void WaveformComponent::requestFrame()
{
    ++requestedChange;
    openGLContext.triggerRepaint();
}

void WaveformComponent::setPosition (double seconds)
{
    const auto now = juce::Time::getMillisecondCounter();
    const double old = position.load();
    if (! (seconds == old) && ! (std::isnan (seconds) && std::isnan (old)))
    {
        position = seconds;
        lastMoveMs = now;
        stripDue = true;
    }
    else if (now - lastMoveMs > movingForMs)
    {
        return; // standing: the last frame shows it
    }
    requestFrame();
}

void WaveformComponent::setStripReadBack (bool shouldReadBack)
{
    stripReadBack = shouldReadBack;
    if (shouldReadBack)
    {
        stripDue = true;
        requestFrame();
    }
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
    requestFrame(); // black until a file loads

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
    auto newVertices = std::make_shared<const std::vector<float>> (std::move (file.vertices));
    {
        const std::lock_guard<std::mutex> lock (dataMutex);
        header = file.header;
        std::swap (pairData, file.pairData);
        std::swap (colours, file.colours);
        std::swap (vertices, newVertices);
        vertexCount = file.vertexCount;
        loaded = true;
        ++generation;
    } // the previous file's arrays are freed here, outside the lock, unless a frame still draws them

    stripDue = true;
    requestFrame();
}

void WaveformComponent::resized()
{
    viewWidth = getWidth();
    viewHeight = getHeight();
    requestFrame();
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

    glGenBuffers (1, &viewLines.vbo);
    glGenBuffers (1, &stripLines.vbo);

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

    // A new context has empty buffers and an empty strip; the frame that shows them is due.
    viewLines.perColumn = stripLines.perColumn = -1.0;
    stripDue = true;
    openGLContext.triggerRepaint();
}

void WaveformComponent::openGLContextClosing()
{
    glDeleteTextures (1, &texture);
    glDeleteFramebuffers (1, &fbo);
    for (auto* lines : { &viewLines, &stripLines })
    {
        glDeleteBuffers (1, &lines->vbo);
        *lines = {};
    }
    texture = fbo = 0;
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

void WaveformComponent::drawWaveform (Lines& lines, const FrameData& frame, float hZoom, float lineWidthPixels,
                                      int viewportWidth)
{
    // Points that share a pixel column become one line; below two to a column each keeps its own,
    // whatever the zoom, so the unmerged lines are uploaded once.
    double perColumn = WaveformColumns::pointsPerColumn (frame.pointCount, hZoom, viewportWidth);
    if (! (perColumn >= WaveformColumns::minPointsToMerge))
        perColumn = 0.0;

    if (lines.generation != frame.generation || lines.perColumn != perColumn)
    {
        const auto merged = WaveformColumns::merge (*frame.vertices, WaveformCacheFile::floatsPerVertex, perColumn);
        glBindBuffer (GL_ARRAY_BUFFER, lines.vbo);
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (merged.size() * sizeof (float)), merged.data(), GL_STATIC_DRAW);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        lines.generation = frame.generation;
        lines.perColumn = perColumn;
        lines.lineCount = (int32_t) (merged.size() / (2 * WaveformCacheFile::floatsPerVertex));
    }

    // Only the lines that can reach the view: the same pixels at a fraction of the work.
    const float margin = viewportWidth > 0 ? (lineWidthPixels + 2.0f) / (float) viewportWidth : 1.0f;
    const auto points = WaveformCacheFile::visiblePoints (frame.offset, hZoom, frame.pointCount, margin);
    const auto [first, count] = WaveformColumns::linesFor (points, perColumn, lines.lineCount);
    if (count <= 0)
        return;

    setUniforms (frame.offset, hZoom);
    glBindBuffer (GL_ARRAY_BUFFER, lines.vbo);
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
    // The lock is held only to read the members, never while merging, drawing or reading the strip
    // back, so a load on the message thread waits for little.
    const std::lock_guard<std::mutex> lock (dataMutex);

    FrameData frame;
    frame.loaded = loaded && vertices != nullptr;
    if (! frame.loaded)
        return frame;

    // Read once for the frame; neither a NaN nor an infinity reaches the shader.
    frame.pointIndex = WaveformCacheFile::pointIndexFor (header[2], header[3], position.load());
    frame.offset = WaveformCacheFile::offsetFor (frame.pointIndex, header[5]);
    frame.bar = WaveformCacheFile::colourBarFor (colours, frame.pointIndex);
    frame.vertices = vertices;
    frame.pointCount = vertexCount / 2;
    frame.generation = generation;
    return frame;
}

void WaveformComponent::renderOpenGL()
{
    // Taken before the frame reads anything, so that a change made while it draws asks for another;
    // marked drawn only once the whole frame, strip included, is done.
    const auto change = requestedChange.load();
    render();
    ++frames;
    drawnChange = change;
}

void WaveformComponent::render()
{
    if (viewLines.vbo == 0 || shader == nullptr)
        return;

    // Taken before the data, so that a change made during this frame asks for another.
    const bool strip = stripDue.exchange (false) && stripReadBack.load();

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
    drawWaveform (viewLines, frame, baseZoom * viewZoom, lineWidth, viewportWidth);

    drawFixedLine (playhead, white, 1.5f);

    glDisableVertexAttribArray (0);
    glEnableVertexAttribArray (1);
    glLineWidth (1.0f);
    if (strip)
        renderStrip (frame);
}

void WaveformComponent::renderStrip (const FrameData& frame)
{
    glBindFramebuffer (GL_FRAMEBUFFER, fbo);
    glViewport (0, 0, stripWidth, stripHeight);
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The owner's zoom does not apply.
    drawWaveform (stripLines, frame, baseZoom, 1.0f, stripWidth);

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
