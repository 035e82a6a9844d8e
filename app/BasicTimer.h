#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** A JUCE timer that calls a stored function on the message thread. */
class BasicTimer : public juce::Timer
{
public:
    ~BasicTimer() override = default;

    std::function<void()> callback;

    void timerCallback() override
    {
        if (callback)
            callback();
    }
};
