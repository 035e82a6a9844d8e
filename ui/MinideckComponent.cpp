/*
 * A small deck panel that shows the deck's name, beat counter, In and Out times, title and artist,
 * and has a Live button. The owner pushes values in through the setters. The Live button reports
 * this deck's number to the owner's handler. The background shows whether the deck is live.
 */
#include "ui/MinideckComponent.h"

#include "ui/CourierNew.h"
#include "ui/DeckTimeText.h"

MinideckComponent::MinideckComponent (const juce::String& name, uint8_t deckNumberToUse)
    : deckNumber (deckNumberToUse)
{
    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setFont (juce::Font (25.0f, juce::Font::plain));
    addAndMakeVisible (nameLabel);

    // Placeholder text until the first setPosition.
    inLabel.setText ("In: 00:00:00:00", juce::dontSendNotification);
    outLabel.setText ("Out: 00:00:00:00", juce::dontSendNotification);
    for (auto* label : { &inLabel, &outLabel })
    {
        label->setFont (CourierNew::font (20.0f));
        addAndMakeVisible (*label);
    }

    addAndMakeVisible (beatCounter);

    trackCaption.setText ("Track:", juce::dontSendNotification);
    titleLabel.setText ("No Track", juce::dontSendNotification);
    artistCaption.setText ("Artist:", juce::dontSendNotification);
    artistLabel.setText ("No Artist", juce::dontSendNotification);
    albumLabel.setText ("No Album", juce::dontSendNotification);
    for (auto* label : { &trackCaption, &titleLabel, &artistCaption, &artistLabel, &albumCaption, &albumLabel })
    {
        label->setFont (juce::Font (17.0f, juce::Font::plain));
        addAndMakeVisible (*label);
    }

    liveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff146432));
    // With no handler set, a click does nothing.
    liveButton.onClick = [this]
    {
        if (onLiveClicked)
            onLiveClicked (deckNumber);
    };
    addAndMakeVisible (liveButton);
}

void MinideckComponent::setIfChanged (juce::Label& label, const juce::String& text)
{
    // Unchanged text is left alone, so refreshes that repeat the same title do no work.
    if (label.getText() == text)
        return;
    label.setText (text, juce::dontSendNotification);
    label.repaint();
}

void MinideckComponent::setTrackTitle (const juce::String& text) { setIfChanged (titleLabel, text); }
void MinideckComponent::setArtist (const juce::String& text) { setIfChanged (artistLabel, text); }
void MinideckComponent::setAlbum (const juce::String& text) { setIfChanged (albumLabel, text); }

void MinideckComponent::setPosition (double seconds, float outOffset)
{
    position = seconds;
    // Both times use the frame rate held at the call. Example: 65.5 seconds, offset 2, 30 fps
    // gives "In:  00:01:05:15" and "Out: 00:01:07:15".
    inLabel.setText (DeckTimeText::format ("In:  ", seconds, frameRate), juce::dontSendNotification);
    outLabel.setText (DeckTimeText::format ("Out: ", seconds + (double) outOffset, frameRate),
                      juce::dontSendNotification);
}

void MinideckComponent::setLive (bool live)
{
    repaint();
    isLive = live;
}

void MinideckComponent::paint (juce::Graphics& g)
{
    // Green while live, grey otherwise.
    g.fillAll (juce::Colour (isLive ? 0xff1c7f2d : 0xff555555));
}

void MinideckComponent::resized()
{
    // The album caption and label get no place: the mini deck shows no album.
    auto area = getLocalBounds();

    auto top = area.removeFromTop (40);
    nameLabel.setBounds (top.removeFromLeft (100));
    // The beat counter is inset 15 at top and bottom, leaving it 10 pixels tall in the 40-pixel
    // row.
    beatCounter.setBounds (top.removeFromLeft (200).reduced (0, 15));

    auto second = area.removeFromTop (40);
    // In and Out stack in a 300-wide column; the Live button takes the rest of the row, inset 10
    // at each side.
    auto times = second.removeFromLeft (300);
    inLabel.setBounds (times.removeFromTop (20));
    outLabel.setBounds (times.removeFromTop (20));
    liveButton.setBounds (second.reduced (10, 0));

    auto third = area.removeFromTop (100);
    // Captions are 50 wide and their labels 200, left to right in one row.
    trackCaption.setBounds (third.removeFromLeft (50));
    titleLabel.setBounds (third.removeFromLeft (200));
    artistCaption.setBounds (third.removeFromLeft (50));
    artistLabel.setBounds (third.removeFromLeft (200));
}
