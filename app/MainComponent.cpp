#include "app/MainComponent.h"

#include "app/AudioDeviceFallback.h"

#include "common/BroadcastAddress.h"
#include "deckinput/DeckDatagramHandler.h"
#include "deckinput/DeckReceiver.h"
#include "platform/DataFolder.h"
#include "timecode/ArtNetTimecodeSender.h"
#include "timecode/BeatAndTempo.h"
#include "timecode/FrameRateTable.h"
#include "timecode/MidiTimecodeSender.h"
#include "timecode/MonotonicClock.h"
#include "ui/CourierNew.h"
#include "ui/MainWindowLayout.h"
#include "ui/NoPaintLookAndFeel.h"

#include <cstdio>
#include <cstring>

MainComponent::MainComponent (std::function<void()> toggleAlwaysOnTopFunction)
{
    toggleAlwaysOnTop = std::move (toggleAlwaysOnTopFunction);

    // First: everything below reads the settings.
    loadSettings();

    loadDeckAssignments();

    // From here on the audio thread calls prepareToPlay and getNextAudioBlock.
    restoreAudioDevice();
    midiOutputSink.followDefaultOutputOf (deviceManager);

    startAutoUpdater();

    // Its libltc record carries the timezone "+0100" and the start date (TimecodeLabel::toSmpteTimecode).
    currentTimecode.publish ({});

    statusLabel.setFont (CourierNew::font (25.0f));
    statusLabel.setText ("Disconnected", juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    alwaysOnTopButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    alwaysOnTopButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));
    alwaysOnTopButton.setLookAndFeel (&NoPaintLookAndFeel::getInstance());
    alwaysOnTopButton.onClick = [this] { onAlwaysOnTopClicked(); };
    addAndMakeVisible (alwaysOnTopButton);

    const bool hideCues = settings.hideCues;
    timecodeLabel.setFont (CourierNew::font (hideCues ? 120.0f : 90.0f));
    timecodeLabel.setText ("0:00:00:00", juce::dontSendNotification);
    addAndMakeVisible (timecodeLabel);

    if (! hideCues)
    {
        nextCueLabel.setFont (CourierNew::font (90.0f));
        nextCueLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
        addAndMakeVisible (nextCueLabel);
    }

    cueProgressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff9acd32));

    createDeckControls (settings.fourDecks);

    goLiveButton.setButtonText ("Go Live");
    goLiveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff00008b));
    goLiveButton.onClick = [this] { toggleLive(); };
    addAndMakeVisible (goLiveButton);

    struct WindowButton
    {
        juce::TextButton& button;
        const char* text;
        void (MainComponent::*open)();
    };
    for (auto& [button, text, open] : { WindowButton { settingsButton, "Settings", &MainComponent::openSettingsWindow },
                                        WindowButton { chatButton, "Chat", &MainComponent::openChatWindow },
                                        WindowButton { controlButton, "Control", &MainComponent::openControlWindow },
                                        WindowButton { setlistButton, "Setlist", &MainComponent::openSetlistWindow },
                                        WindowButton { cuelistButton, "Cuelist", &MainComponent::openCuelistWindow },
                                        WindowButton { monitorButton, "Monitor", &MainComponent::openMonitorWindow },
                                        WindowButton { cueWindowButton, "Cue Window", &MainComponent::openCueWindow } })
    {
        button.setLookAndFeel (&NoPaintLookAndFeel::getInstance());
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
        button.setButtonText (text);
        button.onClick = [this, open = open] { (this->*open)(); };
        addAndMakeVisible (button);
    }

    controlSourceBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
    controlSourceBox.setTextWhenNothingSelected ("Control Source");
    controlSourceBox.onChange = [this] { onControlSourceChanged(); };
    addAndMakeVisible (controlSourceBox);

    eventLogLabel.setJustificationType (juce::Justification::bottomLeft);
    eventLogLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xff000000));
    addAndMakeVisible (eventLogLabel);

    deckSelectListener.onDeckSelected = [this] (uint8_t deck) { setTimecodeDeck (deck); };
    oscReceiver.addListener (&deckSelectListener, juce::OSCAddress ("/deck/select"));

    // Whether the socket bound is not used: without it the program runs on without deck input.
    startNetwork();

    if (settings.ndiEnabled.load())
        startNdiThread();

    if (settings.sendTCNet.load())
        tcnet.start (settings.tcNetIP);

    if (settings.abletonlinkEnabled.load())
        link.setEnabled (true);

    // Lays the widgets out for the first time; the main window then takes this size.
    setSize (1500, settings.fourDecks ? 1100 : 700);

    // The triggers follow the cue list as loaded; the views count changes from here.
    compileCueScripts();
    shownCueChanges = cueStore.getChangeCount();
    shownOffsetChanges = offsetStore.getChangeCount();

    applyScriptEngineSettings();

    // The autosave and the display refresh start last, so every widget and deck view exists before
    // their first tick.
    autosaveTimer.callback = [this] { autosave(); };
    autosaveTimer.startTimer (10000);

    startTimer (16);
}

