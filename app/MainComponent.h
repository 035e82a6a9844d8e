#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_osc/juce_osc.h>

#include "app/AutoUpdate.h"
#include "app/BasicTimer.h"
#include "app/DisplayRefresh.h"
#include "app/ReceiverOutputs.h"
#include "app/Settings.h"
#include "app/SettingsApplier.h"
#include "app/SettingsWindow.h"
#include "app/TimecodeDeck.h"
#include "common/BackgroundWriter.h"
#include "common/MidiOutputSink.h"
#include "cues/CueStore.h"
#include "cues/OffsetStore.h"
#include "cues/ScriptEngine.h"
#include "deckinput/CheckedOscReceiver.h"
#include "deckinput/DeckAssignments.h"
#include "deckinput/DeckState.h"
#include "deckinput/KnownSenders.h"
#include "deckinput/MOSCReceiver.h"
#include "deckinput/MixerState.h"
#include "deckinput/TrackInfo.h"
#include "deckinput/WaveformCache.h"
#include "deckinput/WaveformTransfers.h"
#include "platform/DataFolder.h"
#include "timecode/CurrentTimecode.h"
#include "timecode/EventLog.h"
#include "timecode/GuardedString.h"
#include "timecode/LinkSession.h"
#include "timecode/LtcAudioRenderer.h"
#include "timecode/MetronomePlayer.h"
#include "timecode/NdiFrameLoop.h"
#include "timecode/NdiSender.h"
#include "timecode/OscStatusSender.h"
#include "timecode/SpscQueue.h"
#include "timecode/TcnetKeepAlive.h"
#include "timecode/TcnetNode.h"
#include "timecode/TimecodeEngine.h"
#include "ui/ChatWindow.h"
#include "ui/ControlWindow.h"
#include "ui/CueWindow.h"
#include "ui/CuelistWindow.h"
#include "ui/DeckComponent.h"
#include "ui/MonitorWindow.h"
#include "ui/SetlistWindow.h"
#include "ui/SourceChoosers.h"
#include "ui/WindowOpener.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

/** The main window's content and the owner of everything the program runs. Members are declared
    in construction order; the destructor stops the threads first, then the members go in reverse. */
