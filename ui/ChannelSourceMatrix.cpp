/*
 * Shows the routing grid and edits it. The Routing map is unpacked into a source-by-channel table
 * of ticks, clicks toggle cells while keeping one source per channel, and getRouting packs the
 * table back into one entry per column.
 */
#include "ui/ChannelSourceMatrix.h"

#include "ui/GlyphFallback.h"

#include <algorithm>

ChannelSourceMatrix::ChannelSourceMatrix (const Routing& routing)
{
    // Entries of any code count for the columns, so a channel routed to an unknown source still shows.
    for (const auto& [channel, code] : routing)
        numChannels = std::max (numChannels, (int) channel + 1);

    // One row per entry of sourceIds, each numChannels wide. Channel keys are uint8_t, so there
    // are never more than 256 columns.
    routes.assign (sourceIds.size(), std::vector<bool> ((size_t) numChannels, false));

    for (const auto& [channel, code] : routing)
    {
        const auto row = std::find (sourceIds.begin(), sourceIds.end(), code);
        // Each channel appears once as a map key, so at most one cell per column starts ticked.
        if (row != sourceIds.end() && code != 0)
            routes[(size_t) (row - sourceIds.begin())][channel] = true;
    }

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChannelSourceMatrix::setNumChannels (int n)
{
    // Rows keep their existing ticks, and new columns start cleared.
    if (n < 1 || n > maxChannels)
        return;

    for (auto& row : routes)
        row.resize ((size_t) n, false);
    numChannels = n;
    repaint();
}

ChannelSourceMatrix::Routing ChannelSourceMatrix::getRouting() const
{
    Routing routing;
    for (int c = 0; c < numChannels; ++c)
    {
        int code = 0;
        // The first ticked row wins. clickCell keeps at most one tick per column anyway.
        for (size_t r = 0; r < routes.size(); ++r)
        {
            if (routes[r][(size_t) c])
            {
                code = sourceIds[r];
                break;
            }
        }
        routing[(uint8_t) c] = code;
    }
    return routing;
}

bool ChannelSourceMatrix::isTicked (int row, int channel) const
{
    // Out-of-range cells read as unticked rather than indexing past the table.
    return row >= 0 && row < getNumSources() && channel >= 0 && channel < numChannels
           && routes[(size_t) row][(size_t) channel];
}

void ChannelSourceMatrix::clickCell (int row, int channel)
{
    if (row < 0 || row >= getNumSources() || channel < 0 || channel >= numChannels)
        return;

    if (routes[(size_t) row][(size_t) channel])
    {
        routes[(size_t) row][(size_t) channel] = false;
    }
    else
    {
        // A channel carries one source: the tick moves here from any other row.
        for (auto& other : routes)
            other[(size_t) channel] = false;
        routes[(size_t) row][(size_t) channel] = true;
    }
    repaint();
}

void ChannelSourceMatrix::mouseDown (const juce::MouseEvent& event)
{
    const auto x = event.position.x;
    const auto y = event.position.y;
    // Clicks on the name column or the header row are ignored.
    if (! (x > (float) nameWidth && y > (float) headerHeight))
        return;

    // For example, x = 200 gives (200 - 80) / 60 = 2, the column headed "3". A click below or
    // right of the grid is dropped by clickCell's range check.
    clickCell ((int) ((y - (float) headerHeight) / (float) cellHeight), (int) ((x - (float) nameWidth) / (float) cellWidth));
}

void ChannelSourceMatrix::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x00000000));
    g.setColour (juce::Colour (0xffffffff));
    // A whole font each time: setFont with a height alone keeps the face of the last tick.
    const juce::Font textFont (14.0f);
    g.setFont (textFont);

    for (int c = 0; c < numChannels; ++c)
    {
        const juce::Rectangle<int> header (nameWidth + cellWidth * c, 0, cellWidth, headerHeight);
        g.drawText (juce::String (c + 1), header, juce::Justification::centred, true);
        g.drawRect (header, 1);
    }

    // JUCE's default faces have no "✅": a face that has it draws the tick.
    static const auto tick = juce::String::fromUTF8 ("\xe2\x9c\x85");
    // The tick's font is chosen once per paint, not once per cell.
    const auto tickFont = GlyphFallback::wholeTextFont (tick, juce::Font (18.0f));
    for (int r = 0; r < getNumSources(); ++r)
    {
        const juce::Rectangle<int> name (0, headerHeight + cellHeight * r, nameWidth, cellHeight);
        // The font is reset for each row, because the previous row's last tick left tickFont set.
        g.setFont (textFont);
        g.drawText (sourceNames[r], name, juce::Justification::centred, true);
        g.drawRect (name, 1);

        for (int c = 0; c < numChannels; ++c)
        {
            const juce::Rectangle<int> cell (nameWidth + cellWidth * c, headerHeight + cellHeight * r, cellWidth, cellHeight);
            g.drawRect (cell, 1);
            if (routes[(size_t) r][(size_t) c])
            {
                g.setFont (tickFont);
                g.drawText (tick, cell, juce::Justification::centred, true);
            }
        }
    }
}