MainComponent::~MainComponent()
{
    // Every thread that touches members stops before any member goes: the audio callback first, then
    // the display refresh, the receiver thread and the NDI thread.
    shutdownAudio();
    stopTimer();
    stopNetwork();
    // The deck views it copies from outlive it.
    stopNdiThread();
}

void MainComponent::openAudioDevice (const juce::String& savedDeviceState)
{
    auto savedState = juce::parseXML (savedDeviceState);
    if (savedState == nullptr)
    {
        std::printf ("Errpr");
        std::fflush (stdout);
    }

    // Falls back to the default device when the saved one cannot be opened, then to the other device
    // types' defaults; with no device at all the program runs on without audio.
    setAudioChannels (0, 2, savedState.get());
    openAnyDefaultAudioDevice (deviceManager);
}

void MainComponent::compileCueScripts()
{
    scriptEngine.beginCompilePass();
    for (const auto& cue : cueStore.getAllCues())
        scriptEngine.compileCueScript (cue.exec.toStdString(), static_cast<double> (cue.position), cue.track.toStdString());
    scriptEngine.endCompilePass();
    cueScriptsOutOfDate = false;
}

void MainComponent::showCueChanges()
{
    const auto changes = cueStore.getChangeCount();
    if (changes == shownCueChanges)
        return;
    shownCueChanges = changes;

    // Every list shows the store (a cell being edited stays open), and each deck's cues, and so the
    // next-cue line, follow at once, as "Reload" would make them.
    for (auto& view : deckViews)
        if (view != nullptr)
            view->refreshCueList();
    if (cuelistWindow != nullptr)
        cuelistWindow->refresh();
    for (int deck = 1; deck <= 4; ++deck)
        loadDeckCues (deck);

    const auto now = juce::Time::getMillisecondCounter();
    if (! cueScriptsOutOfDate)
        firstUncompiledChangeMs = now;
    lastCueChangeMs = now;
    cueScriptsOutOfDate = true;
}

void MainComponent::compileChangedCueScripts()
{
    // Once the edits pause, or a second after the first at the latest: each keystroke in the script
    // editor is a change, and the engine keeps every text it compiled.
    const auto now = juce::Time::getMillisecondCounter();
    if (cueScriptsOutOfDate
        && (now - lastCueChangeMs >= cueCompilePauseMs || now - firstUncompiledChangeMs >= cueCompileLatestMs))
        compileCueScripts();
}

void MainComponent::showOffsetChanges()
{
    const auto changes = offsetStore.getChangeCount();
    if (changes == shownOffsetChanges)
        return;
    shownOffsetChanges = changes;

    if (setlistWindow != nullptr)
        setlistWindow->refresh();
}

void MainComponent::applyScriptEngineSettings()
{
    scriptEngine.setEnabled (settings.scriptingEnabled.load());
    scriptEngine.setCuesFollowBeat (settings.cuesFollowBeat.load());
    scriptEngine.setOscTarget (settings.oscIP, settings.oscPort.load());
    scriptEngine.setArtnetAddress (artnetBroadcastAddress);
    scriptEngine.setMidiOutput (&midiOutputSink);
}

void MainComponent::updateTimecode (double position, double position2, float deckOffset)
{
    if (! timecodeEngine.update (position, deckOffset, settings.mainOffset.load(), settings.fps.load()))
        return;

    // On each frame change, each when its setting is on: the timecode outputs first, so a desk hears of
    // the frame before any cue script reacts to it.
    if (settings.sendArtNetTC.load())
        sendArtNetTimecode();
    if (settings.sendMIDITC.load())
        sendMidiTimecode();
    // TCNet, whether or not live.
    if (settings.sendTCNet.load())
        tcnet.sendTime();
    // Cue scripts, on the raw position; the engine compares Position2 while cues follow the beat.
    if (settings.scriptingEnabled.load())
        scriptEngine.updatePosition (position, position2);
}

void MainComponent::updateBeatAndTempo (uint8_t beat, double position2, double bpm)
{
    routeBeatAndTempo (beatQueue, link, beat, position2, bpm);
}

void MainComponent::sendArtNetTimecode()
{
    const auto label = currentTimecode.load();
    ArtNetTimecodeSender::send (socket.get(), artnetBroadcastAddress, isLive.load(), label.hours, label.minutes,
                                label.seconds, label.frames, artnetTimecodeType (settings.fps.load()));
}

void MainComponent::sendMidiTimecode()
{
    const auto label = currentTimecode.load();
    MidiTimecodeSender::send (midiOutputSink, isLive.load(), label.hours, label.minutes, label.seconds, label.frames,
                              mtcRateCode (settings.fps.load()), refreshTickCount.load());
}

void MainComponent::logDeckEvent (const std::string& event, uint8_t value)
{
    eventLog.add (event, value);
    if (settings.sendOSC.load())
        oscSender.sendEvent (event, value);
}

