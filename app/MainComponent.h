#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_osc/juce_osc.h>

#include "app/AutoUpdate.h"
#include "app/BasicTimer.h"
#include "app/DeckAssignments.h"
#include "app/DeckState.h"
#include "app/MixerState.h"
#include "app/TrackInfo.h"
#include "app/WaveformTransfers.h"
#include "app/Settings.h"
#include "cues/CueStore.h"
#include "cues/OffsetStore.h"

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

    // Audio thread.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;
    void releaseResources() override {}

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

    /** Sample rate of the last prepareToPlay, 0 before the first. */
    double getPreparedSampleRate() const { return preparedSampleRate.load(); }

private:
    void openAudioDevice (const juce::String& savedDeviceState);

    void loadSettings();
    /** The audio and MIDI device states a save records: only while an audio device is open. */
    Settings::SavedDevices getDevicesToSave();

    void loadDeckAssignments();
    void saveDeckAssignments();
    /** The source chooser of an assignment key: the control source for 0, else deck 1 to 4. */
    juce::ComboBox& getSourceBox (int key);

    class ReceiverOutputs;
    void receiveLoop();

    //==============================================================================
    // Members, in construction order.
    std::function<void()> toggleAlwaysOnTop;                                  // 1
    AutoUpdateGuard autoUpdateGuard;                                          // 2

    juce::Label statusLabel { "Disconnected", {} };                           // 3
    juce::TextButton alwaysOnTopButton { juce::String::fromUTF8 ("\xf0\x9f\xab\xa7") }; // 4
    juce::Label timecodeLabel { "0:00:00:00", {} };                           // 5
    // 6 cueProgressBar: with the main window layout
    juce::Label nextCueLabel;                                                 // 7
    // 8 deckViews: with the deck views
    juce::ComboBox deckSourceBoxes[4];                                        // 9
    juce::TextButton goLiveButton, settingsButton, chatButton, controlButton, // 10
                     setlistButton, cuelistButton, monitorButton, cueWindowButton;
    juce::ComboBox controlSourceBox;                                          // 11
    juce::Label eventLogLabel;                                                // 12
    // 13 secondary windows: with each window

    Settings settings;                                                        // 14
    juce::String artnetBroadcastAddress;                                      // 15
    std::atomic<uint8_t> timecodeDeck { 0 };                                  // 16
    uint8_t deckShiftOffset = 0;                                              // 17
    // 18-24 current timecode, queues, audio buffers, tick count: with the timecode engine
    DeckState deckStates[4];                                                  // 25 deck slots 1 to 4
    MixerState mixerState;                                                    // 26
    TrackInfo trackInfos[4];                                                  // 27
    std::mutex deckDataMutex;                                                 // 28 guards 25-27 and deckCues
    // 29-35 per-deck offsets and cues, live state, cue progress: with the timecode deck
    std::atomic<bool> isLive { false };                                       // 33
    std::atomic<bool> titlesChanged { false }, sourcesChanged { false };      // 36
    // 37-38 LTC encoder and metronome: with the LTC audio
    std::unique_ptr<juce::DatagramSocket> socket;                             // 39 only the receiver thread sends
    std::atomic<bool> running { false };
    std::thread receiverThread;
    std::atomic<bool> helloRequested { false };                               // 40
    std::set<juce::String> knownSources;                                      // 41
    DeckAssignments deckAssignments;                                          // 42
    std::mutex sourcesMutex;                                                  // 43 guards 41 and 42
    juce::OSCSender oscSender;                                                // 44
    juce::OSCReceiver oscReceiver;                                            // 45
    // 46 deckSelectListener: with OSC deck selection
    OffsetStore offsetStore;                                                  // 47 loads when built, saves when destroyed
    CueStore cueStore;                                                        // 48 loads when built, saves when destroyed
    // 49 scriptEngine: with the script engine
    BasicTimer autosaveTimer;                                                 // 50
    WaveformTransfers pendingWaveforms;                                       // 51 receiver thread only
    // 52-53 event log: with the event log
    // 54-58 TCNet, NDI, Link: with each output

    std::atomic<double> preparedSampleRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