class MainComponent : public juce::AudioAppComponent,
                      public juce::Timer
{
public:
    explicit MainComponent (std::function<void()> toggleAlwaysOnTop);
    ~MainComponent() override;

    // Queues inside keep their indices on separate cache lines, so the whole object is 64-byte aligned.
    static void* operator new (std::size_t size) { return ::operator new (size, std::align_val_t (64)); }
    static void operator delete (void* p) noexcept { ::operator delete (p, std::align_val_t (64)); }
    static void operator delete (void* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t (64)); }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    // Where the device starts (under its callback lock): the metronome, the LTC encoder and the block buffers.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    // Audio thread: LTC and clicks on the routed output channels while live. Runs under the device's
    // callback lock, never waits on another and allocates nothing.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;
    void releaseResources() override {}

    /** Message thread: matches the LTC encoder to the current device's rate and fps; nothing without a device. */
    void setupLtcEncoder();

    /** Message thread: opens the audio device from the saved device state (the default device without one). */
    void restoreAudioDevice();

    void timerCallback() override;

    //==============================================================================
    /** The "🫧" button's handler. */
    void onAlwaysOnTopClicked();

    /** Writes the new settings to settings.json, then applies them to the running program. */
    void saveSettings (const Settings& newSettings);

    /** The live settings and what follows from them. Message thread. */
    const Settings& getSettings() const { return settings; }
    juce::String getArtnetBroadcastAddress() const { return artnetBroadcastAddress; }
    uint8_t getDeckShiftOffset() const { return deckShiftOffset; }

    /** Copies taken under sourcesMutex. Any thread. */
    std::set<juce::String> getKnownSources();
    std::optional<juce::String> getDeckAssignment (int key);

    /** Binds the deck receiver's socket and starts the receiver thread; false when the bind failed.
        Message thread. */
    bool startNetwork();
    /** Stops and joins the receiver thread, then shuts the socket down. Message thread. */
    void stopNetwork();
    /** Asks the receiver thread for a hello within one loop turn. Any thread. */
    void sendHello();

    /** "Go Live" / "Stop": gates the timecode outputs. Message thread. */
    void toggleLive();
    bool isShowLive() const { return isLive.load(); }

    /** Every 10 s, live or not: copies of the cue list and the setlist offsets are taken and written
        on the autosave's own thread. Message thread. */
    void autosave();
    /** Returns once the writes of every autosave so far are done. Any thread but the writer's. */
    void waitForAutosave() { autosaveWriter.waitUntilDone(); }
    /** The Chat button's tooltip: why it opens no window, empty while the secret gives a key. */
    void showWhyChatDoesNotOpen();
    /** At quit: a last autosave, waited for a second at most; the stores then do not save again. */
    void saveAtQuit();

    /** Sample rate of the last prepareToPlay, 0 before the first. */
    double getPreparedSampleRate() const { return preparedSampleRate.load(); }

    /** Message thread: the "Live" buttons, the monitor window and OSC "/deck/select". Decks 1 to 4;
        any other value leaves no deck driving the timecode. */
    void setTimecodeDeck (uint8_t deck) { timecodeDeckControl.setTimecodeDeck (deck); }
    uint8_t getTimecodeDeck() const { return timecodeDeck.load(); }

    /** Adds a cue at the timecode deck's position, labelled with the current timecode, and refreshes an
        open cue list window. Nothing is added without a timecode deck. Message thread. */
    void recordCue();

    /** For tests: the labels the display refresh writes (the next-cue label also while it is hidden). */
    struct RefreshedLabels
    {
        const juce::Label &status, &timecode, &nextCue, &eventLog;
    };
    RefreshedLabels getRefreshedLabels() const { return { statusLabel, timecodeLabel, nextCueLabel, eventLogLabel }; }
    /** For tests: how often the cue scripts were compiled as a whole. */
    int getCompilePassCount() const { return scriptEngine.getCompilePassCount(); }

    /** For tests: the deck view of deck 1 to 4. */
    DeckComponent* getDeckView (int deck) const { return deck >= 1 && deck <= 4 ? deckViews[deck - 1].get() : nullptr; }

    /** The NDI thread: stopNdiThread first, then a new thread sending frames while ndiRunning holds.
        stopNdiThread clears ndiRunning and joins whenever there is a thread, also one that ended by
        itself. Message thread. */
    void startNdiThread();
    void stopNdiThread();
    bool isNdiRunning() const { return ndiRunning.load(); }
    bool hasNdiThread() const { return ndiThread.joinable(); }

    /** For tests: the "Settings" button and its window while open. */
    juce::Button& getSettingsButton() { return settingsButton; }
    SettingsWindow* getSettingsWindow() const { return settingsWindow.get(); }
    /** For tests: the "Monitor" button and its window while open. */
    juce::Button& getMonitorButton() { return monitorButton; }
    MonitorWindow* getMonitorWindow() const { return monitorWindow.get(); }