void MainComponent::sendOscStatus()
{
    if (! settings.sendOSC.load())
        return;

    // The receiver thread is the records' only writer, so it reads them without deckDataMutex.
    OscStatusSender::Status status;
    status.upfaderA = mixerState.UpfaderA;
    status.upfaderB = mixerState.UpfaderB;
    status.crossfader = mixerState.Crossfader;
    const auto label = currentTimecode.load();
    status.hours = label.hours;
    status.minutes = label.minutes;
    status.seconds = label.seconds;
    status.frames = label.frames;
    status.cueCountdown = cueCountdown.load();
    status.nextCueName = nextCueName.get();
    if (const int deck = timecodeDeck.load(); deck >= 1 && deck <= 4)
        status.timecodeDeck = OscStatusSender::TimecodeDeck { trackInfos[deck - 1].Title, deckStates[deck - 1].Beat };

    oscSender.sendStatus (status);
}

TimecodeDeck::Hooks MainComponent::makeTimecodeDeckHooks()
{
    TimecodeDeck::Hooks hooks;
    hooks.titleOf = [this] (size_t index)
    {
        const std::lock_guard<std::mutex> guard (deckDataMutex);
        return juce::String::fromUTF8 (trackInfos[index].Title.c_str());
    };
    // Receiver thread, the only writer of the deck records: it reads them without the lock.
    hooks.cuePositionOf = [this] (size_t index)
    { return settings.cuesFollowBeat.load() ? deckStates[index].Position2 : deckStates[index].Position; };
    hooks.cuesFollowBeat = [this] { return settings.cuesFollowBeat.load(); };
    hooks.showTimecodeDeck = [this] (uint8_t deck) { showTimecodeDeck (deck); };
    hooks.selectScriptTrack = [this] (const juce::String& title) { scriptEngine.selectTrack (title); };
    hooks.restartLtc = [this] { ltcAudio.startFreshFrame(); };
    return hooks;
}

void MainComponent::loadSettings()
{
    if (settings.load (Settings::getDefaultFile()))
    {
        artnetBroadcastAddress = toBroadcastAddress (settings.artnetIP);
        deckShiftOffset = settings.getDeckShiftOffset();
        return;
    }

    // No usable file: the defaults are written and applied, keeping the (still empty) secret,
    // device states and routing.
    settings.setDefaults();
    artnetBroadcastAddress = toBroadcastAddress (settings.artnetIP);
    saveSettings (settings);
}

Settings::SavedDevices MainComponent::getDevicesToSave()
{
    Settings::SavedDevices devices;

    if (deviceManager.getCurrentAudioDevice() != nullptr)
    {
        if (const auto state = deviceManager.createStateXml())
            devices.audioDevice = state->toString();
        devices.midiDevice = deviceManager.getDefaultMidiOutputIdentifier();
    }

    return devices;
}

void MainComponent::saveSettings (const Settings& newSettings)
{
    // Written whole to a temporary file and moved over the old one; a failed write keeps the
    // old file, is not reported, and the new settings are applied all the same. The settings window
    // builds its record afresh, so the secret's stored form comes from the live record.
    Settings toSave = newSettings;
    toSave.takeStoredSecretFrom (settings);
    toSave.save (Settings::getDefaultFile(), getDevicesToSave());

    // Decks C and D are shown or hidden now; the layout waits for the new record, which places them.
    const bool deckCountChanged = newSettings.fourDecks != settings.fourDecks;
    if (deckCountChanged)
    {
        // Its frames are laid out for the deck count; it starts again below, under the new record.
        stopNdiThread();
        deckSourceBoxes[2].setVisible (newSettings.fourDecks);
        deckSourceBoxes[3].setVisible (newSettings.fourDecks);
        for (size_t i = 2; i < 4; ++i)
            if (deckViews[i] != nullptr)
                deckViews[i]->setVisible (newSettings.fourDecks);
    }

    // The record is replaced while the receiver is stopped.
    stopNetwork();
    {
        // The audio callback reads routing and the gains under this lock.
        const juce::ScopedLock audioLock (deviceManager.getAudioCallbackLock());
        settings = toSave;
    }
    artnetBroadcastAddress = toBroadcastAddress (settings.artnetIP);
    deckShiftOffset = settings.getDeckShiftOffset();

    if (deckCountChanged)
    {
        setSize (1500, settings.fourDecks ? 1100 : 900);
        resized(); // also when the size stays: the rows of decks C and D come or go
    }

    // With the new address, port and mode; it also reconnects the OSC sender and receiver.
    startNetwork();

    // Also without an encoder: a save that makes the frame rate usable brings LTC back on the open device.
    setupLtcEncoder();

    // The live record keeps the device states just saved.
    const auto devices = getDevicesToSave();
    if (devices.audioDevice.has_value())
        settings.audioDevice = *devices.audioDevice;
    if (devices.midiDevice.has_value())
        settings.midiDevice = *devices.midiDevice;

    // The frame rate to the views (during construction no view exists yet).
    for (auto& view : deckViews)
        if (view != nullptr)
            view->setFrameRate (settings.fps.load());
    if (monitorWindow != nullptr)
        monitorWindow->setFrameRate (settings.fps.load());

    if (settings.sendTCNet.load())
        tcnet.start (settings.tcNetIP);
    else
        tcnet.stop();

    // A thread that ended by itself (no runtime, no sender) is tried again.
    if (settings.ndiEnabled.load() && ! ndiRunning.load())
        startNdiThread();
    else if (! settings.ndiEnabled.load())
        stopNdiThread();

    // The tempo on joining makes the next deck tempo differ from the last one applied, so it goes out.
    if (! settings.abletonlinkEnabled.load())
        link.setEnabled (false);
    else if (! link.isEnabled())
    {
        link.setEnabled (true);
        link.setTempo (120.0);
    }

    // The script engine gets the broadcast form of the Art-Net address, as at start-up.
    applyScriptEngineSettings();
}

