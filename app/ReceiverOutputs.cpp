#include "app/ReceiverOutputs.h"

#include "deckinput/DeckReceiver.h"
#include "timecode/ArtNetTimecodeSender.h"
#include "timecode/BeatAndTempo.h"
#include "timecode/FrameRateTable.h"
#include "timecode/MidiTimecodeSender.h"

void ReceiverOutputs::relay (const uint8_t* data, std::size_t size)
{
    DeckReceiver::relay (t.socket.get(), data, size);
}

void ReceiverOutputs::updateTimecode (int slot, double position)
{
    const double position2 = t.deckStates[slot - 1].Position2;
    if (! t.timecodeEngine.update (position, t.deckOffsets[slot - 1], t.settings.mainOffset.load(), t.settings.fps.load()))
        return;

    // On each frame change, each when its setting is on: the timecode outputs first, so a desk hears of
    // the frame before any cue script reacts to it.
    if (t.settings.sendArtNetTC.load())
        sendArtNetTimecode();
    if (t.settings.sendMIDITC.load())
        sendMidiTimecode();
    // TCNet, whether or not live.
    if (t.settings.sendTCNet.load())
        t.tcnet.sendTime();
    // Cue scripts, on the raw position; the engine compares Position2 while cues follow the beat.
    if (t.settings.scriptingEnabled.load())
        t.scriptEngine.updatePosition (position, position2);
}

void ReceiverOutputs::updateBeatAndTempo (uint8_t beat, double position2, double bpm)
{
    routeBeatAndTempo (t.beatQueue, t.link, beat, position2, bpm);
}

void ReceiverOutputs::loadDeckCues (int slot)
{
    // A new track on the timecode deck also arms that track's cue scripts, so the previous track's
    // scripts never fire at the new track's positions. Selecting takes only the engine's trigger lock.
    t.timecodeDeck.loadDeckCues (slot);
    t.timecodeDeck.updateScriptTrack (slot);
}

void ReceiverOutputs::sendArtNetTimecode()
{
    const auto label = t.currentTimecode.load();
    ArtNetTimecodeSender::send (t.socket.get(), t.artnetBroadcastAddress, t.isLive.load(), label.hours, label.minutes,
                                label.seconds, label.frames, artnetTimecodeType (t.settings.fps.load()));
}

void ReceiverOutputs::sendMidiTimecode()
{
    const auto label = t.currentTimecode.load();
    MidiTimecodeSender::send (t.midiOutputSink, t.isLive.load(), label.hours, label.minutes, label.seconds, label.frames,
                              mtcRateCode (t.settings.fps.load()), t.refreshTicks());
}

void ReceiverOutputs::logDeckEvent (const std::string& event, uint8_t value)
{
    t.eventLog.add (event, value);
    if (t.settings.sendOSC.load())
        t.oscSender.sendEvent (event, value);
}

void ReceiverOutputs::sendOscStatus()
{
    if (! t.settings.sendOSC.load())
        return;

    OscStatusSender::Status status;
    status.upfaderA = t.mixerState.UpfaderA;
    status.upfaderB = t.mixerState.UpfaderB;
    status.crossfader = t.mixerState.Crossfader;
    const auto label = t.currentTimecode.load();
    status.hours = label.hours;
    status.minutes = label.minutes;
    status.seconds = label.seconds;
    status.frames = label.frames;
    status.cueCountdown = t.cueCountdown.load();
    status.nextCueName = t.nextCueName.get();
    if (const int deck = t.timecodeDeckNumber.load(); deck >= 1 && deck <= 4)
        status.timecodeDeck = OscStatusSender::TimecodeDeck { t.trackInfos[deck - 1].Title, t.deckStates[deck - 1].Beat };

    t.oscSender.sendStatus (status);
}
