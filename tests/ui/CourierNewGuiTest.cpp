#include "ui/CourierNew.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

TEST (CourierNew, FallsBackToAMonospacedFaceThatIsInstalled)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto name = CourierNew::getFaceName();
    const auto installed = juce::Font::findAllTypefaceNames();

    if (installed.contains ("Courier New", true))
        EXPECT_EQ (name, "Courier New");
    else
        EXPECT_EQ (name, "Liberation Mono"); // fonts-liberation is a dependency

    // Monospaced: every digit as wide as every other, so the timecode never shifts.
    const auto font = CourierNew::font (90.0f);
    EXPECT_FLOAT_EQ (font.getStringWidthFloat ("1"), font.getStringWidthFloat ("8"));
    EXPECT_FLOAT_EQ (font.getStringWidthFloat ("00:00:00:00"), font.getStringWidthFloat ("11:11:11:11"));
}
