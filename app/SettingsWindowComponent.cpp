/*
 * Builds the settings column from a Settings record, checks the text fields on Save, and hands a
 * fresh record to onSave. The constructor fills each control and records the saved* fallbacks.
 * saveSettings reads the controls back through the same getToggles table that filled them. Any
 * port, secret, frame rate, gain or offset text that fails its parser gets a printed line, and the
 * field is reset, so the fallback becomes the value saved. A refusal never stops the save. Device
 * manager changes resize the channel matrix, and resized lays out the controls top-down and grows
 * the component to fit them.
 */
#include "app/SettingsWindowComponent.h"

#include "messaging/ChatKey.h"
#include "ui/AudioDeviceSelectorStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
const juce::Colour black (0xff000000);

juce::String textOf (double value)
{
    return juce::String (value);
}
} // namespace

// settings and manager are dereferenced without a check, so both must be non-null; sink may be
// null.
SettingsWindowComponent::SettingsWindowComponent (const Settings* settings, juce::AudioDeviceManager* manager,
                                                  MidiOutputSink* sink)
    : channelMatrix (settings->routing), deviceManager (manager), midiSink (sink)
{
    const auto& s = *settings;
    // Fields with no control are copied here so saveSettings can pass them through unchanged.
    // dualTCMode is kept the same way because its toggle is never shown.
    sampleRate = s.sampleRate;
    dualTCMode = s.dualTCMode;
    savedPort = s.port;
    savedOscPort = s.oscPort;
    savedSecret = s.secret;
    // A rate the outputs cannot count in (a file without one reads as 0) falls back to 30.
    savedFps = Settings::isUsableFrameRate (s.fps) ? s.fps.load() : 30.0;
    // The others as the settings file reads them: 0.
    savedOffset = Settings::isUsableOffset (s.mainOffset) ? s.mainOffset.load() : 0.0;
    savedTcGain = Settings::isUsableGain (s.tcGain) ? s.tcGain.load() : 0.0;
    savedMtGain = Settings::isUsableGain (s.mtGain) ? s.mtGain.load() : 0.0;

    // Both address boxes get this one list, so they offer the same choices in the same order.
    const auto addresses = getAddressChoices();
    listenIpLabel.setText ("Listen Network IP", juce::dontSendNotification);
    fillAddressBox (listenIpBox, addresses, s.ipAddress);
    addAndMakeVisible (listenIpLabel);
    addAndMakeVisible (listenIpBox);

    multicastToggle.setButtonText ("Multicast Client");
    multicastToggle.setToggleState (s.listenMulticast, juce::dontSendNotification);
    addAndMakeVisible (multicastToggle);

    addLabelledEditor (portLabel, "Port", portEditor, juce::String (s.port.load()), portHint());
    addLabelledEditor (fpsLabel, "FPS", fpsEditor, textOf (s.fps), frameRateHint());
    addLabelledEditor (artnetIpLabel, "Artnet Network IP", artnetIpEditor, s.artnetIP);
    addLabelledEditor (oscIpLabel, "OSC Destination IP", oscIpEditor, s.oscIP);
    addLabelledEditor (oscPortLabel, "OSC Port", oscPortEditor, juce::String (s.oscPort.load()), portHint());

    tcNetIpLabel.setText ("TCNet Network IP", juce::dontSendNotification);
    fillAddressBox (tcNetIpBox, addresses, s.tcNetIP);
    addAndMakeVisible (tcNetIpLabel);
    addAndMakeVisible (tcNetIpBox);

    // index walks these texts in step with getToggles, so the two must keep the same order: twelve
    // texts for twelve entries.
    const char* const toggleTexts[] = { "Send ArtNet TC", "Send MIDI TC", "Send OSC", "Send TCNet",
                                        "Enable NDI", "Enable Link", "Dual TC Mode", "Enable Four Decks",
                                        "Enable Deck Shift", "Cues Follow Beat", "Hide Cues on Output",
                                        "Enable Scripting" };
    int index = 0;
    for (auto& [button, setting] : getToggles())
    {
        button.setButtonText (toggleTexts[index++]);
        // s.*setting picks the record's atomic member through the pointer-to-member, and load
        // reads it.
        button.setToggleState ((s.*setting).load(), juce::dontSendNotification);
        if (&button != &dualTcToggle) // kept in the record, never shown
            addAndMakeVisible (button);
    }

    addLabelledEditor (offsetLabel, "Global Offset Time (S)", offsetEditor, textOf (s.mainOffset), offsetHint());
    addLabelledEditor (tcGainLabel, "Timecode Gain", tcGainEditor, textOf (s.tcGain), gainHint());
    addLabelledEditor (mtGainLabel, "Metronome Gain", mtGainEditor, textOf (s.mtGain), gainHint());

    saveButton.setButtonText ("Save");
    saveButton.setColour (juce::TextButton::buttonColourId, black);
    saveButton.onClick = [this] { saveSettings(); };

    matrixLabel.setText ("Channel Matrix", juce::dontSendNotification);
    matrixLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    addAndMakeVisible (matrixLabel);
    // false means the viewport never deletes channelMatrix, which is a member of this component.
    matrixViewport.setViewedComponent (&channelMatrix, false);
    addAndMakeVisible (matrixViewport);
    // With no routing saved yet (a first start), the open device's outputs are shown, so there is a cell to tick.
    int activeOutputs = 0;
    if (auto* device = deviceManager->getCurrentAudioDevice())
        activeOutputs = device->getActiveOutputChannels().countNumberOfSetBits();
    // With 2 saved routing entries and 8 active outputs, the matrix gets 8 channels.
    channelMatrix.setNumChannels (std::max ((int) s.routing.size(), activeOutputs));

    // The secret is typed in clear but shown masked.
    secretLabel.setText ("Encryption Secret (32 Characters)", juce::dontSendNotification);
    secretEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    secretEditor.setText (s.secret, false);
    secretEditor.setColour (juce::TextEditor::backgroundColourId, black);
    secretLabel.setTooltip (secretHint());
    secretEditor.setTooltip (secretHint());
    addAndMakeVisible (secretLabel);
    addAndMakeVisible (secretEditor);
    addAndMakeVisible (saveButton);

    // Up to 2 inputs and 2 outputs, with MIDI input and MIDI output choices, channels shown as
    // stereo pairs, and advanced options shown.
    deviceSelector = std::make_unique<juce::AudioDeviceSelectorComponent> (*deviceManager, 0, 2, 0, 2, true, true,
                                                                           true, false);
    // Paired with setLookAndFeel (nullptr) in the destructor.
    deviceSelector->setLookAndFeel (&AudioDeviceSelectorStyle::getInstance());
    deviceSelector->setBounds (0, 500, 400, 600);
    // This must follow the selector's creation, because it searches the selector's children for
    // the MIDI output box.
    wrapMidiOutputChoice();

    // From here on, manager changes call changeListenerCallback. The destructor removes this
    // listener so the manager keeps no pointer to a destroyed component.
    deviceManager->addChangeListener (this);
    addAndMakeVisible (*deviceSelector);

    versionLabel.setText ("1.0.0", juce::dontSendNotification);
    versionLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (versionLabel);
}

