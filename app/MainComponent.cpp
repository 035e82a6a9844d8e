#include "app/MainComponent.h"

#include "app/AudioDeviceFallback.h"

#include "common/DataFolderStart.h"

#include "deckinput/DeckDatagramHandler.h"
#include "deckinput/DeckReceiver.h"
#include "platform/DataFolder.h"
#include "timecode/MonotonicClock.h"
#include "ui/CourierNew.h"
#include "ui/MainWindowLayout.h"
#include "ui/NoPaintLookAndFeel.h"
#include "ui/WaveformCacheFile.h"

#include <cstdio>
#include <cstring>

MainComponent::MainComponent (std::function<void()> toggleAlwaysOnTopFunction)
{
    toggleAlwaysOnTop = std::move (toggleAlwaysOnTopFunction);

    // Before anything in it is read or written.
    DataFolderStart::prepare (platform::getDataFolder(), WaveformComponent::getCacheFolder());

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
    showWhyChatDoesNotOpen();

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

    saveAtQuit();
}

void MainComponent::saveAtQuit()
{
    // The last copies go through the writer, after any write still waiting, so no two writes of a
    // file ever race. A disk that holds them up does not hold the quit up: after a second the program
    // goes on, saying so, and a file then keeps its old content.
    autosaveTimer.stopTimer();
    autosave();
    cueStore.setSavesWhenDestroyed (false);
    offsetStore.setSavesWhenDestroyed (false);
    if (! autosaveWriter.stopWithin (std::chrono::seconds (1)))
    {
        std::printf ("Error: %s\n", ("the cue list and the setlist were still being saved a second after quit began; "
                                     "the program does not wait for them, and a file not saved keeps what it held before "
                                     "(" + platform::getDataFolder().getFullPathName() + ")").toRawUTF8());
        std::fflush (stdout);
    }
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
        scriptEngine.compileCueScript (cue.exec.toStdString(), static_cast<double> (cue.position),
                                       cue.track.toStdString(), cue.label.toStdString());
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
        settingsApplier.updateDerivedValues();
        return;
    }

    // No usable file: the defaults are written and applied, keeping the (still empty) secret,
    // device states and routing.
    settings.setDefaults();
    settingsApplier.updateDerivedValues();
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

    settingsApplier.apply (toSave);
    showWhyChatDoesNotOpen();
}