juce::ComboBox& MainComponent::getSourceBox (int key)
{
    jassert (key >= 0 && key < DeckAssignments::numKeys);
    return key == DeckAssignments::controlKey ? controlSourceBox : deckSourceBoxes[key - 1];
}

void MainComponent::loadDeckAssignments()
{
    const auto loaded = DeckAssignments::load (DeckAssignments::getDefaultFile());

    for (int key = 0; key < DeckAssignments::numKeys; ++key)
    {
        const auto address = loaded.lookUp (key);
        if (! address.has_value())
            continue;

        {
            // The receiver may already run: a first start without settings starts the network.
            const std::lock_guard<std::mutex> guard (sourcesMutex);
            knownSources.insert (*address);
            deckAssignments.assign (key, *address);
        }

        auto& box = getSourceBox (key);
        box.clear (juce::dontSendNotification);
        box.addItem (*address, 1);
        box.setSelectedId (1, juce::dontSendNotification);
    }
}

std::set<juce::String> MainComponent::getKnownSources()
{
    const std::lock_guard<std::mutex> guard (sourcesMutex);
    return knownSources;
}

std::optional<juce::String> MainComponent::getDeckAssignment (int key)
{
    const std::lock_guard<std::mutex> guard (sourcesMutex);
    return deckAssignments.lookUp (key);
}

void MainComponent::saveDeckAssignments()
{
    DeckAssignments copy;
    {
        const std::lock_guard<std::mutex> guard (sourcesMutex);
        copy = deckAssignments;
    }
    // A failed save is not reported; the previous file stays.
    copy.save (DeckAssignments::getDefaultFile());
}

void MainComponent::assignChosenSource (int key)
{
    const auto& box = getSourceBox (key);
    const int index = box.getSelectedItemIndex();
    const auto address = index >= 0 ? box.getItemText (index) : juce::String();

    const std::lock_guard<std::mutex> guard (sourcesMutex);
    deckAssignments.assign (key, address);
}

void MainComponent::onDeckSourceChanged (int deck)
{
    assignChosenSource (deck);
    sendHello();
    saveDeckAssignments();
}

void MainComponent::onControlSourceChanged()
{
    assignChosenSource (DeckAssignments::controlKey);
    saveDeckAssignments();
}

void MainComponent::onAlwaysOnTopClicked()
{
    if (toggleAlwaysOnTop)
        toggleAlwaysOnTop();
}

void MainComponent::toggleLive()
{
    const bool live = ! isLive.load();
    isLive = live;
    goLiveButton.setButtonText (live ? "Stop" : "Go Live");
    goLiveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (live ? 0xff800080 : 0xff00008b));
}

void MainComponent::autosave()
{
    // Also while live, so a crash mid-show loses at most one period of edits. The copies are taken
    // under the stores' locks; the disk is written on the writer's thread, never on this one.
    autosaveWriter.post ("last_cues.csv", cueStore.prepareDefaultFileSave());
    autosaveWriter.post ("last_offsets.csv", offsetStore.prepareDefaultFileSave());
}

// Each window comes with its own work: it declares its member with the secondary windows (in the order
// settingsWindow, setlistWindow, cuelistWindow, monitorWindow, cueWindow, chatWindow, controlWindow) and
// opens it here through WindowOpener::openWindow, which also sets its onClose to close it.

void MainComponent::openSettingsWindow()
{
    WindowOpener::openWindow (
        settingsWindow,
        [this] {
            return std::make_unique<SettingsWindow> ("Settings", juce::Colour (0xffd3d3d3),
                                                     juce::DocumentWindow::allButtons, &settings, &deviceManager,
                                                     &midiOutputSink);
        },
        [this] (SettingsWindow& window)
        {
            window.onSave = [this] (Settings saved)
            {
                saveSettings (saved);
                resized();
            };
        });
}

