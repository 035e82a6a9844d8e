#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <set>

/** The main window's deck-sender choosers (decks 1 to 4, then the control source), refilled from
    the known senders whenever that set changes. */
class SourceChoosers : private juce::AsyncUpdater, private juce::Timer
{
public:
    static constexpr size_t count = 5;

    /** The boxes must outlive this object. */
    explicit SourceChoosers (const std::array<juce::ComboBox*, count>& boxes);
    ~SourceChoosers() override;

    /** Refills every box with the addresses in ascending order (item ids from 1), keeping selected the
        address each box showed (none when it is gone), all without notification; then each box's
        onChange runs once, in box order, from the message loop. A box with nothing selected gets its
        call too: the handlers store and save every selection again.
        While a box's list is open the rebuild waits until every list has closed (the latest set
        wins): an open list shows the old items, and its click must select the address it showed.
        Message thread. */
    void rebuild (const std::set<juce::String>& addresses);

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    bool isAnyPopupOpen() const;
    void refill (const std::set<juce::String>& addresses);

    std::optional<std::set<juce::String>> waitingAddresses;

    std::array<juce::ComboBox*, count> boxes;
};