private:
    void openAudioDevice (const juce::String& savedDeviceState);

    // Per-deck track data of deck slots 1 to 4 (TimecodeDeck says which thread calls which).
    void updateDeckOffset (int deck) { timecodeDeckControl.updateDeckOffset (deck); }
    void loadDeckCues (int deck) { timecodeDeckControl.loadDeckCues (deck); }
    void updateScriptTrack (int deck) { timecodeDeckControl.updateScriptTrack (deck); }

    // What the parts that work on the members ask of the rest of the program.
    TimecodeDeck::Hooks makeTimecodeDeckHooks();
    SettingsApplier::Hooks makeSettingsApplierHooks();
    DisplayRefresh::Hooks makeDisplayRefreshHooks();
    WaveformCache::Hooks makeWaveformCacheHooks();

    void loadSettings();
    /** The audio and MIDI device states a save records: only while an audio device is open. */
    Settings::SavedDevices getDevicesToSave();

    void loadDeckAssignments();
    void saveDeckAssignments();
    /** The source chooser of an assignment key: the control source for 0, else deck 1 to 4. */
    juce::ComboBox& getSourceBox (int key);
    /** The chooser handlers: the chosen address (empty for none) becomes the assignment, which is saved;
        a deck's choice also asks the senders for a hello. Message thread. */
    void onDeckSourceChanged (int deck);
    void onControlSourceChanged();
    /** True when the choice changed the assignment. */
    bool assignChosenSource (int key);

    /** The deck views and the deck-source choosers. */
    void createDeckControls (bool fourDecks);
    /** After a change of the cue store from anywhere: every cue list shows the store, the decks' cues
        are loaded again and the cue scripts marked for a compile pass. Nothing when nothing changed. */
    void showCueChanges();
    /** The compile pass after cue changes, once they pause for cueCompilePauseMs (cueCompileLatestMs
        after the first at the latest). */
    void compileChangedCueScripts();
    /** After a change of the offset store from anywhere: an open setlist window shows the store. */
    void showOffsetChanges();
    /** The "Live" highlight on the deck views and an open monitor window for a new timecode deck (1 to 4; any other leaves them). */
    void showTimecodeDeck (uint8_t deck);

    // The window openers: each opens its window or brings the open one to the front (WindowOpener).
    void openSettingsWindow();
    void openChatWindow();
    void openControlWindow();
    void openSetlistWindow();
    void openCuelistWindow();
    void openMonitorWindow();
    void openCueWindow();
    /** The cue list window's close: the cue scripts are compiled again from the edited cue list. */
    void onCuelistClosed();

    void receiveLoop();
    /** The TCNet keep-alive thread: announces the node once a second while sendTCNet is on, for as
        long as the receiver runs. */
    void tcnetKeepAliveLoop();

    /** NDI thread. */
    void ndiThreadLoop();
    /** NDI thread: deck view 1 to 4's waveform strip into its band of the frame, under the view's
        stripMutex. */
    void copyDeckStrip (int deck, uint8_t* band);
    void setDeckStripsReadBack (bool readBack);

    /** A compile pass over every cue of the cue store: the script triggers then follow the cue list.
        At start-up and when the cue list window closes. */
    void compileCueScripts();
    /** Hands the script engine its settings and outputs: at start-up and in saveSettings. */
    void applyScriptEngineSettings();

    //==============================================================================
    // Members, in construction order.
    std::function<void()> toggleAlwaysOnTop;
    AutoUpdateGuard autoUpdateGuard;                                          // stops the updater after every widget

    juce::Label statusLabel { "Disconnected", {} };
    juce::TextButton alwaysOnTopButton { juce::String::fromUTF8 ("\xf0\x9f\xab\xa7") };
    juce::Label timecodeLabel { "0:00:00:00", {} };
    double cueProgressShown = 0.0; // the message thread's copy of cueProgress, which the bar reads
    juce::ProgressBar cueProgressBar { cueProgressShown };                   // laid out, not shown
    juce::Label nextCueLabel;
    std::unique_ptr<DeckComponent> deckViews[4];                              // decks 1 to 4
    juce::ComboBox deckSourceBoxes[4];
    juce::TextButton goLiveButton, settingsButton, chatButton, controlButton,
                     setlistButton, cuelistButton, monitorButton, cueWindowButton;
    juce::ComboBox controlSourceBox;
    juce::Label eventLogLabel;
    // Secondary windows, each set only while its window is open.
    std::unique_ptr<SettingsWindow> settingsWindow;
    std::unique_ptr<SetlistWindow> setlistWindow;
    std::unique_ptr<CuelistWindow> cuelistWindow;
    std::unique_ptr<MonitorWindow> monitorWindow;
    std::unique_ptr<CueWindow> cueWindow;
    std::unique_ptr<ChatWindow> chatWindow;
    std::unique_ptr<ControlWindow> controlWindow;

    Settings settings;
    juce::String artnetBroadcastAddress;
    std::atomic<uint8_t> timecodeDeck { 0 };                                  // deck driving the timecode, 0 for none
    uint8_t deckShiftOffset = 0;
    CurrentTimecode currentTimecode;
    SpscQueue<SMPTETimecode> ltcQueue { 7 };
    SpscQueue<uint8_t> beatQueue { 1 };
    TimecodeEngine timecodeEngine { currentTimecode, ltcQueue };              // keeps lastFrameIndex
    DeckState deckStates[4];                                                  // deck slots 1 to 4
    MixerState mixerState;
    TrackInfo trackInfos[4];
    std::mutex deckDataMutex;                                                 // guards the deck records and deckCues
    std::atomic<float> deckOffsets[4] { 0.0f, 0.0f, 0.0f, 0.0f };
    std::vector<Cue> deckCues[4];
    GuardedString nextCueName;
    std::atomic<bool> isLive { false };
    std::atomic<double> cueProgress { 0.0 };
    std::atomic<int32_t> cueCountdown { 0 };
    std::atomic<bool> titlesChanged { false }, sourcesChanged { false };
    LtcAudioRenderer ltcAudio { ltcQueue, beatQueue, metronome,               // renders LTC and clicks into buffers
                                currentTimecode };                            // of its own; holds the LTC encoder
    MetronomePlayer metronome;                                                // reads its click files when built
    std::unique_ptr<juce::DatagramSocket> socket;                             // only the receiver thread sends
    std::atomic<bool> running { false };
    std::thread receiverThread;
    juce::String networkProblem; // why the deck input socket did not bind, for the status line; message thread
    std::atomic<bool> helloRequested { false };
    KnownSenders knownSources;
    DeckAssignments deckAssignments;
    std::mutex sourcesMutex;                                                  // guards knownSources and deckAssignments
    OscStatusSender oscSender;
    CheckedOscReceiver oscReceiver;                                           // not juce::OSCReceiver: see its class
    MOSCReceiver deckSelectListener;
    OffsetStore offsetStore;                                                  // loads when built, saves when destroyed
    CueStore cueStore;                                                        // loads when built, saves when destroyed
    TimecodeDeck timecodeDeckControl { { timecodeDeck, deckOffsets, deckCues, deckDataMutex, // works on these
                                         nextCueName, cueProgress, cueCountdown },           // and the stores
                                       offsetStore, cueStore, makeTimecodeDeckHooks() };
    MidiOutputSink midiOutputSink; // the one MIDI output every sender plays on; outlives its users
    ScriptEngine scriptEngine;
    BasicTimer autosaveTimer;
    BackgroundWriter autosaveWriter; // saves once more at quit (saveAtQuit), for the stores
    WaveformTransfers pendingWaveforms;                                       // receiver thread only
    WaveformCache waveformCache { platform::getDataFolder().getChildFile ("cache"), makeWaveformCacheHooks() };
    EventLog eventLog;                                                        // holds eventLogMutex
    TcnetNode tcnet;
    TcnetKeepAlive keepAliveCounter;
    NdiSender ndi;                                                            // loads the NDI runtime when built
    std::thread ndiThread;
    std::atomic<bool> ndiRunning { false };
    LinkSession link;                                                         // disabled until asked

    std::atomic<double> preparedSampleRate { 0.0 };
    std::atomic<double> outputLatencySeconds { 0.0 }; // of the device started last

    // What the views last showed of the stores, and whether the triggers lag behind the cue list.
    uint64_t shownCueChanges = 0, shownOffsetChanges = 0;
    bool cueScriptsOutOfDate = false;
    juce::uint32 firstUncompiledChangeMs = 0, lastCueChangeMs = 0;
    static constexpr juce::uint32 cueCompilePauseMs = 250, cueCompileLatestMs = 1000;

    // The parts that work on the members above: a save's settings put into force, the display refresh on
    // this component's timer, and the outputs of each accepted deck message on the receiver thread.
    SettingsApplier settingsApplier { { settings, deviceManager.getAudioCallbackLock(), artnetBroadcastAddress, deckShiftOffset },
                                      makeSettingsApplierHooks() };
    DisplayRefresh displayRefresh { { settings, currentTimecode, deckStates, mixerState, trackInfos, deckDataMutex,
                                      deckOffsets, nextCueName, cueProgress, cueCountdown, titlesChanged, sourcesChanged,
                                      eventLog },
                                    { statusLabel, timecodeLabel, nextCueLabel, eventLogLabel, cueProgressShown, deckViews,
                                      monitorWindow, cueWindow },
                                    makeDisplayRefreshHooks() };

    ReceiverOutputs receiverOutputs { { settings, socket, artnetBroadcastAddress, isLive, timecodeEngine, currentTimecode,
                                        beatQueue, link, midiOutputSink, [this] { return displayRefresh.getTickCount(); },
                                        tcnet, scriptEngine, timecodeDeckControl, timecodeDeck, deckStates, mixerState,
                                        trackInfos, deckOffsets, cueCountdown, nextCueName, eventLog, oscSender } };

    // Refills the source choosers when the senders change. Last, so that its pending handler calls go first.
    SourceChoosers sourceChoosers { { &deckSourceBoxes[0], &deckSourceBoxes[1], &deckSourceBoxes[2],
                                      &deckSourceBoxes[3], &controlSourceBox } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
