#pragma once

#include "ui/GlyphFallbackLookAndFeel.h"

/** The settings window's device selector look: black combo boxes with a grey outline and a white
    chevron. One instance, made on first use. */
class AudioDeviceSelectorStyle : public GlyphFallbackLookAndFeel
{
public:
    static AudioDeviceSelectorStyle& getInstance();

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
};
