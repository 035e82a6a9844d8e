#include "ui/SourceChoosers.h"

#include <utility>

SourceChoosers::SourceChoosers (const std::array<juce::ComboBox*, count>& boxesToUse) : boxes (boxesToUse)
{
}

SourceChoosers::~SourceChoosers()
{
    stopTimer();
    cancelPendingUpdate();
}

void SourceChoosers::rebuild (const std::set<juce::String>& addresses)
{
    if (isAnyPopupOpen())
    {
        waitingAddresses = addresses;
        startTimer (50);
        return;
    }

    stopTimer();
    waitingAddresses.reset();
    refill (addresses);
}

bool SourceChoosers::isAnyPopupOpen() const
{
    for (const auto* box : boxes)
        if (box->isPopupActive())
            return true;
    return false;
}

void SourceChoosers::timerCallback()
{
    // The list's own click has already selected its item by the time it reports closed.
    if (waitingAddresses.has_value() && ! isAnyPopupOpen())
    {
        const auto addresses = std::move (*waitingAddresses);
        rebuild (addresses);
    }
}

void SourceChoosers::refill (const std::set<juce::String>& addresses)
{
    std::array<juce::String, count> shown;
    for (size_t i = 0; i < count; ++i)
        shown[i] = boxes[i]->getText();

    for (auto* box : boxes)
        box->clear (juce::dontSendNotification);

    // Straight into each box's menu with ids counted here: the box's own item count and its check
    // for a repeated id walk the whole list on every item added.
    int id = 0;
    std::array<int, count> selectedIds {};
    for (const auto& address : addresses)
    {
        ++id;
        for (size_t i = 0; i < count; ++i)
        {
            boxes[i]->getRootMenu()->addItem (id, address);
            if (address == shown[i])
                selectedIds[i] = id;
        }
    }

    for (size_t i = 0; i < count; ++i)
    {
        if (selectedIds[i] != 0)
            boxes[i]->setSelectedId (selectedIds[i], juce::dontSendNotification);
        // A box whose address left the list lost its selection: only its handler hears of it.
        changedBoxes[i] = changedBoxes[i] || (selectedIds[i] == 0 && shown[i].isNotEmpty());
    }

    triggerAsyncUpdate();
}

void SourceChoosers::handleAsyncUpdate()
{
    for (size_t i = 0; i < count; ++i)
    {
        if (! std::exchange (changedBoxes[i], false))
            continue;
        if (boxes[i]->onChange != nullptr)
            boxes[i]->onChange();
    }
}
