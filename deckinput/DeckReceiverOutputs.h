#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/** What the deck receiver drives after it has stored a record. Every call runs on the receiver
    thread, outside deckDataMutex. Each does nothing unless overridden, so an owner overrides only
    the outputs it has (the benchmark none of them). */
class DeckReceiverOutputs
{
public:
    virtual ~DeckReceiverOutputs() = default;

    /** A datagram as received, to be sent on to the multicast group (unicast listening only). */
    virtual void relay (const uint8_t* /*data*/, std::size_t /*size*/) {}

    // Every accepted deck state, first.
    virtual void setLayerTimes (int /*layer*/, double /*positionSeconds*/, double /*lengthSeconds*/) {}

    // Then, for the timecode deck, in this order.
    virtual void updateTimecode (int /*slot*/, double /*position*/) {}
    virtual void updateBeatAndTempo (uint8_t /*beat*/, double /*position2*/, double /*bpm*/) {}
    virtual void updateCueProgress() {}

    // A changed track, in this order; sendLayerData only while TCNet is on.
    virtual void updateDeckOffset (int /*slot*/) {}
    virtual void loadDeckCues (int /*slot*/) {}
    virtual void setLayerMetadata (int /*layer*/, const std::string& /*title*/, const std::string& /*artist*/) {}
    virtual void sendLayerData (int /*layer*/) {}

    // Every accepted mixer message; every accepted deck event.
    virtual void sendOscStatus() {}
    virtual void logDeckEvent (const std::string& /*event*/, uint8_t /*value*/) {}
};
