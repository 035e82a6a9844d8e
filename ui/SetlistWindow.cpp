#include "ui/SetlistWindow.h"

SetlistWindow::SetlistWindow (OffsetStore& offsetStore)
    : juce::DocumentWindow ("Setlist", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (500, 600, 700, 700);
    setBounds (50, 50, 600, 800);
    getConstrainer()->checkComponentBounds (this); // within its own limits from the start: 600 x 700
    setVisible (true);

    setlist = std::make_unique<SetlistComponent> (offsetStore);
    setlist->onTrackSelected = [this] (const juce::String& track)
    {
        if (onTrackSelected)
            onTrackSelected (track);
    };
    setAlwaysOnTop (true);
    // The window takes its content's size: the content starts at the window's.
    setlist->setSize (getWidth(), getHeight());
    setContentNonOwned (setlist.get(), true);
}

SetlistWindow::~SetlistWindow()
{
    clearContentComponent();
    setlist.reset();
}

void SetlistWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

void SetlistWindow::refresh()
{
    setlist->refresh();
    setlist->getTable().updateContent();
}
