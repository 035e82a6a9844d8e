/*
 * Sends deck commands as datagrams to a chosen destination on the peer port. Each button's click
 * handler reads the deck chosen at click time and hands it to sendControlMessage, which builds a
 * ControlPayload, writes it with the component's socket and reports the outcome in the status
 * label. updateButtons runs on every combo change and enables the command buttons only while both
 * a deck and a destination are chosen. resized lays the controls out top to bottom, shrinking rows
 * to the space left.
 */
#include "ui/ControlWindowComponent.h"

#include "messaging/ControlPayload.h"
#include "messaging/PeerMessage.h"
#include "ui/NoPaintLookAndFeel.h"

#include <algorithm>

ControlWindowComponent::ControlWindowComponent (const std::set<juce::String>& knownSources, bool fourDecks)
{
    setSize (600, 400);

    // Item ids are the deck numbers sent, so Deck A is 1; id 0 means nothing is selected.
    deckBox.addItem ("Deck A", 1);
    deckBox.addItem ("Deck B", 2);
    if (fourDecks)
    {
        deckBox.addItem ("Deck C", 3);
        deckBox.addItem ("Deck D", 4);
    }
    deckBox.setTextWhenNothingSelected ("Select Deck");
    deckBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
    deckBox.onChange = [this] { updateButtons(); };
    addAndMakeVisible (deckBox);

    // Ids start at 1 because 0 means no selection; empty names are skipped without using up an id,
    // so ids stay consecutive.
    int itemId = 0;
    for (const auto& source : knownSources)
        if (source.isNotEmpty())
            destinationBox.addItem (source, ++itemId);
    destinationBox.setTextWhenNothingSelected ("Select Destination");
    destinationBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
    destinationBox.onChange = [this] { updateButtons(); };
    addAndMakeVisible (destinationBox);

    setUpButton (playButton, 0xff009933, "play", 1);
    setUpButton (pauseButton, 0xffcc0000, "stop", 1); // the deck sender's word for pause
    // Cue gets no colour of its own and keeps the look's default; cue with value 0 is the plain
    // cue, while hot cues send values 1 to 8.
    setUpButton (cueButton, std::nullopt, "cue", 0);
    for (size_t i = 0; i < hotCueButtons.size(); ++i)
    {
        hotCueButtons[i].setButtonText ("Hot Cue " + juce::String (i + 1));
        setUpButton (hotCueButtons[i], 0xff000000, "cue", static_cast<uint16_t> (i + 1));
    }

    lastSentLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    addAndMakeVisible (lastSentLabel);
    updateButtons();
}

std::vector<juce::Button*> ControlWindowComponent::getCommandButtons()
{
    std::vector<juce::Button*> buttons { &playButton, &pauseButton, &cueButton };
    for (auto& button : hotCueButtons)
        buttons.push_back (&button);
    return buttons;
}

void ControlWindowComponent::updateButtons()
{
    // A command for no deck would reach the deck sender as deck 0.
    const bool deckChosen = deckBox.getSelectedId() != 0, destinationChosen = destinationBox.getSelectedId() != 0;
    for (auto* button : getCommandButtons())
    {
        button->setEnabled (deckChosen && destinationChosen);
        button->setAlpha (button->isEnabled() ? 1.0f : 0.4f); // the shared button look draws no disabled state
    }

    if (lastSentLabel.getText().startsWith ("Sent") || lastSentLabel.getText().startsWith ("Not sent"))
        return; // what was sent last stays in view
    lastSentLabel.setText (! deckChosen && ! destinationChosen ? "Choose a deck and a destination to send commands"
                           : ! deckChosen                       ? "Choose a deck to send commands"
                           : ! destinationChosen                ? "Choose a destination to send commands"
                                                                : "Nothing sent yet",
                           juce::dontSendNotification);
}

ControlWindowComponent::~ControlWindowComponent()
{
    // The look and feel set in setUpButton is detached from every button before the buttons are
    // destroyed.
    for (auto* button : { &playButton, &pauseButton, &cueButton })
        button->setLookAndFeel (nullptr);
    for (auto& button : hotCueButtons)
        button.setLookAndFeel (nullptr);
}

void ControlWindowComponent::setUpButton (juce::TextButton& button, std::optional<juce::uint32> colour,
                                          std::string event, uint16_t value)
{
    button.setLookAndFeel (&NoPaintLookAndFeel::getInstance());
    if (colour.has_value())
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (*colour));
    // The event is moved into the handler, and the deck is read only when the button is clicked,
    // so a later deck change applies to the next click.
    button.onClick = [this, event = std::move (event), value]
    {
        sendControlMessage (event, static_cast<uint8_t> (std::max (0, deckBox.getSelectedId())), value);
    };
    addAndMakeVisible (button);
}

