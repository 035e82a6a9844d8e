#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>

/** What the program's windows besides the main one share: the native title bar; a content that the
    window class keeps, made with the window and shown without handing it to JUCE's window, taken off
    the window before it goes; and a close button that calls onClose (the one the main window's
    WindowOpener sets). Message thread. */
template <typename ContentType>
class SecondaryWindow : public juce::DocumentWindow
{
public:
    /** Called by the close button as the last thing it does: the owner's callback deletes the window. */
    std::function<void()> onClose;

    void closeButtonPressed() override
    {
        if (onClose)
            onClose(); // deletes this window: nothing of it is touched after the call
    }

    ContentType& getContent() { return *content; }

    /** Never null. */
    const std::unique_ptr<ContentType> content;

protected:
    SecondaryWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons,
                     std::unique_ptr<ContentType> contentToKeep)
        : juce::DocumentWindow (title, backgroundColour, requiredButtons, true), content (std::move (contentToKeep))
    {
        setUsingNativeTitleBar (true);
    }

    // The window lets go of what it shows first; the members then delete the viewport before the
    // content it views.
    ~SecondaryWindow() override { clearContentComponent(); }

    /** Puts the content in a viewport that the window keeps; showContent then shows the viewport. */
    juce::Viewport& viewContentInViewport()
    {
        viewport = std::make_unique<juce::Viewport>();
        viewport->setViewedComponent (content.get(), false);
        return *viewport;
    }

    /** Shows the viewport, or the content when there is none, and takes its size. */
    void showContent()
    {
        juce::Component* shown = content.get();
        if (viewport != nullptr)
            shown = viewport.get();
        setContentNonOwned (shown, true);
    }

    /** For windows with only a close button: resizable by the border without a corner resizer, the
        content shown at its own size, centred on the screen, then visible. */
    void showCentredWithCloseButtonOnly()
    {
        setResizable (true, false);
        setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
        showContent();
        centreWithSize (getWidth(), getHeight()); // not over the main window's corner
        setVisible (true);
    }

    std::unique_ptr<juce::Viewport> viewport; // after the content: deleted before it
};
