/*
 * Drives MainComponent's live toggle, autosave and save-failure reporting through its public
 * calls, and checks what can be seen from outside: button text and colour, files on disk, and
 * error lines on stdout. SetUp calls testsupport::clearTemporaryHome before each test, so the
 * default cue and setlist files are looked up in a temporary home. Autosave runs asynchronously,
 * so every autosave call is followed by waitForAutosave before files or output are inspected.
 */
#include "app/MainComponent.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <optional>

#include <gtest/gtest.h>

namespace
{
// Each test owns a JUCE GUI initialiser for its whole run, which building components and pumping
// messages depend on.
struct MainCommandsGuiTest : ::testing::Test
{
    void SetUp() override { testsupport::clearTemporaryHome(); }

    juce::ScopedJuceInitialiser_GUI gui;

    // Searches only the parent's direct children and returns the first TextButton whose text
    // matches exactly, or nullptr. A button whose text later changes, as Go Live does to Stop, is
    // no longer found by its old text.
    static juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }
};

// A click goes live and relabels and recolours the button. A later toggleLive returns the state,
// the text and the colour to where they started, so the button follows the state whichever route
// changed it.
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

    // toggleLive takes effect at once, so the checks below need no message pumping.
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
    // Both files are removed first, so existsAsFile below can only pass if this autosave wrote
    // them.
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

// Every autosave and the save at quit fail (a folder stands where each file goes), and each file
// says so once, until a save of it succeeds; then its next failure speaks again.
TEST_F (MainCommandsGuiTest, AFailedSaveSaysSoOncePerFileUntilASaveOfItSucceeds)
{
    const auto cues = CueStore::getDefaultFile(), offsets = OffsetStore::getDefaultFile();
    const auto lineFor = [] (const char* what, const juce::File& file)
    { return "Error: " + juce::String (what) + " could not be saved to " + file.getFullPathName() + ";"; };
    // Each search resumes one character past the previous match, so overlapping matches count too:
    // "aa" in "aaa" counts 2.
    const auto count = [] (const juce::String& text, const juce::String& line)
    {
        int n = 0;
        for (int at = text.indexOf (line); at >= 0; at = text.indexOf (at + 1, line))
            ++n;
        return n;
    };

    testsupport::StdoutCapture capture;
    // fails puts a directory where each file goes, quit destroys the component so its save at quit
    // runs instead of an autosave, and linesSoFar is the running total of each file's error line
    // in the captured output.
    struct Step
    {
        bool fails;
        bool quit;
        int linesSoFar; // for each file
    };
    std::unique_ptr<MainComponent> content;
    // Steps one to three fail but print once. Step three's quit leaves content null, so step four
    // builds a new component whose save succeeds. Step five's failure prints a second time, and
    // step six's failing quit stays silent at two.
    for (const auto& step : { Step { true, false, 1 }, Step { true, false, 1 }, Step { true, true, 1 },
                              Step { false, false, 1 }, Step { true, false, 2 }, Step { true, true, 2 } })
    {
        if (content == nullptr)
            content = std::make_unique<MainComponent> (std::function<void()> {});
        for (const auto& file : { cues, offsets })
        {
            // deleteRecursively removes either the file or the directory the previous step left
            // there.
            file.deleteRecursively();
            if (step.fails)
            {
                ASSERT_TRUE (file.createDirectory());
            }
        }

        if (step.quit)
            content.reset();
        else
        {
            content->autosave();
            content->waitForAutosave();
        }

        // The capture accumulates across steps, so counts are compared with running totals.
        const juce::String text (capture.getText());
        EXPECT_EQ (count (text, lineFor ("the cue list", cues)), step.linesSoFar) << text;
        EXPECT_EQ (count (text, lineFor ("the setlist", offsets)), step.linesSoFar) << text;
        EXPECT_EQ (cues.existsAsFile(), ! step.fails);
    }
}
} // namespace