void ControlWindowComponent::sendControlMessage (const std::string& event, uint8_t deck, uint16_t value)
{
    if (destinationBox.getSelectedId() == 0 || deck == 0)
        return;

    const auto datagram = ControlPayload { deck, event, value }.toDatagram();
    const auto destination = destinationBox.getText();
    // The message counts as sent only when the socket reports every byte written; a short write or
    // an error counts as not sent.
    const bool sent = socket.write (destination, PeerMessage::port, datagram.data(), (int) datagram.size())
                      == (int) datagram.size();

    // Deck 1 gives 'A', deck 2 'B', and so on; for example, deck 3 gives 'C'.
    const auto deckName = juce::String::charToString ((juce::juce_wchar) ('A' + deck - 1));
    // In the buttons' words.
    const auto command = event == "play"  ? juce::String ("Play")
                         : event == "stop" ? juce::String ("Pause")
                         : value == 0      ? juce::String ("Cue")
                                           : "Hot Cue " + juce::String (value);
    const auto what = command + " for Deck " + deckName + " to " + destination;
    lastSentLabel.setText ((sent ? "Sent: " : "Not sent (the network refused it): ") + what + " at "
                               + juce::Time::getCurrentTime().toString (false, true, true, true),
                           juce::dontSendNotification);
}

void ControlWindowComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void ControlWindowComponent::resized()
{
    // Leaves a 20-pixel margin on each side; both sizes stop at 0, so a tiny window gives empty
    // bounds rather than negative ones.
    const int areaWidth = std::max (0, getWidth() - 40);
    int heightLeft = std::max (0, getHeight() - 40);
    int y = 20;

    // Heights and gaps are cut down to what is left of the area, widths to what is left of the row.
    auto takeHeight = [&] (int wanted)
    {
        // Takes at most the height that is left, so once it runs out the later rows get zero
        // height.
        const int taken = std::min (wanted, heightLeft);
        heightLeft -= taken;
        const int top = y;
        y += taken;
        return std::pair<int, int> (top, taken);
    };
    struct Row
    {
        int x, widthLeft, top, height;

        juce::Rectangle<int> take (int wanted)
        {
            // Clamped at 0 as well: in a narrow window with areaWidth 4, the deck box asks for (4
            // - 8) / 2 = -2 and gets 0.
            const int taken = std::clamp (wanted, 0, widthLeft);
            const juce::Rectangle<int> r (x, top, taken, height);
            x += taken;
            widthLeft -= taken;
            return r;
        }
    };
    auto row = [&] (int x, int width, int height)
    {
        const auto [top, taken] = takeHeight (height);
        return Row { x, width, top, taken };
    };

    auto row1 = row (20, areaWidth, 32);
    // The deck box gets half of what the 8-pixel gap leaves; for example, areaWidth 560 gives (560
    // - 8) / 2 = 276, and the destination box takes the remaining 276.
    deckBox.setBounds (row1.take (std::min (areaWidth, (areaWidth - 8) / 2)));
    row1.take (8);
    destinationBox.setBounds (row1.take (row1.widthLeft));

    takeHeight (8);

    const int transportWidth = std::max (0, areaWidth - 80);
    auto row2 = row (60, transportWidth, 48);
    // Two 12-pixel gaps make 24; for example, width 480 gives thirds of 152, and Cue takes
    // whatever is left, so rounding leaves no gap at the right.
    const int third = (transportWidth - 24) / 3;
    playButton.setBounds (row2.take (third));
    row2.take (12);
    pauseButton.setBounds (row2.take (third));
    row2.take (12);
    cueButton.setBounds (row2.take (row2.widthLeft));

    takeHeight (12);

    // Four buttons with three 8-pixel gaps; for example, areaWidth 560 gives (560 - 24) / 4 = 134
    // each.
    const int quarter = (areaWidth - 24) / 4;
    for (int r = 0; r < 2; ++r)
    {
        if (r == 1)
            takeHeight (8);
        auto hotCueRow = row (20, areaWidth, 32);
        for (int i = 0; i < 4; ++i)
        {
            if (i > 0)
                hotCueRow.take (8);
            // Row r holds hot cues 4r + 1 to 4r + 4, so the second row shows Hot Cue 5 to 8.
            hotCueButtons[(size_t) (4 * r + i)].setBounds (hotCueRow.take (quarter));
        }
    }

    takeHeight (12);
    auto lastSentRow = row (20, areaWidth, 28);
    lastSentLabel.setBounds (lastSentRow.take (areaWidth));
}
