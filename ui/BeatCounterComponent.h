#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** The beat in the bar as four boxes, the current one lit. Message thread only. */
class BeatCounterComponent : public juce::Component
{
public:
    /** 1 to 4 lights that box, anything else none. A value above 4 is taken as 0 without a repaint
        (the lit box stays until the next one); an unchanged value does nothing. */
    void setBeat (int32_t newBeat);
    int32_t getBeat() const { return beat; }

    /** The box of beat k (0 to 3) in a component of the given width. */
    static juce::Rectangle<int> boxBounds (int k, int width, int height);

    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    int32_t beat = 0;
};
