#include "ui/SetlistWindow.h"

SetlistWindow::SetlistWindow (OffsetStore& offsetStore)
    : SecondaryWindow ("Setlist", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons,
                       std::make_unique<SetlistComponent> (offsetStore))
{
    setResizable (true, false);
    setResizeLimits (500, 600, 700, 700);
    setBounds (50, 50, 600, 800);
    getConstrainer()->checkComponentBounds (this); // within its own limits from the start: 600 x 700
    setVisible (true);

    content->onTrackSelected = [this] (const juce::String& track)
    {
        if (onTrackSelected)
            onTrackSelected (track);
    };
    setAlwaysOnTop (true);
    // The window takes its content's size: the content starts at the window's.
    content->setSize (getWidth(), getHeight());
    showContent();
}

void SetlistWindow::refresh()
{
    content->refresh();
    content->getTable().updateContent();
}
