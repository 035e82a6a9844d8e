#pragma once

#include "cues/OffsetStore.h"
#include "ui/SecondaryWindow.h"
#include "ui/SetlistComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The "Setlist" window: the per-track offsets, edited by hand. Selecting a track tells the owner,
    which filters the cue list window to it. Message thread. */
class SetlistWindow : public SecondaryWindow<SetlistComponent>
{
public:
    std::function<void (const juce::String& track)> onTrackSelected;

    /** The store must outlive the window. */
    explicit SetlistWindow (OffsetStore& offsetStore);

    /** After offset changes made elsewhere: the rows again from the store. */
    void refresh();

    SetlistComponent& getSetlist() { return *content; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetlistWindow)
};