SettingsApplier::Hooks MainComponent::makeSettingsApplierHooks()
{
    SettingsApplier::Hooks hooks;
    hooks.stopNetwork = [this] { stopNetwork(); };
    hooks.startNetwork = [this] { startNetwork(); };
    hooks.stopNdi = [this] { stopNdiThread(); };
    hooks.startNdi = [this] { startNdiThread(); };
    hooks.isNdiRunning = [this] { return ndiRunning.load(); };
    hooks.showDeckCount = [this] (bool fourDecks)
    {
        deckSourceBoxes[2].setVisible (fourDecks);
        deckSourceBoxes[3].setVisible (fourDecks);
        for (size_t i = 2; i < 4; ++i)
            if (deckViews[i] != nullptr)
                deckViews[i]->setVisible (fourDecks);
    };
    hooks.layOutDeckCount = [this] (bool fourDecks)
    {
        setSize (1500, fourDecks ? 1100 : 900);
        resized(); // also when the size stays: the rows of decks C and D come or go
    };
    hooks.setupLtcEncoder = [this] { setupLtcEncoder(); };
    hooks.devicesToSave = [this] { return getDevicesToSave(); };
    // During construction no view exists yet.
    hooks.showFrameRate = [this] (double fps)
    {
        for (auto& view : deckViews)
            if (view != nullptr)
                view->setFrameRate (fps);
        if (monitorWindow != nullptr)
            monitorWindow->setFrameRate (fps);
    };
    hooks.startTcnet = [this] (const juce::String& localIp) { tcnet.start (localIp); };
    hooks.stopTcnet = [this] { tcnet.stop(); };
    hooks.isLinkEnabled = [this] { return link.isEnabled(); };
    hooks.setLinkEnabled = [this] (bool enabled) { link.setEnabled (enabled); };
    hooks.setLinkTempo = [this] (double bpm) { link.setTempo (bpm); };
    hooks.applyScriptEngineSettings = [this] { applyScriptEngineSettings(); };
    return hooks;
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
            deckAssignments.assign (key, *address);
            knownSources.add (*address, deckAssignments);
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
    return knownSources.getAddresses();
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

bool MainComponent::assignChosenSource (int key)
{
    const auto& box = getSourceBox (key);
    const int index = box.getSelectedItemIndex();
    const auto address = index >= 0 ? box.getItemText (index) : juce::String();

    const std::lock_guard<std::mutex> guard (sourcesMutex);
    return deckAssignments.assign (key, address);
}

// The file is written only for a changed choice: a list that merely grew rewrites nothing.
void MainComponent::onDeckSourceChanged (int deck)
{
    if (! assignChosenSource (deck))
        return;
    sendHello();
    saveDeckAssignments();
}

void MainComponent::onControlSourceChanged()
{
    if (assignChosenSource (DeckAssignments::controlKey))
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
    // An open one comes to the front whatever the secret; a new one only with a key, and one line and
    // the button's tooltip say why there is none otherwise.
    WindowOpener::openWindow (
        chatWindow,
        [this]() -> std::unique_ptr<ChatWindow>
        {
            const auto key = ChatKey::fromSecret (settings.secret);
            showWhyChatDoesNotOpen();
            if (! key.has_value())
            {
                std::printf ("Error: %s\n", ChatKey::whyUnusable (settings.secret).toRawUTF8());
                std::fflush (stdout);
                return nullptr;
            }
            return createChatWindow (juce::DocumentWindow::allButtons, *key, getKnownSources());
        },
        [] (ChatWindow&) {});
}

void MainComponent::showWhyChatDoesNotOpen()
{
    chatButton.setTooltip (ChatKey::whyUnusable (settings.secret));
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
            displayRefresh.showTrackInfos (window, false);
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
    // under it. The block is timed on the clock the deck messages are timed by: now, and the time until
    // its first sample leaves the device.
    ltcAudio.renderNextBlock (bufferToFill,
                              { isLive.load(), settings.tcGain.load(), settings.mtGain.load(), settings.routing },
                              monotonicSeconds(), outputLatencySeconds.load());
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
    displayRefresh.refresh();
}

DisplayRefresh::Hooks MainComponent::makeDisplayRefreshHooks()
{
    DisplayRefresh::Hooks hooks;
    // Edits made in any window: every open view, the decks' cues and the triggers follow.
    hooks.followStoreChanges = [this]
    {
        showCueChanges();
        compileChangedCueScripts();
        showOffsetChanges();
    };
    hooks.rebuildSourceChoosers = [this] { sourceChoosers.rebuild (getKnownSources()); };
    hooks.statusInPlaceOfMixer = [this] { return networkProblem; };
    return hooks;
}

WaveformCache::Hooks MainComponent::makeWaveformCacheHooks()
{
    WaveformCache::Hooks hooks;
    // The deck views and the monitor window show the waveforms of the decks' tracks.
    hooks.shownFiles = [this]
    {
        std::vector<juce::String> names;
        const std::lock_guard<std::mutex> guard (deckDataMutex);
        for (const auto& track : trackInfos)
            names.push_back (md5Hex (juce::String::fromUTF8 (track.Title.data(), (int) track.Title.size())));
        return names;
    };
    hooks.written = [this] { titlesChanged = true; };
    return hooks;
}

bool MainComponent::startNetwork()
{
    // The old receiver thread is joined before its socket is replaced.
    stopNetwork();

    socket = std::make_unique<juce::DatagramSocket> (true);
    const auto bound = DeckReceiver::bind (*socket, settings.ipAddress, settings.port, settings.listenMulticast);
    running = bound.bound;
    networkProblem = bound.problem;
    if (! bound)
    {
        std::printf ("Error: %s: no deck input until the settings are saved again\n", bound.problem.toRawUTF8());
        std::fflush (stdout);
    }

    // Bound or not, and before the receiver thread starts, so the sender is connected before that thread sends.
    oscSender.connect (settings.oscIP, settings.oscPort);
    oscReceiver.disconnect();
    oscReceiver.connect (settings.oscPort + 1);

    if (running)
        receiverThread = std::thread ([this] { receiveLoop(); });

    // Unbound, the program runs on without deck input until the next start.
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
    config.waveformCache = &waveformCache;

    DeckDatagramHandler handler ({ mixerState, deckStates, trackInfos, deckDataMutex, knownSources, deckAssignments,
                                   sourcesMutex, sourcesChanged, titlesChanged, timecodeDeck, pendingWaveforms },
                                 config, receiverOutputs);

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
    // The deck views draw and read back their strips only for the stream.
    setDeckStripsReadBack (true);
    ndiThread = std::thread ([this] { ndiThreadLoop(); });
}

void MainComponent::stopNdiThread()
{
    ndiRunning = false;
    // Also a thread that ended by itself: a joinable thread left behind ends the program.
    if (ndiThread.joinable())
        ndiThread.join();
    setDeckStripsReadBack (false);
}

void MainComponent::setDeckStripsReadBack (bool readBack)
{
    // Message thread to switch on; off from the NDI thread too.
    for (auto& view : deckViews)
        if (view != nullptr)
            view->getWaveform().setStripReadBack (readBack);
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
    setDeckStripsReadBack (false); // also when the sender could not be made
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
