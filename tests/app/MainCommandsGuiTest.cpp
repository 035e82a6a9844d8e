#include "app/MainComponent.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct MainCommandsGuiTest : ::testing::Test
{
    void SetUp() override { testsupport::clearTemporaryHome(); }

    juce::ScopedJuceInitialiser_GUI gui;

    static juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }
};

TEST_F (MainCommandsGuiTest, GoLiveTwiceReturnsToGoLive)
{
    MainComponent content ({});
    auto* button = findButton (content, "Go Live");
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff00008b));

    button->triggerClick();
    testsupport::pumpMessages (std::chrono::milliseconds (50)); // clicks are delivered asynchronously
    EXPECT_TRUE (content.isShowLive());
    EXPECT_EQ (button->getButtonText(), "Stop");
    EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff800080));

    content.toggleLive();
    EXPECT_FALSE (content.isShowLive());
    EXPECT_EQ (button->getButtonText(), "Go Live");
    EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff00008b));
}

// Live or not: an edit made mid-show must survive a crash, so the autosave never skips.
TEST_F (MainCommandsGuiTest, AutosaveWritesBothFilesWhileLiveAndAfter)
{
    MainComponent content ({});
    const auto cues = CueStore::getDefaultFile();
    const auto offsets = OffsetStore::getDefaultFile();
    cues.deleteFile();
    offsets.deleteFile();

    content.toggleLive();
    content.autosave();
    content.waitForAutosave();
    EXPECT_TRUE (cues.existsAsFile());
    EXPECT_TRUE (offsets.existsAsFile());

    cues.deleteFile();
    offsets.deleteFile();
    content.toggleLive();
    content.autosave(); // writes both even with nothing changed
    content.waitForAutosave();
    EXPECT_TRUE (cues.existsAsFile());
    EXPECT_TRUE (offsets.existsAsFile());
}
} // namespace
