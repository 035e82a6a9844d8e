/*
 * GUI tests that press a MainComponent's "Chat" and "Control" buttons and scan the top-level
 * windows to check that each opens at most one window of its kind. Every test starts from a
 * cleared temporary home, sets fields through the component's settings, and clicks buttons found
 * by their text, then delivers posted messages because the clicks are handled asynchronously. The
 * chat test also compares the printed error line and the button tooltip when the secret is
 * unusable. The control test checks that the deck count reaches each new window and that
 * destroying the component closes its windows.
 */
#include "app/MainComponent.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct PeerWindowOpenersGuiTest : ::testing::Test
{
    // Gives each test fresh settings storage, so one test's saved settings cannot affect another.
    void SetUp() override { testsupport::clearTemporaryHome(); }

    // Walks every JUCE top-level window and keeps those of the asked type. An empty result means
    // none is open; a size of 1 means exactly one is.
    template <typename WindowType>
    static std::vector<WindowType*> openWindows()
    {
        std::vector<WindowType*> found;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* w = dynamic_cast<WindowType*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                found.push_back (w);
        return found;
    }

    // Clicks each direct child TextButton whose text matches. With no match nothing is clicked,
    // and the test only notices through the windows it then finds.
    void press (const juce::String& text)
    {
        for (auto* child : content->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                button->triggerClick();
        ASSERT_TRUE (testsupport::deliverPostedMessages()); // clicks come asynchronously
    }

    // Reads the current settings and changes only these two fields, so a save keeps every other
    // value as it was.
    void useSettings (const juce::String& secret, bool fourDecks)
    {
        auto s = content->getSettings();
        s.secret = secret;
        s.fourDecks = fourDecks;
        content->saveSettings (s);
    }

    // Declared before `content`, so JUCE is initialised before the component is built. Members are
    // destroyed in reverse order, so JUCE also outlives the component.
    juce::ScopedJuceInitialiser_GUI gui;
    // Built with an empty callback, which the component receives as its only argument here.
    std::unique_ptr<MainComponent> content = std::make_unique<MainComponent> (std::function<void()> {});
};

TEST_F (PeerWindowOpenersGuiTest, ChatOpensOnlyWithA32ByteSecretAndOnlyOnce)
{
    // Without a usable secret the button says why, in one line and in its tooltip.
    struct Case
    {
        juce::String secret;
        const char* why;
    };
    // The 31 and 33 one-byte characters each miss the required 32 by one byte. The empty secret
    // takes its own "none is set" wording.
    for (const auto& c : { Case { juce::String::repeatedString ("k", 31), "The chat needs a secret of exactly 32 bytes: the one set has 31" },
                           Case { juce::String::repeatedString ("k", 33), "The chat needs a secret of exactly 32 bytes: the one set has 33" },
                           Case { {}, "The chat needs a secret of 32 bytes: none is set" } })
    {
        useSettings (c.secret, false);
        // Captures stdout only around the press, so the error line can be compared exactly,
        // newline included.
        testsupport::StdoutCapture capture;
        press ("Chat");
        const juce::String why = juce::String (c.why) + " (Settings, Encryption Secret)";
        EXPECT_TRUE (openWindows<ChatWindow>().empty()) << c.secret.length();
        EXPECT_EQ (capture.getText(), ("Error: " + why + "\n").toStdString());
        for (auto* child : content->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Chat")
            {
                EXPECT_EQ (button->getTooltip(), why);
            }
    }

    // Sixteen characters of two UTF-8 bytes each make 32 bytes but only 16 characters. The chat
    // opening shows that the length is counted in bytes.
    juce::String sixteenTwoByteCharacters;
    for (int i = 0; i < 16; ++i)
        sixteenTwoByteCharacters += juce::String::fromUTF8 ("\xc3\xa9");
    useSettings (sixteenTwoByteCharacters, false);
    press ("Chat");
    auto windows = openWindows<ChatWindow>();
    ASSERT_EQ (windows.size(), 1u);
    auto* first = windows[0];
    // A draft typed here lets the second press prove the same window came back, rather than a new
    // one built in its place.
    first->content->inputEditor.setText ("draft");

    press ("Chat"); // to the front, not a second one
    windows = openWindows<ChatWindow>();
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_EQ (windows[0], first);
    EXPECT_EQ (first->content->inputEditor.getText(), "draft");

    // Closing removes the window entirely, so the next press builds a new one whose editor starts
    // empty.
    first->closeButtonPressed();
    EXPECT_TRUE (openWindows<ChatWindow>().empty());
    press ("Chat");
    windows = openWindows<ChatWindow>();
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_TRUE (windows[0]->content->inputEditor.isEmpty());
}

TEST_F (PeerWindowOpenersGuiTest, ControlOpensWithTheFourDecksSettingAndOnlyOnce)
{
    useSettings ({}, true);
    press ("Control");
    auto windows = openWindows<ControlWindow>();
    ASSERT_EQ (windows.size(), 1u);
    // With fourDecks on, the window's deck chooser lists 4 decks; with it off (below), it lists 2.
    EXPECT_EQ (windows[0]->content->deckBox.getNumItems(), 4);

    press ("Control");
    EXPECT_EQ (openWindows<ControlWindow>().size(), 1u);

    windows[0]->closeButtonPressed();
    EXPECT_TRUE (openWindows<ControlWindow>().empty());
    // Changed while no control window is open, so the next window is built from the new setting.
    useSettings ({}, false);
    press ("Control");
    windows = openWindows<ControlWindow>();
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_EQ (windows[0]->content->deckBox.getNumItems(), 2);
    content.reset(); // the main component takes its open windows with it
    EXPECT_TRUE (openWindows<ControlWindow>().empty());
}
} // namespace
