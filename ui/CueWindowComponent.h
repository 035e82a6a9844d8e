#pragma once

#include "ui/CueFlash.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The cue window's content: the timecode in large white digits over the next cue and its countdown
    in red, which flashes white and fades back over ten paints. It computes nothing: the main window's
    refresh writes both texts and starts the flash. Message thread. */
class CueWindowComponent : public juce::Component
{
public:
    CueWindowComponent();

    void setCue (const juce::String& timecodeText, const juce::String& nextCueText);
    /** Starts a flash unless one is under way. */
    void flash();

    /** The next-cue colour while flashing at this level (0 to 1). */
    static juce::Colour flashColour (float level) { return CueFlash::flashColour (level); }

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::Label& getTimecodeLabel() const { return timecodeLabel; }
    const juce::Label& getNextCueLabel() const { return nextCueLabel; }
    float getFlashLevel() const { return nextCueFlash.getLevel(); }

private:
    juce::Label timecodeLabel, nextCueLabel;
    CueFlash nextCueFlash { 0.1f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueWindowComponent)
};
