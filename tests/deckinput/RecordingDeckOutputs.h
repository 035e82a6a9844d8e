/*
 * Records each output call as one line of text under a mutex, so tests can take the lines and
 * compare them, while relay calls are only counted in an atomic and handed on to relayTo.
 * takeCalls empties the list as it returns it, so each line is returned only once. Numbers are
 * written without trailing zeros, so expected lines stay short to write by hand.
 */
#pragma once

#include "deckinput/DeckReceiverOutputs.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/** Deck receiver outputs that write each call down as a line of text, for tests to compare.
    relay is handed on to relayTo when set. Any thread. */
class RecordingDeckOutputs : public DeckReceiverOutputs
{
public:
    // Read without the mutex on each relay call.
    std::function<void (const uint8_t*, std::size_t)> relayTo;

    std::vector<std::string> takeCalls()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // exchange returns the collected lines and leaves an empty list behind. A second call
        // returns nothing until more calls arrive.
        return std::exchange (calls, {});
    }

    int getRelayCount() const { return relays.load(); }

    // Relays are counted but not written down, so they never appear in takeCalls.
    void relay (const uint8_t* data, std::size_t size) override
    {
        ++relays;
        if (relayTo)
            relayTo (data, size);
    }

    void updateTimecode (int slot, double position) override { add ("updateTimecode " + str (slot) + " " + str (position)); }
    void updateBeatAndTempo (uint8_t beat, double position2, double bpm) override
    {
        add ("updateBeatAndTempo " + str (beat) + " " + str (position2) + " " + str (bpm));
    }
    void updateCueProgress() override { add ("updateCueProgress"); }
    void setLayerTimes (int layer, double position, double length) override
    {
        add ("setLayerTimes " + str (layer) + " " + str (position) + " " + str (length));
    }
    void updateDeckOffset (int slot) override { add ("updateDeckOffset " + str (slot)); }
    void loadDeckCues (int slot) override { add ("loadDeckCues " + str (slot)); }
    void setLayerMetadata (int layer, const std::string& title, const std::string& artist) override
    {
        add ("setLayerMetadata " + str (layer) + " " + title + " " + artist);
    }
    void sendLayerData (int layer) override { add ("sendLayerData " + str (layer)); }
    void sendOscStatus() override { add ("sendOscStatus"); }
    void logDeckEvent (const std::string& event, uint8_t value) override { add ("logDeckEvent " + event + " " + str (value)); }

private:
    // std::to_string writes a double with six decimals. For example, 120.0 becomes "120.000000",
    // then "120.", then "120". Integers have no '.', so 10 keeps its zero. A uint8_t is promoted
    // and printed as a number, not as a character.
    template <typename Number>
    static std::string str (Number n)
    {
        std::string s = std::to_string (n);
        if (s.find ('.') != std::string::npos)
            s.erase (s.find_last_not_of ('0') + 1); // 12.500000 -> 12.5
        // Removes a '.' left bare once every decimal was a zero.
        if (! s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }

    void add (std::string call)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        calls.push_back (std::move (call));
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    // Atomic, so getRelayCount can read it without taking the mutex.
    std::atomic<int> relays { 0 };
};
