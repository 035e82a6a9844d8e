#include "app/SettingsApplier.h"

#include "common/BroadcastAddress.h"

#include <utility>

SettingsApplier::SettingsApplier (Live liveToUse, Hooks hooksToUse) : live (liveToUse), hooks (std::move (hooksToUse))
{
}

void SettingsApplier::updateDerivedValues()
{
    live.artnetBroadcastAddress = toBroadcastAddress (live.settings.artnetIP);
    live.deckShiftOffset = live.settings.getDeckShiftOffset();
}

void SettingsApplier::apply (const Settings& newSettings)
{
    // Decks C and D are shown or hidden now; the layout waits for the new record, which places them.
    const bool deckCountChanged = newSettings.fourDecks != live.settings.fourDecks;
    if (deckCountChanged)
    {
        // Its frames are laid out for the deck count; it starts again below, under the new record.
        hooks.stopNdi();
        hooks.showDeckCount (newSettings.fourDecks);
    }

    // The record is replaced while the receiver is stopped.
    hooks.stopNetwork();
    {
        // Copied before the lock and swapped under it, so the audio callback never waits on the copy's
        // allocations or the old record's frees: the old record goes with the copy, after the lock.
        Settings staged = newSettings;
        const juce::ScopedLock audioLock (live.audioCallbackLock);
        std::swap (live.settings, staged);
    }
    updateDerivedValues();

    if (deckCountChanged)
        hooks.layOutDeckCount (live.settings.fourDecks);

    // With the new address, port and mode; it also reconnects the OSC sender and receiver.
    hooks.startNetwork();

    // Also without an encoder: a save that makes the frame rate usable brings LTC back on the open device.
    hooks.setupLtcEncoder();

    // The live record keeps the device states just saved.
    const auto devices = hooks.devicesToSave();
    if (devices.audioDevice.has_value())
        live.settings.audioDevice = *devices.audioDevice;
    if (devices.midiDevice.has_value())
        live.settings.midiDevice = *devices.midiDevice;

    hooks.showFrameRate (live.settings.fps.load());

    if (live.settings.sendTCNet.load())
        hooks.startTcnet (live.settings.tcNetIP);
    else
        hooks.stopTcnet();

    // A thread that ended by itself (no runtime, no sender) is tried again.
    if (live.settings.ndiEnabled.load() && ! hooks.isNdiRunning())
        hooks.startNdi();
    else if (! live.settings.ndiEnabled.load())
        hooks.stopNdi();

    // The tempo on joining makes the next deck tempo differ from the last one applied, so it goes out.
    if (! live.settings.abletonlinkEnabled.load())
        hooks.setLinkEnabled (false);
    else if (! hooks.isLinkEnabled())
    {
        hooks.setLinkEnabled (true);
        hooks.setLinkTempo (120.0);
    }

    // The script engine gets the broadcast form of the Art-Net address, as at start-up.
    hooks.applyScriptEngineSettings();
}
