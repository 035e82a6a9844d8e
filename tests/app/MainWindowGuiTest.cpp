/*
 * Builds the application's main window and checks its title, content size and type, native title
 * bar, style flags, centring, and the always-on-top toggle reached from both the window and the
 * content's bubble button. A last test checks that MainComponent objects land on 64-byte
 * boundaries.
 */
#include "app/MainComponent.h"
#include "app/VelkorLTCApplication.h"

#include <gtest/gtest.h>

namespace
{
struct MainWindowGuiTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F (MainWindowGuiTest, OpensOneResizableWindowWithoutMaximiseButton)
{
    // The constructor alone puts the window on the desktop and makes it visible.
    VelkorLTCApplication::MainWindow window ("HalvaneViewer");

    EXPECT_EQ (window.getName(), "HalvaneViewer");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getContentComponent()->getWidth(), 1500);
    EXPECT_EQ (window.getContentComponent()->getHeight(), 700);
    EXPECT_NE (dynamic_cast<MainComponent*> (window.getContentComponent()), nullptr);
    EXPECT_TRUE (window.isResizable());
    EXPECT_TRUE (window.isUsingNativeTitleBar());

    // Minimise, close and resizing are present, while maximise is absent.
    const int flags = window.getDesktopWindowStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMaximiseButton, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowIsResizable, 0);

    // Centred on the screen at its own size.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Only the horizontal centre is compared, within one pixel.
    EXPECT_NEAR (window.getBounds().getCentreX(), area.getCentreX(), 1);
}

TEST_F (MainWindowGuiTest, AlwaysOnTopTogglesAndTwoTogglesRestore)
{
    VelkorLTCApplication::MainWindow window ("HalvaneViewer");
    EXPECT_FALSE (window.isAlwaysOnTop());

    window.toggleAlwaysOnTop();
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_TRUE (window.isAlwaysOnTopSet());

    // The bubble button reaches the same function.
    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);
    // A second toggle from the content undoes the first, both in the window state and in the
    // stored flag.
    content->onAlwaysOnTopClicked();
    EXPECT_FALSE (window.isAlwaysOnTop());
    EXPECT_FALSE (window.isAlwaysOnTopSet());
}

// Content built with an empty function must tolerate a click with nothing to call.
TEST_F (MainWindowGuiTest, BubbleButtonWithoutFunctionDoesNothing)
{
    MainComponent content ({});
    content.onAlwaysOnTopClicked();
    SUCCEED();
}

TEST (MainComponentAllocation, IsSixtyFourByteAligned)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<juce::Component> content (new MainComponent ({}));
        // The object is held through a base Component pointer; dynamic_cast gets back the
        // MainComponent address, which is the one checked for 64-byte alignment in each of three
        // allocations.
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (dynamic_cast<MainComponent*> (content.get())) % 64, 0u);
    }
}
} // namespace