void MainComponent::openChatWindow()
{
    // An open one comes to the front whatever the secret; a new one only with a key, silently none otherwise.
    WindowOpener::openWindow (
        chatWindow,
        [this]() -> std::unique_ptr<ChatWindow>
        {
            const auto key = ChatKey::fromSecret (settings.secret);
            if (! key.has_value())
                return nullptr;
            return createChatWindow (juce::DocumentWindow::allButtons, *key, getKnownSources());
        },
        [] (ChatWindow&) {});
}

void MainComponent::openControlWindow()
{
    WindowOpener::openWindow (
        controlWindow,
        [this] { return createControlWindow (juce::DocumentWindow::allButtons, getKnownSources(), settings.fourDecks); },
        [] (ControlWindow&) {});
}

void MainComponent::openSetlistWindow()
{
    WindowOpener::openWindow (
        setlistWindow, [this] { return std::make_unique<SetlistWindow> (offsetStore); },
        [this] (SetlistWindow& window)
        {
            window.onTrackSelected = [this] (const juce::String& track)
            {
                if (cuelistWindow != nullptr)
                    cuelistWindow->showCuesForTrack (track);
            };
        });
}

void MainComponent::openCuelistWindow()
{
    WindowOpener::openWindow (
        cuelistWindow, [this] { return std::make_unique<CuelistWindow> (cueStore, true); },
        [this] (CuelistWindow& window)
        {
            window.onClose = [this] { onCuelistClosed(); };
            window.onRunScript = [this] (const juce::String& script) { scriptEngine.runScriptNow (script); };
            // The deck views follow its edits at once (the refresh would show them on its next tick).
            window.getCueList().onCuesChanged = [this] { showCueChanges(); };
        });
}

void MainComponent::openMonitorWindow()
{
    WindowOpener::openWindow (
        monitorWindow, [this] { return std::make_unique<MonitorWindow> (settings.fourDecks); },
        [this] (MonitorWindow& window)
        {
            // Filled before its callbacks are set: it shows the decks as they are from the first frame.
            window.setTimecodeDeck (timecodeDeck.load());
            TrackInfo tracks[4];
            copyTrackInfos (tracks);
            const int shownDecks = settings.fourDecks ? 4 : 2;
            for (int i = 0; i < shownDecks; ++i)
            {
                const auto deck = (uint8_t) (i + 1);
                window.setTrackTitle (deck, juce::String::fromUTF8 (tracks[i].Title.c_str()), false);
                window.setArtist (deck, juce::String::fromUTF8 (tracks[i].Artist.c_str()));
                window.setAlbum (deck, juce::String::fromUTF8 (tracks[i].Album.c_str()));
            }
            window.setFrameRate (settings.fps.load());
            window.onDeckSelected = [this] (uint8_t deck) { setTimecodeDeck (deck); };
        });
}

void MainComponent::openCueWindow()
{
    WindowOpener::openWindow (cueWindow, [] { return std::make_unique<CueWindow>(); }, [] (CueWindow&) {});
}

void MainComponent::onCuelistClosed()
{
    // Script edits made in the cue list window reach the cue triggers this way.
    compileCueScripts();

    WindowOpener::closeWindow (cuelistWindow);
}

void MainComponent::recordCue()
{
    const auto label = currentTimecode.load().toString();
    const auto deck = timecodeDeck.load();

    if (deck >= 1 && deck <= 4)
    {
        float position = 0.0f;
        juce::String track;
        {
            const std::lock_guard<std::mutex> guard (deckDataMutex);
            const auto& state = deckStates[deck - 1];
            position = (float) (settings.cuesFollowBeat.load() ? state.Position2 : state.Position);
            const auto& title = trackInfos[deck - 1].Title;
            track = juce::String::fromUTF8 (title.data(), (int) title.size());
        }
        // An existing label and track, or a position that is not finite, adds nothing.
        cueStore.addCue (label, position, track, {});
    }

    showCueChanges();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void MainComponent::resized()
{
    const bool fourDecks = settings.fourDecks;
    const auto l = MainWindowLayout::compute (getWidth(), getHeight(), fourDecks);

    statusLabel.setBounds (l.statusLabel);
    alwaysOnTopButton.setBounds (l.alwaysOnTopButton);
    timecodeLabel.setBounds (l.timecodeLabel);
    timecodeLabel.setJustificationType (juce::Justification::centred);
    nextCueLabel.setBounds (l.nextCueLabel);
    nextCueLabel.setJustificationType (juce::Justification::centred);
    cueProgressBar.setBounds (l.cueProgressBar);

    for (size_t i = 0; i < 4; ++i)
        if (i < 2 || fourDecks)
        {
            deckSourceBoxes[i].setBounds (l.deckSourceBoxes[i]);
            if (deckViews[i] != nullptr)
                deckViews[i]->setBounds (l.deckViews[i]);
        }

    goLiveButton.setBounds (l.goLiveButton);
    setlistButton.setBounds (l.setlistButton);
    cuelistButton.setBounds (l.cuelistButton);
    controlButton.setBounds (l.controlButton);
    settingsButton.setBounds (l.settingsButton);
    chatButton.setBounds (l.chatButton);
    monitorButton.setBounds (l.monitorButton);
    cueWindowButton.setBounds (l.cueWindowButton);
    controlSourceBox.setBounds (l.controlSourceBox);
    eventLogLabel.setBounds (l.eventLogLabel);
}

void MainComponent::restoreAudioDevice()
{
    openAudioDevice (settings.audioDevice);
}

void MainComponent::setupLtcEncoder()
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        ltcAudio.setupLtcEncoder (device->getCurrentSampleRate(), settings.fps.load());
}

