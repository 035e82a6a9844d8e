#include "app/MainComponent.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <optional>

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

// A full disk: every autosave and the save at quit fail, and each file says so once, until a save
// of it succeeds; then its next failure speaks again.
TEST_F (MainCommandsGuiTest, AFailedSaveSaysSoOncePerFileUntilASaveOfItSucceeds)
{
    const auto cues = CueStore::getDefaultFile(), offsets = OffsetStore::getDefaultFile();
    ASSERT_TRUE (cues.getParentDirectory().createDirectory());
    ASSERT_TRUE (cues.replaceWithText ("Intro,Song,1,sendOSC(\"/intro\")\n", false, false, "\n"));
    ASSERT_TRUE (offsets.replaceWithText ("Song,30\n", false, false, "\n"));
    const auto lineFor = [] (const char* what, const juce::File& file)
    { return "Error: " + juce::String (what) + " could not be saved to " + file.getFullPathName() + ";"; };
    const auto count = [] (const juce::String& text, const juce::String& line)
    {
        int n = 0;
        for (int at = text.indexOf (line); at >= 0; at = text.indexOf (at + 1, line))
            ++n;
        return n;
    };

    testsupport::StdoutCapture capture;
    struct Step
    {
        bool diskFull;
        bool quit;
        int linesSoFar; // for each file
    };
    auto content = std::make_unique<MainComponent> (std::function<void()> {});
    for (const auto& step : { Step { true, false, 1 }, Step { true, false, 1 }, Step { true, true, 1 },
                              Step { false, false, 1 }, Step { true, false, 2 }, Step { true, true, 2 } })
    {
        if (content == nullptr)
            content = std::make_unique<MainComponent> (std::function<void()> {});
        {
            std::optional<testsupport::ScopedFileSizeLimit> limit;
            if (step.diskFull)
                limit.emplace (4);
            if (step.quit)
                content.reset();
            else
            {
                content->autosave();
                content->waitForAutosave();
            }
        }
        const juce::String text (capture.getText());
        EXPECT_EQ (count (text, lineFor ("the cue list", cues)), step.linesSoFar) << text;
        EXPECT_EQ (count (text, lineFor ("the setlist", offsets)), step.linesSoFar) << text;
        // The files keep what they held.
        EXPECT_TRUE (cues.loadFileAsString().startsWith ("Intro,Song,1,")) << cues.loadFileAsString();
        EXPECT_EQ (offsets.loadFileAsString(), "Song,30\n");
    }
}
} // namespace
