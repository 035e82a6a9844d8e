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
        address each box showed (none when it is gone), all without notification, in time linear in
        the list's length; then, from the message loop and in box order, onChange runs for each box
        whose address is gone, and for no other: a list that only changed leaves every choice as it
        was, so nothing is stored or saved again.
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
    std::array<bool, count> changedBoxes {}; // boxes whose handler the next async update calls

    std::array<juce::ComboBox*, count> boxes;
};
