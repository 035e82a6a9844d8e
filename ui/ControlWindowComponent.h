#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <cstdint>
#include <set>
#include <string>

/** The control window's content: a deck, a deck sender, and buttons that send it deck commands
    (play, pause, cue, hot cues 1 to 8). Message thread. */
class ControlWindowComponent : public juce::Component
{
public:
    ControlWindowComponent (const std::set<juce::String>& knownSources, bool fourDecks);
    ~ControlWindowComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Sends one command to the chosen deck sender; nothing while no destination is chosen. A datagram
        that cannot be sent is dropped. */
    void sendControlMessage (const std::string& event, uint8_t deck, uint16_t value);

    juce::ComboBox deckBox;
    juce::ComboBox destinationBox;
    juce::TextButton playButton { "Play" };
    juce::TextButton pauseButton { "Pause" };
    juce::TextButton cueButton { "Cue" };
    std::array<juce::TextButton, 8> hotCueButtons;
    juce::DatagramSocket socket { false };

private:
    void setUpButton (juce::TextButton& button, std::optional<juce::uint32> colour, std::string event, uint16_t value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlWindowComponent)
};
