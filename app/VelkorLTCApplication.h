/*
 * Declares the JUCE application object and its one main window. The application owns the window
 * through a unique_ptr. The window keeps the always-on-top flag, and its content flips that flag
 * through toggleAlwaysOnTop.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application object: one main window whose content is the MainComponent. */
class VelkorLTCApplication : public juce::JUCEApplication
{
public:
    VelkorLTCApplication() = default;
    ~VelkorLTCApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);
        ~MainWindow() override = default;

        void closeButtonPressed() override;

        /** Flips the always-on-top state; handed to the MainComponent. */
        void toggleAlwaysOnTop();
        bool isAlwaysOnTopSet() const { return alwaysOnTop; }

    private:
        /* Holds the state last passed to setAlwaysOnTop, so isAlwaysOnTopSet reads it without
           asking the window. */
        bool alwaysOnTop = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    MainWindow* getMainWindow() const { return mainWindow.get(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
};