void MainComponent::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    ltcAudio.prepareToPlay (samplesPerBlockExpected, sampleRate, settings.fps.load());
    auto* device = deviceManager.getCurrentAudioDevice();
    outputLatencySeconds = device != nullptr && sampleRate > 0.0 ? device->getOutputLatencyInSamples() / sampleRate : 0.0;
    preparedSampleRate = sampleRate;
}

void MainComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    // Audio thread. The device's callback lock is held: a settings save replaces routing and the gains only
    // under it. The block is timed on the clock the deck messages are timed by: now, plus the time until
    // its first sample leaves the device.
    ltcAudio.renderNextBlock (bufferToFill,
                              { isLive.load(), settings.tcGain.load(), settings.mtGain.load(), settings.routing },
                              monotonicSeconds() + outputLatencySeconds.load());
}

void MainComponent::createDeckControls (bool fourDecks)
{
    // B and D are mirrored.
    const char* const names[] = { "Deck A", "Deck B", "Deck C", "Deck D" };
    for (int deck = 1; deck <= 4; ++deck)
    {
        auto& view = deckViews[deck - 1];
        view = std::make_unique<DeckComponent> (names[deck - 1], (uint8_t) deck, deck % 2 == 0, offsetStore, cueStore,
                                                settings.cuesFollowBeat);
        view->setLookAndFeel (&NoPaintLookAndFeel::getInstance());
        view->onLiveClicked = [this] (uint8_t d) { setTimecodeDeck (d); };
        view->onReloadClicked = [this] (uint8_t d)
        {
            updateDeckOffset (d);
            loadDeckCues (d);
            updateScriptTrack (d);
        };
        view->onSetlistChanged = [this] { showOffsetChanges(); };
        view->onCuesChanged = [this] (uint8_t, double, const juce::String&) { showCueChanges(); };
        view->getParts().cueList.onCueRenamed = [this] (const juce::String& oldLabel, const juce::String& oldTrack,
                                                        const juce::String& newLabel, const juce::String& newTrack)
        {
            if (cuelistWindow != nullptr)
                cuelistWindow->cueRenamed (oldLabel, oldTrack, newLabel, newTrack);
        };
        view->setFrameRate (settings.fps.load());
        addAndMakeVisible (*view);
    }

    const char* const emptyTexts[] = { "Deck A Source", "Deck B Source", "Deck C Source", "Deck D Source" };
    for (int deck = 1; deck <= 4; ++deck)
    {
        auto& box = deckSourceBoxes[deck - 1];
        box.setTextWhenNothingSelected (emptyTexts[deck - 1]);
        box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
        box.onChange = [this, deck] { onDeckSourceChanged (deck); };
        addAndMakeVisible (box);
    }

    // Decks C and D exist all the same: a later change of fourDecks shows them.
    if (! fourDecks)
    {
        deckViews[2]->setVisible (false);
        deckViews[3]->setVisible (false);
        deckSourceBoxes[2].setVisible (false);
        deckSourceBoxes[3].setVisible (false);
    }
}

void MainComponent::copyTrackInfos (TrackInfo (&tracks)[4])
{
    const std::lock_guard<std::mutex> guard (deckDataMutex);
    std::copy (std::begin (trackInfos), std::end (trackInfos), std::begin (tracks));
}

void MainComponent::showTimecodeDeck (uint8_t deck)
{
    if (deck < 1 || deck > 4)
        return;

    // All four views, hidden ones included: a view hidden in two-deck mode must not come back
    // highlighted when four decks are turned on again.
    for (int view = 1; view <= 4; ++view)
        if (deckViews[view - 1] != nullptr)
            deckViews[view - 1]->setLive (view == deck);

    if (monitorWindow != nullptr)
        monitorWindow->setTimecodeDeck (deck);
}

