#include "app/MainComponent.h"

#include "platform/DataFolder.h"
#include "ui/MainWindowLayout.h"
#include "ui/NoPaintLookAndFeel.h"

#include <cstdio>

MainComponent::MainComponent (std::function<void()> toggleAlwaysOnTopFunction)
{
    // 1
    toggleAlwaysOnTop = std::move (toggleAlwaysOnTopFunction);

    // 2 loadSettings and 3 loadDeckAssignments: with the settings and the deck assignments
    platform::getDataFolder();

    // 4
    openAudioDevice ({});

    // 5
    startAutoUpdater();

    // 6 (its libltc record carries the timezone "+0100" and the start date, TimecodeLabel::toSmpteTimecode)
    currentTimecode.publish ({});

    // 7
    statusLabel.setFont (juce::Font ("Courier New", 25.0f, juce::Font::plain));
    statusLabel.setText ("Disconnected", juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    // 8
    alwaysOnTopButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    alwaysOnTopButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));
    alwaysOnTopButton.setLookAndFeel (&NoPaintLookAndFeel::getInstance());
    alwaysOnTopButton.onClick = [this] { onAlwaysOnTopClicked(); };
    addAndMakeVisible (alwaysOnTopButton);

    // 9 (hideCues comes with the settings)
    const bool hideCues = false;
    timecodeLabel.setFont (juce::Font ("Courier New", hideCues ? 120.0f : 90.0f, juce::Font::plain));
    timecodeLabel.setText ("0:00:00:00", juce::dontSendNotification);
    addAndMakeVisible (timecodeLabel);

    // 10
    if (! hideCues)
    {
        nextCueLabel.setFont (juce::Font ("Courier New", 90.0f, juce::Font::plain));
        nextCueLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
        addAndMakeVisible (nextCueLabel);
    }

    // 11 cueProgressBar and 12 createDeckControls: with the main window layout and the deck views

    // 13
    goLiveButton.setButtonText ("Go Live");
    goLiveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff00008b));
    goLiveButton.onClick = [this] { toggleLive(); };
    addAndMakeVisible (goLiveButton);

    // 14
    struct WindowButton
    {
        juce::TextButton& button;
        const char* text;
    };
    for (auto& [button, text] : { WindowButton { settingsButton, "Settings" }, WindowButton { chatButton, "Chat" },
                                  WindowButton { controlButton, "Control" }, WindowButton { setlistButton, "Setlist" },
                                  WindowButton { cuelistButton, "Cuelist" }, WindowButton { monitorButton, "Monitor" },
                                  WindowButton { cueWindowButton, "Cue Window" } })
    {
        button.setLookAndFeel (&NoPaintLookAndFeel::getInstance());
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
        button.setButtonText (text);
        addAndMakeVisible (button);
    }

    // 15
    controlSourceBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
    controlSourceBox.setTextWhenNothingSelected ("Control Source");
    addAndMakeVisible (controlSourceBox);

    // 16
    eventLogLabel.setJustificationType (juce::Justification::bottomLeft);
    eventLogLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xff000000));
    addAndMakeVisible (eventLogLabel);

    // 17
    deckSelectListener.onDeckSelected = [this] (uint8_t deck) { setTimecodeDeck (deck); };
    oscReceiver.addListener (&deckSelectListener, juce::OSCAddress ("/deck/select"));
    deckSelectBundles.addAddressListener (&deckSelectListener, juce::OSCAddress ("/deck/select"));
    oscReceiver.addListener (&deckSelectBundles);

    // 18 startNetwork, 19 NDI, 20 TCNet, 21 Link: with each part

    // 22 (fourDecks comes with the settings)
    const bool fourDecks = false;
    setSize (1500, fourDecks ? 1100 : 700);

    // 23 cue scripts and 24 script engine settings: with the script engine

    // 25
    autosaveTimer.callback = [this] { autosave(); };
    autosaveTimer.startTimer (10000);

    // 26
    startTimer (16);
}

