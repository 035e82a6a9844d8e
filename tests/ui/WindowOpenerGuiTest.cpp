#include "ui/WindowOpener.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
/** A window as the openers see it: an onClose member, and a record of its end. */
struct FakeWindow : juce::Component
{
    FakeWindow (std::vector<std::string>& logToUse, std::unique_ptr<FakeWindow>& ownerToWatch, int numberToUse)
        : log (logToUse), owner (ownerToWatch), number (numberToUse)
    {
    }

    ~FakeWindow() override
    {
        log.push_back ("deleted " + std::to_string (number) + (owner == nullptr ? " after the member was cleared"
                                                                                  : " while still held"));
    }

    // The close steps delete this window from inside onClose, so any access to members after the
    // call would touch freed memory.
    void pressCloseButton() { onClose(); } // and nothing of its own after it

    std::function<void()> onClose;
    std::vector<std::string>& log;
    // A reference to the fixture's member, so the destructor can log whether the member was
    // emptied before the window was destroyed.
    std::unique_ptr<FakeWindow>& owner;
    const int number;
};

struct WindowOpenerGuiTest : ::testing::Test
{
    FakeWindow* open()
    {
        return WindowOpener::openWindow (
            window,
            [this] {
                // The pre-increment numbers windows from 1, so the window made after a close is
                // number 2.
                auto made = std::make_unique<FakeWindow> (log, window, ++created);
                desktop.addAndMakeVisible (*made);
                return made;
            },
            [this] (FakeWindow& w) { log.push_back ("set up " + std::to_string (w.number)); });
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component desktop; // stands in for the screen: the windows' z-order is its child order
    juce::Component otherWindow;
    std::vector<std::string> log;
    int created = 0;
    std::unique_ptr<FakeWindow> window;
};

TEST_F (WindowOpenerGuiTest, TheButtonOfAnOpenWindowBringsItToTheFrontAndMakesNoSecond)
{
    auto* first = open();
    ASSERT_NE (first, nullptr);
    desktop.addAndMakeVisible (otherWindow); // another window comes on top
    ASSERT_EQ (desktop.getChildren().getLast(), &otherWindow);

    // A null result means no window was made; the existing one becomes the desktop's last child,
    // the front of its z-order.
    EXPECT_EQ (open(), nullptr);
    EXPECT_EQ (window.get(), first);
    EXPECT_EQ (desktop.getChildren().getLast(), first);
    EXPECT_EQ (created, 1);
    EXPECT_EQ (log, (std::vector<std::string> { "set up 1" }));
}

TEST_F (WindowOpenerGuiTest, CloseClearsTheMemberThenDeletesAndTheButtonThenMakesAFreshWindow)
{
    open()->pressCloseButton();
    EXPECT_EQ (window, nullptr);

    auto* second = open();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->number, 2);
    second->pressCloseButton();

    EXPECT_EQ (log, (std::vector<std::string> { "set up 1", "deleted 1 after the member was cleared", "set up 2",
                                                "deleted 2 after the member was cleared" }));
}

TEST_F (WindowOpenerGuiTest, NoWindowMadeLeavesNothingOpen)
{
    bool setUp = false;
    EXPECT_EQ (WindowOpener::openWindow (
                   window, [] { return std::unique_ptr<FakeWindow>(); }, [&setUp] (FakeWindow&) { setUp = true; }),
               nullptr);
    EXPECT_EQ (window, nullptr);
    EXPECT_FALSE (setUp);
}

TEST_F (WindowOpenerGuiTest, ACloseHandlerOfItsOwnEndsInTheSameCloseSteps)
{
    WindowOpener::openWindow (
        window, [this] { return std::make_unique<FakeWindow> (log, window, 1); },
        [this] (FakeWindow& w) {
            // Replaces the handler the opener set up; the expected log shows that closeWindow
            // still clears the member before deleting.
            w.onClose = [this] {
                log.push_back ("own step");
                WindowOpener::closeWindow (window);
            };
        });

    window->pressCloseButton();
    EXPECT_EQ (window, nullptr);
    EXPECT_EQ (log, (std::vector<std::string> { "own step", "deleted 1 after the member was cleared" }));
}
} // namespace