void MainComponent::timerCallback()
{
    // Counts the ticks by which the MIDI timecode sender spaces its full frames.
    ++refreshTickCount;

    // Each change flag is taken and cleared before its data is read: a change made during this tick shows
    // on the next.
    const int shownDecks = settings.fourDecks ? 4 : 2;
    auto text = [] (const std::string& utf8) { return juce::String::fromUTF8 (utf8.data(), (int) utf8.size()); };
    if (titlesChanged.exchange (false))
    {
        TrackInfo tracks[4];
        copyTrackInfos (tracks);
        // Forced: the track info or its waveform file has just arrived, even for an unchanged title.
        for (int i = 0; i < shownDecks; ++i)
            deckViews[i]->setTrackTitle (text (tracks[i].Title), true);
        for (int i = 0; i < shownDecks; ++i)
            deckViews[i]->setArtist (text (tracks[i].Artist));
        for (int i = 0; i < shownDecks; ++i)
            deckViews[i]->setAlbum (text (tracks[i].Album));
        if (monitorWindow != nullptr)
            for (int i = 0; i < shownDecks; ++i)
            {
                const auto deck = (uint8_t) (i + 1);
                monitorWindow->setTrackTitle (deck, text (tracks[i].Title), true);
                monitorWindow->setArtist (deck, text (tracks[i].Artist));
                monitorWindow->setAlbum (deck, text (tracks[i].Album));
            }
    }

    // Edits made in any window: every open view, the decks' cues and the triggers follow.
    showCueChanges();
    compileChangedCueScripts();
    showOffsetChanges();

    // Each chooser's handler then runs once, which stores, saves and asks for a hello again.
    if (sourcesChanged.exchange (false))
        sourceChoosers.rebuild (getKnownSources());

    // One atomic word: the four fields always belong to one frame, and every text below uses them.
    const auto timecode = currentTimecode.load();

    juce::String appState;
    {
        const std::lock_guard<std::mutex> guard (deckDataMutex);
        appState = juce::String::fromUTF8 (mixerState.AppState.data(), (int) mixerState.AppState.size());
    }
    statusLabel.setText (appState, juce::dontSendNotification);

    const auto timecodeText = timecode.toString();
    timecodeLabel.setText (timecodeText, juce::dontSendNotification);

    // The label is written even while hideCues keeps it off the window.
    const auto countdown = cueCountdown.load();
    const auto nextCueText = juce::String::formatted ("Next Cue %d : ", (int) countdown) + nextCueName.get();
    nextCueLabel.setText (nextCueText, juce::dontSendNotification);

    nextCueLabel.setColour (juce::Label::textColourId, cueFlash.next (countdown));

    // The progress bar reads this copy on the message thread, never the atomic itself.
    cueProgressShown = cueProgress.load();

    // One copy of the deck records feeds the deck views and the monitor window below.
    DeckState states[4];
    std::string titles[4];
    {
        const std::lock_guard<std::mutex> guard (deckDataMutex);
        std::copy (std::begin (deckStates), std::end (deckStates), std::begin (states));
        for (int i = 0; i < shownDecks; ++i)
            titles[i] = trackInfos[i].Title;
    }
    for (int i = 0; i < shownDecks; ++i)
    {
        auto& view = *deckViews[i];
        view.setPosition (states[i].Position, deckOffsets[i].load());
        view.setProgress (states[i].NormalizedPosition);
        view.setBeat (states[i].Beat);
        view.setPosition2 (states[i].Position2);
        view.setBpm (states[i].BPM);
        view.setTrackTitle (text (titles[i]), false);
    }

    eventLogLabel.setText (eventLog.getText(), juce::dontSendNotification);

    // Decks 3 and 4 of a monitor built for two are ignored by the monitor itself.
    if (monitorWindow != nullptr)
        for (int i = 0; i < shownDecks; ++i)
        {
            const auto deck = (uint8_t) (i + 1);
            monitorWindow->setTrackTitle (deck, text (titles[i]), false);
            monitorWindow->setPosition (deck, states[i].Position, deckOffsets[i].load());
            monitorWindow->setBeat (deck, states[i].Beat);
        }

    if (cueWindow != nullptr)
    {
        cueWindow->setCue (timecodeText, nextCueText);
        if (countdown == 1)
            cueWindow->flash();
    }
}

//==============================================================================
/** The receiver's calls into the outputs, each at the place the deck receiver makes it. Every call
    runs on the receiver thread. */
class MainComponent::ReceiverOutputs : public DeckReceiverOutputs
{
public:
    explicit ReceiverOutputs (MainComponent& ownerToUse) : owner (ownerToUse) {}

    void relay (const uint8_t* data, std::size_t size) override { DeckReceiver::relay (owner.socket.get(), data, size); }

    // The receiver thread is the only writer of the deck records, so it reads them here without the lock.
    void updateTimecode (int slot, double position) override
    {
        owner.updateTimecode (position, owner.deckStates[slot - 1].Position2, owner.deckOffsets[slot - 1]);
    }
    void updateBeatAndTempo (uint8_t beat, double position2, double bpm) override
    {
        owner.updateBeatAndTempo (beat, position2, bpm);
    }
    void updateCueProgress() override { owner.updateCueProgress(); }
    // Whatever sendTCNet says: the times are there when the node starts.
    void setLayerTimes (int layer, double position, double length) override
    {
        owner.tcnet.setLayerTimes (layer, position, length);
    }
    void updateDeckOffset (int slot) override { owner.updateDeckOffset (slot); }
    // A new track on the timecode deck also arms that track's cue scripts, so the previous track's
    // scripts never fire at the new track's positions. Selecting takes only the engine's trigger lock.
    void loadDeckCues (int slot) override
    {
        owner.loadDeckCues (slot);
        owner.updateScriptTrack (slot);
    }
    void setLayerMetadata (int layer, const std::string& title, const std::string& artist) override
    {
        owner.tcnet.setLayerMetadata (layer, title, artist);
    }
    // Called only while sendTCNet is on.
    void sendLayerData (int layer) override { owner.tcnet.sendLayerData (layer); }
    void sendOscStatus() override { owner.sendOscStatus(); }
    void logDeckEvent (const std::string& event, uint8_t value) override { owner.logDeckEvent (event, value); }

private:
    MainComponent& owner;
};

