#include "app/VelkorLTCApplication.h"

#include "app/MainComponent.h"
#include "platform/QuitSignals.h"
#include "ui/GlyphFallbackLookAndFeel.h"

VelkorLTCApplication::~VelkorLTCApplication()
{
    mainWindow.reset();
}

const juce::String VelkorLTCApplication::getApplicationName() { return "HalvaneViewer"; }
const juce::String VelkorLTCApplication::getApplicationVersion() { return "1.0.0"; }
bool VelkorLTCApplication::moreThanOneInstanceAllowed() { return true; }

void VelkorLTCApplication::initialise (const juce::String&)
{
    // First, so a quit request that comes while the window is still being built takes the normal path.
    platform::watchForQuitSignals ([this] { systemRequestedQuit(); });

    // Before any window: every component without a look of its own draws with it.
    juce::LookAndFeel::setDefaultLookAndFeel (&GlyphFallbackLookAndFeel::getInstance());

    // The old window, if any, goes only after the new one is stored.
    auto previous = std::move (mainWindow);
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    previous.reset();
}

void VelkorLTCApplication::shutdown()
{
    platform::stopWatchingForQuitSignals();
    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void VelkorLTCApplication::systemRequestedQuit()
{
    quit();
}

VelkorLTCApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel()
                          .findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons)
{
    alwaysOnTop = false;
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent ([this] { toggleAlwaysOnTop(); }), true);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);
    lookAndFeelChanged();
    setVisible (true);
    setAlwaysOnTop (alwaysOnTop);
}

void VelkorLTCApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void VelkorLTCApplication::MainWindow::toggleAlwaysOnTop()
{
    alwaysOnTop = ! alwaysOnTop;
    setAlwaysOnTop (alwaysOnTop);
}
