#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

/** The control window's content: a deck, a deck sender, and buttons that send it deck commands
    (play, pause, cue, hot cues 1 to 8). The buttons work only while a deck and a deck sender are
    chosen; a line below them shows what was sent last. Message thread. */
class ControlWindowComponent : public juce::Component
{
public:
    ControlWindowComponent (const std::set<juce::String>& knownSources, bool fourDecks);
    ~ControlWindowComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Sends one command to the chosen deck sender and shows it as sent; nothing while no destination
        is chosen or for deck 0 (no deck). A datagram that cannot be sent is dropped, and the line then
        says so. */
    void sendControlMessage (const std::string& event, uint8_t deck, uint16_t value);

    /** What the line below the buttons shows. */
    juce::String getLastSentText() const { return lastSentLabel.getText(); }

    juce::ComboBox deckBox;
    juce::ComboBox destinationBox;
    juce::TextButton playButton { "Play" };
    juce::TextButton pauseButton { "Pause" };
    juce::TextButton cueButton { "Cue" };
    std::array<juce::TextButton, 8> hotCueButtons;
    juce::DatagramSocket socket { false };
    juce::Label lastSentLabel;

private:
    void updateButtons();
    std::vector<juce::Button*> getCommandButtons();

    void setUpButton (juce::TextButton& button, std::optional<juce::uint32> colour, std::string event, uint16_t value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlWindowComponent)
};