SettingsWindowComponent::~SettingsWindowComponent()
{
    deviceManager->removeChangeListener (this);
    deviceSelector->setLookAndFeel (nullptr);
}

// The list is built fresh on each call because its entries refer to this object's buttons. Its
// order fixes the order of the constructor's toggleTexts.
std::vector<SettingsWindowComponent::Toggle> SettingsWindowComponent::getToggles()
{
    return { { sendArtNetToggle, &Settings::sendArtNetTC },     { sendMidiToggle, &Settings::sendMIDITC },
             { sendOscToggle, &Settings::sendOSC },             { sendTcNetToggle, &Settings::sendTCNet },
             { ndiToggle, &Settings::ndiEnabled },              { linkToggle, &Settings::abletonlinkEnabled },
             { dualTcToggle, &Settings::dualTCMode },           { fourDecksToggle, &Settings::fourDecks },
             { deckShiftToggle, &Settings::deckShift },         { cuesFollowBeatToggle, &Settings::cuesFollowBeat },
             { hideCuesToggle, &Settings::hideCues },           { scriptingToggle, &Settings::scriptingEnabled } };
}

// hint defaults to empty, so the IP fields get empty tooltips.
void SettingsWindowComponent::addLabelledEditor (juce::Label& label, const char* text, juce::TextEditor& editor,
                                                 const juce::String& value, const juce::String& hint)
{
    label.setText (text, juce::dontSendNotification);
    label.setTooltip (hint);
    editor.setTooltip (hint);
    editor.setText (value, false);
    editor.setColour (juce::TextEditor::backgroundColourId, black);
    addAndMakeVisible (label);
    addAndMakeVisible (editor);
}

