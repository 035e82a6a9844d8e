#pragma once

#include "cues/OffsetStore.h"
#include "ui/SetlistComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The "Setlist" window: the per-track offsets, edited by hand. Selecting a track tells the owner,
    which filters the cue list window to it. Message thread. */
class SetlistWindow : public juce::DocumentWindow
{
public:
    std::function<void (const juce::String& track)> onTrackSelected;
    std::function<void()> onClose;

    /** The store must outlive the window. */
    explicit SetlistWindow (OffsetStore& offsetStore);
    ~SetlistWindow() override;

    void closeButtonPressed() override;

    /** After offset changes made elsewhere: the rows again from the store. */
    void refresh();

    SetlistComponent& getSetlist() { return *setlist; }

private:
    std::unique_ptr<SetlistComponent> setlist;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetlistWindow)
};
