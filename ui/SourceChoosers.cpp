#include "ui/SourceChoosers.h"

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

    // Without notification: a cleared box with nothing selected would not notify at all, so every
    // handler is called explicitly below instead.
    for (auto* box : boxes)
        box->clear (juce::dontSendNotification);

    for (const auto& address : addresses)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const int id = boxes[i]->getNumItems() + 1;
            boxes[i]->addItem (address, id);
            if (address == shown[i])
                boxes[i]->setSelectedId (id, juce::dontSendNotification);
        }
    }

    triggerAsyncUpdate();
}

void SourceChoosers::handleAsyncUpdate()
{
    for (auto* box : boxes)
        if (box->onChange != nullptr)
            box->onChange();
}