juce::StringArray SettingsWindowComponent::getAddressChoices()
{
    juce::StringArray choices { "127.0.0.1" };
    for (const auto& address : juce::IPAddress::getAllAddresses (false))
        choices.addIfNotAlreadyThere (address.toString());
    choices.removeEmptyStrings();
    return choices;
}

void SettingsWindowComponent::fillAddressBox (juce::ComboBox& box, const juce::StringArray& choices,
                                              const juce::String& current)
{
    // Item IDs start at 1 because a ComboBox reserves 0 for no selection, so ID i + 1 stands for
    // choices[i].
    for (int i = 0; i < choices.size(); ++i)
        box.addItem (choices[i], i + 1);

    // An address this machine does not have shows (and saves) as 127.0.0.1.
    const int index = choices.indexOf (current);
    box.setSelectedId (index >= 0 ? index + 1 : 1, juce::dontSendNotification);
    box.setColour (juce::ComboBox::backgroundColourId, black);
}

void SettingsWindowComponent::wrapMidiOutputChoice()
{
    if (midiSink == nullptr)
        return;

    // The selector sets the manager's default MIDI output from its "MIDI Output:" box; the sink lets
    // go of the old output before the manager closes it and takes the new one once it is open.
    for (auto* child : deviceSelector->getChildren())
    {
        auto* label = dynamic_cast<juce::Label*> (child);
        auto* box = label != nullptr ? dynamic_cast<juce::ComboBox*> (label->getAttachedComponent()) : nullptr;
        // The MIDI output box is found through the Label attached to it, matched by its translated
        // text. If no label matches, nothing is wrapped and the sink gets no begin or end calls.
        if (box == nullptr || label->getText() != TRANS ("MIDI Output:"))
            continue;

        // The selector's own handler is captured by value and still runs between the two sink
        // calls. The raw sink pointer is captured, so the sink has to outlive the selector.
        box->onChange = [choose = box->onChange, sink = midiSink]
        {
            sink->beginOutputChange();
            if (choose)
                choose();
            sink->endOutputChange();
        };
    }
}

juce::String SettingsWindowComponent::frameRateHint()
{
    return "23.976, 24, 25, 29.97 or 30 frames a second; any other value is not applied";
}

juce::String SettingsWindowComponent::gainHint()
{
    return "0 to " + juce::String (Settings::maxGain) + "; any other value is not applied";
}

juce::String SettingsWindowComponent::offsetHint()
{
    const juce::String limit ((int) Settings::maxOffsetSeconds);
    return "Seconds, -" + limit + " to " + limit + " (24 hours either way); any other value is not applied";
}

juce::String SettingsWindowComponent::portHint()
{
    return "A whole number from 1 to 65535, not the deck port nor the OSC input port (OSC Port + 1); any other "
           "value is not applied";
}

juce::String SettingsWindowComponent::secretHint()
{
    return "Exactly 32 bytes (32 plain letters or digits), or empty for no chat; any other secret is not applied";
}

// The line goes to stdout and is flushed so it appears at once. shown lets the field display
// something other than kept, which the secret uses so its value is never printed.
void SettingsWindowComponent::refuseField (juce::TextEditor& editor, const char* field, const juce::String& why,
                                           const juce::String& kept, std::optional<juce::String> shown)
{
    std::printf ("Error: %s\n", (juce::String (field) + ": " + why + "; it keeps " + kept).toRawUTF8());
    std::fflush (stdout);
    editor.setText (shown.value_or (kept), false);
}