bool MainComponent::startNetwork()
{
    // The old receiver thread is joined before its socket is replaced.
    stopNetwork();

    socket = std::make_unique<juce::DatagramSocket> (true);
    running = DeckReceiver::bind (*socket, settings.ipAddress, settings.port, settings.listenMulticast);

    // Bound or not, and before the receiver thread starts, so the sender is connected before that thread sends.
    oscSender.connect (settings.oscIP, settings.oscPort);
    oscReceiver.disconnect();
    oscReceiver.connect (settings.oscPort + 1);

    if (running)
        receiverThread = std::thread ([this] { receiveLoop(); });

    // A failed bind is not reported: the program runs without deck input until the next start.
    return running;
}

void MainComponent::stopNetwork()
{
    running = false;
    if (receiverThread.joinable())
        receiverThread.join(); // within one loop turn, about 200 ms at most

    if (socket != nullptr)
        socket->shutdown();
    socket.reset();
}

void MainComponent::sendHello()
{
    helloRequested = true;
}

void MainComponent::receiveLoop()
{
    // Receiver thread. The settings it reads are replaced only while it is stopped.
    juce::Thread::setCurrentThreadName ("Deck receiver");

    // It runs while running is set, so stopNetwork ends both threads.
    std::thread keepAliveThread;
    if (settings.sendTCNet.load())
        keepAliveThread = std::thread ([this] { tcnetKeepAliveLoop(); });

    DeckDatagramHandler::Config config;
    config.listenMulticast = settings.listenMulticast;
    config.deckShiftOffset = deckShiftOffset;
    config.sendTCNet = settings.sendTCNet;
    config.cacheFolder = platform::getDataFolder().getChildFile ("cache");

    ReceiverOutputs outputs (*this);
    DeckDatagramHandler handler ({ mixerState, deckStates, trackInfos, deckDataMutex, knownSources, deckAssignments,
                                   sourcesMutex, sourcesChanged, titlesChanged, timecodeDeck, pendingWaveforms },
                                 config, outputs);

    // The next display refresh fills the choosers; the receive buffer belongs to the loop.
    sourcesChanged = true;
    DeckReceiver::run (*socket, running, helloRequested, handler);

    if (keepAliveThread.joinable())
        keepAliveThread.join();
}

void MainComponent::tcnetKeepAliveLoop()
{
    // Keep-alive thread. sendTCNet is read each second: a save switches it only while this thread is
    // stopped, but the flag is atomic all the same.
    juce::Thread::setCurrentThreadName ("TCNet keep-alive");
    keepAliveCounter.run (running, [this] { return settings.sendTCNet.load(); }, [this] { tcnet.sendOptInAndStatus(); });
}

//==============================================================================
void MainComponent::startNdiThread()
{
    stopNdiThread();
    // Set before the thread starts, so a stop right after this start always ends it.
    ndiRunning = true;
    ndiThread = std::thread ([this] { ndiThreadLoop(); });
}

void MainComponent::stopNdiThread()
{
    ndiRunning = false;
    // Also a thread that ended by itself: a joinable thread left behind ends the program.
    if (ndiThread.joinable())
        ndiThread.join();
}

void MainComponent::ndiThreadLoop()
{
    juce::Thread::setCurrentThreadName ("NDI");

    NdiFrameLoop::Sources sources;
    sources.fourDecks = [this] { return settings.fourDecks.load(); };
    sources.isLive = [this] { return isLive.load(); };
    sources.timecode = [this] { return currentTimecode.load(); };
    sources.fps = [this] { return settings.fps.load(); };
    sources.copyStrip = [this] (int deck, uint8_t* band) { copyDeckStrip (deck, band); };
    NdiFrameLoop::run (ndi, ndiRunning, sources);
}

void MainComponent::copyDeckStrip (int deck, uint8_t* band)
{
    static_assert (NdiFrameLoop::bandBytes == WaveformComponent::stripBytes, "a band is one waveform strip");

    // The views are made before the NDI thread first starts and live as long as this component.
    if (deck < 1 || deck > 4 || deckViews[deck - 1] == nullptr)
        return;

    auto& waveform = deckViews[deck - 1]->getWaveform();
    const std::lock_guard<std::mutex> stripLock (waveform.stripMutex);
    std::memcpy (band, waveform.stripPixels.data(), NdiFrameLoop::bandBytes);
}
