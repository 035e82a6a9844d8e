#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <set>

/** The main window's deck-sender choosers (decks 1 to 4, then the control source), refilled from
    the known senders whenever that set changes. */
class SourceChoosers : private juce::AsyncUpdater
{
public:
    static constexpr size_t count = 5;

    /** The boxes must outlive this object. */
    explicit SourceChoosers (const std::array<juce::ComboBox*, count>& boxes);
    ~SourceChoosers() override;

    /** Refills every box with the addresses in ascending order (item ids from 1), keeping selected the
        address each box showed (none when it is gone), all without notification; then each box's
        onChange runs once, in box order, from the message loop. A box with nothing selected gets its
        call too: the handlers store and save every selection again. Message thread. */
    void rebuild (const std::set<juce::String>& addresses);

private:
    void handleAsyncUpdate() override;

    std::array<juce::ComboBox*, count> boxes;
};