std::optional<uint16_t> SettingsWindowComponent::parsePort (const juce::String& text)
{
    // Digits only (blanks around them aside): "3650abc" is no port, not port 3650.
    const auto digits = text.trim();
    // More than 5 characters is refused before getIntValue, so a long digit string cannot overflow
    // int. For example, " 8000 " gives 8000, "0" fails the range check, and "65536" passes the
    // length check but fails the range.
    if (digits.isEmpty() || digits.length() > 5 || ! digits.containsOnly ("0123456789"))
        return std::nullopt;
    const int value = digits.getIntValue();
    if (value < 1 || value > 65535)
        return std::nullopt;
    return (uint16_t) value;
}

juce::String SettingsWindowComponent::portCollision (uint16_t port, uint16_t oscPort)
{
    // OSC input listens on the OSC port + 1, beside the deck input; OSC sent to the deck port would
    // arrive as deck datagrams.
    if (oscPort == 65535)
        return "the OSC input would need port 65536";
    // For example, deck port 9001 with OSC port 9000 collides.
    if (port == oscPort + 1)
        return "the deck port " + juce::String (port) + " is the OSC input port (OSC port + 1)";
    if (port == oscPort)
        return "the OSC port " + juce::String (oscPort) + " is the deck port";
    return {};
}

void SettingsWindowComponent::saveSettings()
{
    // A fresh record: each value comes from a control or a kept member, never from the record the
    // window opened with.
    Settings s;
    s.sampleRate = sampleRate;
    s.ipAddress = listenIpBox.getText();
    s.listenMulticast = multicastToggle.getToggleState();

    // A port of 0 would bind a random one, and 70000 another program's: such a text is not applied.
    const auto readPort = [] (juce::TextEditor& editor, const char* name, uint16_t saved)
    {
        if (const auto port = parsePort (editor.getText()))
            return *port;
        refuseField (editor, name, "\"" + editor.getText() + "\" is not a whole number from 1 to 65535",
                     juce::String (saved));
        return saved;
    };
    // Both ports are read before the collision check, so a refused port already equals its saved
    // value when they are compared.
    uint16_t port = readPort (portEditor, "Port", savedPort), oscPort = readPort (oscPortEditor, "OSC Port", savedOscPort);
    if (const auto collision = portCollision (port, oscPort); collision.isNotEmpty())
    {
        // The field that changed gives way; the other keeps what it was saved with.
        const bool deckPortChanged = port != savedPort && oscPort == savedOscPort;
        auto& editor = deckPortChanged ? portEditor : oscPortEditor;
        const auto saved = deckPortChanged ? savedPort : savedOscPort;
        refuseField (editor, deckPortChanged ? "Port" : "OSC Port", collision, juce::String (saved));
        (deckPortChanged ? port : oscPort) = saved;
    }
    // Accepted ports become the new fallbacks for the next refusal.
    s.port = savedPort = port;
    s.oscPort = savedOscPort = oscPort;

    // This also writes the hidden dualTcToggle's state, which the next statement replaces with the
    // kept value.
    for (auto& [button, setting] : getToggles())
        s.*setting = button.getToggleState();
    s.dualTCMode = dualTCMode;

    s.artnetIP = artnetIpEditor.getText();
    s.oscIP = oscIpEditor.getText();
    s.tcNetIP = tcNetIpBox.getText();
    // The chat key is the secret's UTF-8 bytes, exactly 32 of them; an empty secret turns the chat off.
    const auto secret = secretEditor.getText();
    // A secret ChatKey rejects keeps the previous one. The printed line says only "no secret" or
    // "the one it had", while the field shows savedSecret again, masked.
    if (secret.isEmpty() || ChatKey::fromSecret (secret).has_value())
        savedSecret = secret;
    else
        refuseField (secretEditor, "Secret",
                     "the chat needs a secret of exactly 32 bytes, and this one has "
                         + juce::String ((int) secret.getNumBytesAsUTF8()),
                     savedSecret.isEmpty() ? "no secret" : "the one it had", savedSecret);
    s.secret = savedSecret;

    // A value the outputs cannot use (a rate they do not count in, a gain that would make samples
    // infinite) is not applied either: the field shows the saved value again.
    using Read = std::optional<double> (*) (const juce::String&);
    // read returns nothing for text the Settings rules reject. The printed line quotes the hint up
    // to its ';', for example "abc" is not 23.976, 24, 25, 29.97 or 30 frames a second.
    const auto takeValue = [] (juce::TextEditor& editor, const char* name, Read read, const juce::String& hint,
                               double& saved)
    {
        if (const auto value = read (editor.getText()))
            saved = *value;
        else
            refuseField (editor, name, "\"" + editor.getText() + "\" is not " + hint.upToFirstOccurrenceOf (";", false, false),
                         textOf (saved));
        // saved is returned either way and is updated on success, so accepted values become the
        // next fallbacks.
        return saved;
    };
    s.fps = takeValue (fpsEditor, "FPS", Settings::readFrameRate, frameRateHint(), savedFps);
    s.tcGain = takeValue (tcGainEditor, "Timecode Gain", Settings::readGain, gainHint(), savedTcGain);
    s.mtGain = takeValue (mtGainEditor, "Metronome Gain", Settings::readGain, gainHint(), savedMtGain);
    s.mainOffset = takeValue (offsetEditor, "Global Offset Time", Settings::readOffset, offsetHint(), savedOffset);
    s.routing = channelMatrix.getRouting();
    // audioDevice and midiDevice stay empty: the owner takes both from the device manager.

    if (onSave)
        onSave (s);
}

