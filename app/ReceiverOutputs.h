#pragma once

#include "app/Settings.h"
#include "app/TimecodeDeck.h"
#include "common/MidiOutputSink.h"
#include "cues/ScriptEngine.h"
#include "deckinput/DeckReceiverOutputs.h"
#include "deckinput/DeckState.h"
#include "deckinput/MixerState.h"
#include "deckinput/TrackInfo.h"
#include "timecode/CurrentTimecode.h"
#include "timecode/EventLog.h"
#include "timecode/GuardedString.h"
#include "timecode/LinkSession.h"
#include "timecode/OscStatusSender.h"
#include "timecode/SpscQueue.h"
#include "timecode/TcnetNode.h"
#include "timecode/TimecodeEngine.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/** What the deck receiver's accepted messages turn into: the timecode and its outputs (Art-Net, MIDI
    timecode, TCNet, the cue scripts), the beat and tempo for the metronome and Link, the next-cue
    countdown, the event log and the OSC status. Every call runs on the receiver thread, which is the
    only writer of the deck records and reads them here without their lock; the settings it reads are
    replaced only while that thread is stopped. */
class ReceiverOutputs : public DeckReceiverOutputs
{
public:
    /** Its owner's records and outputs, which outlive it. */
    struct Targets
    {
        const Settings& settings;
        const std::unique_ptr<juce::DatagramSocket>& socket; // the receiver's own; Art-Net and the relay go out on it
        const juce::String& artnetBroadcastAddress;
        const std::atomic<bool>& isLive;
        TimecodeEngine& timecodeEngine;
        const CurrentTimecode& currentTimecode;
        SpscQueue<uint8_t>& beatQueue;
        LinkSession& link;
        MidiOutputSink& midiOutputSink;
        std::function<int32_t()> refreshTicks; // spaces the MIDI timecode's full frames
        TcnetNode& tcnet;
        ScriptEngine& scriptEngine;
        TimecodeDeck& timecodeDeck;
        const std::atomic<uint8_t>& timecodeDeckNumber;
        const DeckState (&deckStates)[4];
        const MixerState& mixerState;
        const TrackInfo (&trackInfos)[4];
        const std::atomic<float> (&deckOffsets)[4];
        const std::atomic<int32_t>& cueCountdown;
        const GuardedString& nextCueName;
        EventLog& eventLog;
        OscStatusSender& oscSender;
    };

    explicit ReceiverOutputs (Targets targets) : t (targets) {}

    void relay (const uint8_t* data, std::size_t size) override;
    void updateTimecode (int slot, double position) override;
    void updateBeatAndTempo (uint8_t beat, double position2, double bpm) override;
    void updateCueProgress() override { t.timecodeDeck.updateCueProgress(); }
    // Whatever sendTCNet says: the times are there when the node starts.
    void setLayerTimes (int layer, double position, double length) override { t.tcnet.setLayerTimes (layer, position, length); }
    void updateDeckOffset (int slot) override { t.timecodeDeck.updateDeckOffset (slot); }
    void loadDeckCues (int slot) override;
    void setLayerMetadata (int layer, const std::string& title, const std::string& artist) override
    {
        t.tcnet.setLayerMetadata (layer, title, artist);
    }
    // Called only while sendTCNet is on.
    void sendLayerData (int layer) override { t.tcnet.sendLayerData (layer); }
    /** Once per accepted mixer message: the five OSC status messages while sendOSC is on. */
    void sendOscStatus() override;
    /** Once per deck event: a line of the event log, and "/event" while sendOSC is on. */
    void logDeckEvent (const std::string& event, uint8_t value) override;

private:
    /** On a frame change: the current timecode as an ArtTimeCode datagram to the broadcast form of
        artnetIP, from the receiver socket, while live. */
    void sendArtNetTimecode();
    /** On a frame change: the current timecode as MIDI timecode, while live. */
    void sendMidiTimecode();

    Targets t;
};
