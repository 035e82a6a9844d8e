/*
 * Shows one deck: the track's name, title, artist and album, the in and out times, the tempo, a
 * waveform with zoom buttons, and a list of only that track's cues with buttons beside it. The
 * owner pushes state in through the setters: setTrackTitle switches the list and the waveform to a
 * new track, and setPosition moves the waveform and the times. Live and Reload only report the
 * deck number to their callbacks. Recorded cues, list edits and setlist additions change the
 * stores first and are reported afterwards. A mirrored deck puts its outer parts on the left.
 */
#include "ui/DeckComponent.h"

#include "ui/ButtonStrip.h"
#include "ui/CourierNew.h"
#include "ui/DeckTimeText.h"

namespace
{
// The live button switches between the first two colours; black backs the other buttons and the
// cue list.
const juce::Colour liveColour (0xffbe8214), notLiveColour (0xff148214), black (0xff000000);

juce::Font plainFont (float height) { return juce::Font (height, juce::Font::plain); }
} // namespace

DeckComponent::DeckComponent (const juce::String& name, uint8_t deckNumberToUse, bool mirroredToUse,
                              OffsetStore& offsetStoreToUse, CueStore& cueStoreToUse,
                              const CopyableAtomic<bool>& cuesFollowBeatToUse)
    : deckNumber (deckNumberToUse), mirrored (mirroredToUse),
      offsetStore (offsetStoreToUse), cueStore (cueStoreToUse), cuesFollowBeat (cuesFollowBeatToUse)
{
    inLabel.setText ("In:  0:00:00:00", juce::dontSendNotification);
    outLabel.setText ("Out: 0:00:00:00", juce::dontSendNotification);
    for (auto* label : { &inLabel, &outLabel })
    {
        label->setFont (CourierNew::font (24.0f));
        addAndMakeVisible (*label);
    }

    addAndMakeVisible (beatCounter);

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setFont (plainFont (35.0f));
    addAndMakeVisible (nameLabel);

    addAndMakeVisible (waveform);

    // Each button asks its own zoom rule for the value that follows the current zoom, and setZoom
    // passes the result on to the waveform.
    zoomInButton.onClick = [this] { setZoom (WaveformZoom::zoomIn.next (zoom)); };
    zoomOutButton.onClick = [this] { setZoom (WaveformZoom::zoomOut.next (zoom)); };
    zoomResetButton.onClick = [this] { setZoom (WaveformZoom::reset.next (zoom)); };
    for (auto* button : { &zoomInButton, &zoomOutButton, &zoomResetButton })
    {
        button->setColour (juce::TextButton::buttonColourId, black);
        addAndMakeVisible (*button);
    }

    for (auto* caption : { &trackCaption, &artistCaption, &albumCaption })
    {
        caption->setFont (juce::Font (16.0f, juce::Font::bold));
        addAndMakeVisible (*caption);
    }

    for (auto* label : { &titleLabel, &artistLabel, &albumLabel })
    {
        label->setFont (plainFont (16.0f));
        addAndMakeVisible (*label);
    }

    bpmLabel.setFont (plainFont (18.0f));
    addAndMakeVisible (bpmLabel);

    // Label and position of the track's cues only.
    cueList = std::make_unique<CueListComponent> (cueStore, false, false);
    cueList->setColour (juce::ListBox::backgroundColourId, black);
    // Every list change is reported with the deck's number, its latest position and the title the
    // list shows.
    cueList->onCuesChanged = [this]
    {
        if (onCuesChanged)
            onCuesChanged (deckNumber, position, currentTitle);
    };
    addAndMakeVisible (*cueList);

    liveButton.setColour (juce::TextButton::buttonColourId, notLiveColour);
    liveButton.onClick = [this]
    {
        if (onLiveClicked)
            onLiveClicked (deckNumber);
    };
    addAndMakeVisible (liveButton);

    reloadButton.setColour (juce::TextButton::buttonColourId, black);
    reloadButton.onClick = [this]
    {
        if (onReloadClicked)
            onReloadClicked (deckNumber);
    };
    addAndMakeVisible (reloadButton);

    recordCueButton.setColour (juce::TextButton::buttonColourId, black);
    recordCueButton.onClick = [this] { recordCue(); };
    addAndMakeVisible (recordCueButton);

    toSetlistButton.setColour (juce::TextButton::buttonColourId, black);
    toSetlistButton.onClick = [this] { addToSetlist(); };
    addAndMakeVisible (toSetlistButton);

    setSize (300, 300);
}