// Any change the manager broadcasts resets the count. Unlike in the constructor, the count here is
// the active outputs alone, not at least the routing's size. With no open device, the matrix keeps
// its count.
void SettingsWindowComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (auto* device = deviceManager->getCurrentAudioDevice())
    {
        channelMatrix.setNumChannels (device->getActiveOutputChannels().countNumberOfSetBits());
        resized(); // the grid's size follows its channel count
        channelMatrix.repaint();
    }
}

void SettingsWindowComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3c3c3c));
}

void SettingsWindowComponent::resized()
{
    auto column = getLocalBounds().reduced (20);
    const auto row = [&column] (int height = 30) { return column.removeFromTop (height); };

    // Each control gets one 30-pixel row in this order. dualTcToggle is absent, so the hidden
    // toggle takes no row.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &listenIpLabel, &listenIpBox, &multicastToggle, &portLabel, &portEditor, &artnetIpLabel,
             &artnetIpEditor, &oscIpLabel, &oscIpEditor, &oscPortLabel, &oscPortEditor, &tcNetIpLabel, &tcNetIpBox,
             &sendArtNetToggle, &sendMidiToggle, &sendOscToggle, &sendTcNetToggle, &ndiToggle, &linkToggle,
             &fourDecksToggle, &deckShiftToggle, &cuesFollowBeatToggle, &hideCuesToggle, &scriptingToggle, &fpsLabel,
             &fpsEditor, &offsetLabel, &offsetEditor, &tcGainLabel, &tcGainEditor, &mtGainLabel, &mtGainEditor })
        c->setBounds (row());

    row (10);
    matrixLabel.setBounds (row());
    matrixViewport.setBounds (row (100));
    // Only the grid's size is set and its current position is kept. The 100-pixel viewport scrolls
    // when the grid is larger.
    channelMatrix.setBounds (channelMatrix.getX(), channelMatrix.getY(), channelMatrix.getGridWidth(),
                             channelMatrix.getGridHeight());

    row (10);
    secretLabel.setBounds (row());
    secretEditor.setBounds (row());
    // A 40-pixel row with 10 trimmed off the top leaves a 30-pixel button.
    saveButton.setBounds (row (40).withTrimmedTop (10));

    const auto selectorArea = row (500);
    deviceSelector->setBounds (selectorArea);
    // The version label spans the full width, outside the 20-pixel inset.
    versionLabel.setBounds (0, selectorArea.getBottom() + 10, getWidth(), 20);

    // The column decides the height: it grows until the device selector has its full 500 pixels.
    const int wanted = versionLabel.getBottom() + 20;
    // Unclamped, the column ends at 20 + 32 × 30 + 750 = 1730, so wanted settles at 1780. While
    // the component is shorter, removeFromTop clamps the rows and wanted comes out 30 above the
    // height. Each setSize then re-enters resized until the heights agree.
    if (getHeight() != wanted)
        setSize (getWidth(), wanted);
}