MainComponent::~MainComponent()
{
    // 1
    shutdownAudio();
    // 2
    stopTimer();
    // 3 stopNetwork and 4 stopNdiThread: with the receiver and the NDI sender
}

void MainComponent::openAudioDevice (const juce::String& savedDeviceState)
{
    auto savedState = juce::parseXML (savedDeviceState);
    if (savedState == nullptr)
    {
        std::printf ("Errpr");
        std::fflush (stdout);
    }

    // Falls back to the default device when the saved one cannot be opened; with no device at all
    // the program runs on without audio.
    setAudioChannels (0, 2, savedState.get());
}

void MainComponent::updateTimecode (double position, float deckOffset)
{
    // (fps and mainOffset come with the settings)
    const double fps = 25.0;
    const double mainOffset = 0.0;
    if (! timecodeEngine.update (position, deckOffset, mainOffset, fps))
        return;

    // On each frame change, in this order, each when its setting is on: Art-Net timecode (sendArtNetTC),
    // MIDI timecode (sendMIDITC), the TCNet time packet (sendTCNet): with each output; the cue-script
    // trigger scriptEngine.updatePosition (position) (scriptingEnabled): with the script engine.
}

TimecodeDeck::Hooks MainComponent::makeTimecodeDeckHooks()
{
    TimecodeDeck::Hooks hooks;
    // (the Title, copied under deckDataMutex, and Position or Position2 come with the deck records;
    // cuesFollowBeat with the settings)
    hooks.titleOf = [] (size_t) { return juce::String(); };
    hooks.cuePositionOf = [] (size_t) { return 0.0; };
    hooks.cuesFollowBeat = [] { return false; };
    // (DeckComponent::setLive on the deck views and MonitorWindowComponent::setTimecodeDeck: with the views)
    hooks.showTimecodeDeck = [] (uint8_t) {};
    // (ScriptEngine::selectTrack: with the script engine)
    hooks.selectScriptTrack = [] (const juce::String&) {};
    hooks.restartLtc = [this] { ltcAudio.startFreshFrame(); };
    return hooks;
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
    if (isLive.load())
        return;

    cueStore.saveToDefaultFile();
    offsetStore.saveToDefaultFile();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void MainComponent::resized()
{
    const bool fourDecks = false; // with the settings
    const auto l = MainWindowLayout::compute (getWidth(), getHeight(), fourDecks);

    statusLabel.setBounds (l.statusLabel);
    alwaysOnTopButton.setBounds (l.alwaysOnTopButton);
    timecodeLabel.setBounds (l.timecodeLabel);
    timecodeLabel.setJustificationType (juce::Justification::centred);
    nextCueLabel.setBounds (l.nextCueLabel);
    nextCueLabel.setJustificationType (juce::Justification::centred);

    for (size_t i = 0; i < 4; ++i)
        if (i < 2 || fourDecks)
            deckSourceBoxes[i].setBounds (l.deckSourceBoxes[i]);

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
    // (the audioDevice setting comes with the settings: openAudioDevice (settings.audioDevice))
    openAudioDevice ({});
}

void MainComponent::setupLtcEncoder()
{
    // (fps comes with the settings: settings.fps)
    const double fps = 25.0;
    if (auto* device = deviceManager.getCurrentAudioDevice())
        ltcAudio.setupLtcEncoder (device->getCurrentSampleRate(), fps);
}

void MainComponent::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // (fps comes with the settings: settings.fps)
    const double fps = 25.0;
    ltcAudio.prepareToPlay (samplesPerBlockExpected, sampleRate, fps);
    preparedSampleRate = sampleRate;
}

void MainComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    // (routing and the gains come with the settings: settings.routing, settings.tcGain, settings.mtGain)
    static const std::unordered_map<uint8_t, int> routing;
    const double tcGain = 1.0;
    const double mtGain = 1.0;
    ltcAudio.renderNextBlock (bufferToFill, { isLive.load(), tcGain, mtGain, routing });
}

void MainComponent::timerCallback()
{
}