DeckComponent::~DeckComponent() = default;

void DeckComponent::setTrackTitle (const juce::String& title, bool force)
{
    // A forced call with the same title relabels the title and reloads the waveform, but leaves
    // the list untouched.
    const bool newTitle = title != currentTitle;
    if (! newTitle && ! force)
        return;

    currentTitle = title;
    titleLabel.setText (title, juce::dontSendNotification);
    const auto digest = md5Hex (title);
    // The same track keeps its list as it is, and a cue being edited in it stays open.
    if (newTitle)
        cueList->showCuesForTrack (title);
    // The waveform is chosen by the title's digest, so every title loads the waveform stored under
    // its own digest.
    waveform.loadWaveform (digest);
}

void DeckComponent::setArtist (const juce::String& text)
{
    artistLabel.setText (text, juce::dontSendNotification);
}

void DeckComponent::setAlbum (const juce::String& text)
{
    albumLabel.setText (text, juce::dontSendNotification);
}

void DeckComponent::setPosition (double seconds, float outOffset)
{
    // Kept for recordCue and for the list's change reports.
    position = seconds;
    waveform.setPosition (seconds);
    inLabel.setText (DeckTimeText::format ("In:  ", seconds, frameRate), juce::dontSendNotification);
    // The out time is the position plus the offset: at 10 seconds with an offset of 2.5, Out shows
    // 12.5 seconds in the deck's frame rate.
    outLabel.setText (DeckTimeText::format ("Out: ", seconds + (double) outOffset, frameRate), juce::dontSendNotification);
}

void DeckComponent::setBpm (double bpm)
{
    if (bpm == lastBpm) // a NaN always differs
        return;

    lastBpm = bpm;
    // Two decimals: a tempo of 120 shows as "120.00".
    bpmLabel.setText (juce::String::formatted ("%.2f", bpm), juce::dontSendNotification);
}

void DeckComponent::setLive (bool live)
{
    // paint reads this flag for the lighter background.
    isLive = live;
    liveButton.setColour (juce::TextButton::buttonColourId, live ? liveColour : notLiveColour);
    repaint();
}

void DeckComponent::refreshCueList()
{
    cueList->refresh();
}

void DeckComponent::setZoom (float newZoom)
{
    // Kept so that the next button press steps on from this zoom.
    zoom = newZoom;
    waveform.zoom = zoom;
}

void DeckComponent::recordCue()
{
    // With cues following the beat, position2 is recorded instead of the latest position.
    const double p = cuesFollowBeat.load() ? position2 : position;
    // The label is the position with two decimals: 83.456 seconds gives "83.46".
    const auto label = juce::String::formatted ("%.2f", p);
    cueStore.addCue (label, (float) p, currentTitle, {}); // an existing label of the track adds nothing
    // Also sets the list's filter to the current title, so the new cue shows in this deck's list.
    cueList->showCuesForTrack (currentTitle);

    // Reported whether or not the store added the cue.
    if (onCuesChanged)
        onCuesChanged (deckNumber, position, currentTitle);
}

void DeckComponent::addToSetlist()
{
    offsetStore.addOffset (currentTitle, 0.0f); // keeps an offset the track already has
    if (onSetlistChanged)
        onSetlistChanged();
}

void DeckComponent::paint (juce::Graphics& g)
{
    // The live deck's background is lighter than the others.
    g.fillAll (juce::Colour (isLive ? 0xff505050 : 0xff3c3c3c));
}

