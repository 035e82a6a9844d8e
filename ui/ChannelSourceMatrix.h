#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

/** The settings window's grid of output channels (columns) against sources (rows): a ticked cell
    routes that source to that channel, and a channel carries at most one source. The owner gives it
    the size of its grid (getGridWidth, getGridHeight). Message thread. */
class ChannelSourceMatrix : public juce::Component
{
public:
    using Routing = std::unordered_map<uint8_t, int>;

    static constexpr int maxChannels = 256;
    static constexpr int headerHeight = 24;
    static constexpr int nameWidth = 80;
    static constexpr int cellWidth = 60;
    static constexpr int cellHeight = 30;

    /** One column per channel up to the highest index in the map; the cells of codes 1 and 2 ticked. */
    explicit ChannelSourceMatrix (const Routing& routing);
    ~ChannelSourceMatrix() override = default;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** 1 to 256 columns; the cells of the channels that remain are kept. Any other count is ignored. */
    void setNumChannels (int n);
    int getNumChannels() const { return numChannels; }
    int getNumSources() const { return (int) sourceIds.size(); }

    /** One entry per column: the code of the source ticked in it, or 0. */
    Routing getRouting() const;

    /** Ticks or clears cell (row, channel) as a click there would. */
    void clickCell (int row, int channel);
    bool isTicked (int row, int channel) const;

    int getGridWidth() const { return nameWidth + cellWidth * numChannels; }
    int getGridHeight() const { return headerHeight + cellHeight * getNumSources(); }

private:
    int numChannels = 0;
    juce::StringArray sourceNames { "Timecode", "Metronome" };
    std::vector<int> sourceIds { 1, 2 };
    std::vector<std::vector<bool>> routes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSourceMatrix)
};
