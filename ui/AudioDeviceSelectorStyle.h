#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings window's device selector look: black combo boxes with a grey outline and a white
    chevron. One instance, made on first use. */
class AudioDeviceSelectorStyle : public juce::LookAndFeel_V4
{
public:
    static AudioDeviceSelectorStyle& getInstance();

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
};