void DeckComponent::resized()
{
    // Outer side: right for A and C, left for the mirrored B and D.
    auto outer = [this] (juce::Rectangle<int>& r, int amount) { return mirrored ? r.removeFromLeft (amount) : r.removeFromRight (amount); };
    const auto outerJustification = mirrored ? juce::Justification::centredLeft : juce::Justification::centredRight;
    const auto innerJustification = mirrored ? juce::Justification::centredRight : juce::Justification::centredLeft;

    // Rows are cut from the top in turn: header, waveform, captions, values, then the list and its buttons.
    auto area = getLocalBounds().reduced (10);

    // The 50-pixel header: the name takes 100 pixels on the outer side. Next comes a 250-pixel
    // block, 15 pixels shorter at top and bottom, holding the tempo on its outer 60 and the beat
    // counter in the rest. The in and out times share the inner remainder, 25 pixels each.
    auto header = area.removeFromTop (50);
    nameLabel.setBounds (outer (header, 100));
    nameLabel.setJustificationType (outerJustification);
    auto block = outer (header, 250).reduced (0, 15);
    bpmLabel.setBounds (outer (block, 60));
    beatCounter.setBounds (block);
    inLabel.setBounds (header.removeFromTop (25));
    outLabel.setBounds (header);
    inLabel.setJustificationType (innerJustification);
    outLabel.setJustificationType (innerJustification);

    auto waveformRow = area.removeFromTop (75);
    // The zoom column is 50 pixels on the outer side, 40 wide once reduced; the waveform fills
    // what is left of the 75-pixel row.
    auto zoomColumn = outer (waveformRow, 50).reduced (5, 0);
    waveform.setBounds (waveformRow);
    zoomInButton.setBounds (zoomColumn.removeFromTop (22));
    zoomColumn.removeFromTop (5);
    zoomOutButton.setBounds (zoomColumn.removeFromTop (22));
    zoomColumn.removeFromTop (5);
    zoomResetButton.setBounds (zoomColumn.removeFromTop (22));

    // Captions and values are not mirrored.
    const int third = area.getWidth() / 3;
    auto captionRow = area.removeFromTop (30);
    for (auto* caption : { &trackCaption, &artistCaption, &albumCaption })
        caption->setBounds (captionRow.removeFromLeft (third));
    auto valueRow = area.removeFromTop (30);
    for (auto* label : { &titleLabel, &artistLabel, &albumLabel })
        label->setBounds (valueRow.removeFromLeft (third));

    // A 10-pixel gap above and below: at 500 x 400 the list is 175 high and ends 20 above the edge.
    auto bottom = area.reduced (0, 10).removeFromTop (200);
    // The button column is 100 pixels on the outer side, 80 wide once reduced. It stacks Live at
    // 50, then Reload, To Setlist and Record Cue at 30 each, with 10-pixel gaps: 170 pixels in
    // all.
    auto buttons = outer (bottom, 100).reduced (10, 0);
    liveButton.setBounds (buttons.removeFromTop (50));
    buttons.removeFromTop (10);
    reloadButton.setBounds (buttons.removeFromTop (30));
    buttons.removeFromTop (10);
    toSetlistButton.setBounds (buttons.removeFromTop (30));
    buttons.removeFromTop (10);
    recordCueButton.setBounds (buttons.removeFromTop (30));

    // Only whole rows above the list's buttons: a row cut in half there looks hidden behind them.
    auto& table = cueList->getTable();
    const int rowHeight = table.getRowHeight();
    // The pixels left for rows once the list's own buttons and header are taken off. 117 of them
    // with 22-pixel rows keep 110, five whole rows, and the list shrinks by the other 7.
    const int rowsHigh = bottom.getHeight() - buttonStripHeight - table.getHeaderHeight();
    // A zero row height would divide by zero, and less than one row's room keeps the bounds as
    // they are.
    if (rowHeight > 0 && rowsHigh >= rowHeight)
        bottom.setHeight (buttonStripHeight + table.getHeaderHeight() + rowsHigh / rowHeight * rowHeight);
    cueList->setBounds (bottom);
}

DeckComponent::Parts DeckComponent::getParts()
{
    // References to this deck's children, valid only while the deck lives. The captions come as
    // pointers in the order track, artist, album.
    return { nameLabel, inLabel, outLabel, bpmLabel, titleLabel, artistLabel, albumLabel,
             { &trackCaption, &artistCaption, &albumCaption },
             beatCounter, waveform,
             zoomInButton, zoomOutButton, zoomResetButton, liveButton, reloadButton, recordCueButton, toSetlistButton,
             *cueList };
}
