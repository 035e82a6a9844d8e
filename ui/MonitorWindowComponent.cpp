/*
 * Lays out deck rows, each a waveform with its mini deck on the right, under a header of three
 * zoom buttons. Per-deck updates are routed by deck number to the matching mini deck and waveform.
 * Mini decks exist only for the shown decks, so a null from minideckFor is what drops decks 3 and
 * 4 of a two-deck monitor. One zoom value is copied to every shown waveform after each button
 * press, and a Live click on any mini deck is passed up through onDeckSelected.
 */
#include "ui/MonitorWindowComponent.h"

#include "ui/NoPaintLookAndFeel.h"
#include "ui/WaveformCacheFile.h"
#include "ui/WaveformZoom.h"

MonitorWindowComponent::MonitorWindowComponent (bool fourDecksToUse) : fourDecks (fourDecksToUse)
{
    struct ZoomButton
    {
        juce::TextButton& button;
        const WaveformZoom::Step& step;
    };
    const ZoomButton zoomButtons[] = {
        { zoomInButton, WaveformZoom::zoomIn },
        { zoomOutButton, WaveformZoom::zoomOut },
        { zoomResetButton, WaveformZoom::reset },
    };
    for (const auto& zoomButton : zoomButtons)
    {
        auto& button = zoomButton.button;
        button.setButtonText (zoomButton.step.caption());
        button.setLookAndFeel (&NoPaintLookAndFeel::getInstance());
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
        // Only the step's next function is copied into the lambda, so it does not refer to the
        // local array, which ends with the constructor.
        button.onClick = [this, next = zoomButton.step.next]
        {
            zoom = next (zoom);
            applyZoom();
        };
        addAndMakeVisible (button);
    }

    const char* const names[] = { "Deck A", "Deck B", "Deck C", "Deck D" };
    // The slots past shownDecks stay null, and minideckFor and setTimecodeDeck rely on that.
    for (int i = 0; i < shownDecks(); ++i)
    {
        const auto deck = (uint8_t) (i + 1);
        auto& minideck = minidecks[(size_t) i];
        minideck = std::make_unique<MinideckComponent> (names[i], deck);
        minideck->onLiveClicked = [this] (uint8_t d)
        {
            if (onDeckSelected)
                onDeckSelected (d);
        };
    }
    // Mini decks of a pair first, then their waveforms.
    for (int pair = 0; pair < shownDecks(); pair += 2)
    {
        // shownDecks is 2 or 4, so pair + 1 always names a mini deck that was created above.
        addAndMakeVisible (*minidecks[(size_t) pair]);
        addAndMakeVisible (*minidecks[(size_t) pair + 1]);
        addAndMakeVisible (waveforms[(size_t) pair]);
        addAndMakeVisible (waveforms[(size_t) pair + 1]);
    }
}

MonitorWindowComponent::~MonitorWindowComponent()
{
    // The mini decks are deleted here, before the waveforms, which member destruction would
    // otherwise delete first.
    for (auto& minideck : minidecks)
        minideck.reset();
    for (auto* button : { &zoomInButton, &zoomOutButton, &zoomResetButton })
        button->setLookAndFeel (nullptr);
}

MinideckComponent* MonitorWindowComponent::minideckFor (uint8_t deck) const
{
    // This also returns null for deck 3 or 4 of a two-deck monitor, because their slots are empty.
    if (deck < 1 || deck > 4)
        return nullptr;
    return minidecks[(size_t) deck - 1].get();
}

MinideckComponent* MonitorWindowComponent::getMinideck (int deck) const
{
    return deck >= 1 && deck <= 4 ? minidecks[(size_t) deck - 1].get() : nullptr;
}

void MonitorWindowComponent::setTrackTitle (uint8_t deck, const juce::String& title, bool force)
{
    auto* minideck = minideckFor (deck);
    if (minideck == nullptr)
        return;

    const auto index = (size_t) deck - 1;
    // The label is set on every call. The title cache only decides whether the waveform loads
    // again: the same title without force returns here, and force reloads it.
    minideck->setTrackTitle (title);
    if (title == titles[index] && ! force)
        return;

    titles[index] = title;
    waveforms[index].loadWaveform (md5Hex (title));
    minideck->repaint();
}

void MonitorWindowComponent::setArtist (uint8_t deck, const juce::String& text)
{
    if (auto* minideck = minideckFor (deck))
        minideck->setArtist (text);
}

void MonitorWindowComponent::setAlbum (uint8_t deck, const juce::String& text)
{
    if (auto* minideck = minideckFor (deck))
        minideck->setAlbum (text);
}

void MonitorWindowComponent::setBeat (uint8_t deck, int32_t beat)
{
    if (auto* minideck = minideckFor (deck))
        minideck->setBeat (beat);
}

void MonitorWindowComponent::setPosition (uint8_t deck, double seconds, float outOffset)
{
    if (auto* minideck = minideckFor (deck))
    {
        minideck->setPosition (seconds, outOffset);
        // minideckFor has already checked the deck, so deck - 1 is a valid waveform index.
        waveforms[(size_t) deck - 1].setPosition (seconds);
    }
}

void MonitorWindowComponent::setTimecodeDeck (uint8_t deck)
{
    if (deck < 1 || deck > 4)
        return;

    // The loop covers all four slots and skips the empty ones. On a two-deck monitor, deck 3 or 4
    // passes the check above and clears Live on both shown decks.
    for (int d = 1; d <= 4; ++d)
        if (auto* minideck = minidecks[(size_t) d - 1].get())
            minideck->setLive (d == deck);
}

void MonitorWindowComponent::setFrameRate (double fps)
{
    for (auto& minideck : minidecks)
        if (minideck != nullptr)
            minideck->setFrameRate (fps);
}

void MonitorWindowComponent::applyZoom()
{
    // Without a bound: the operator zooms as far as the view allows.
    for (int i = 0; i < shownDecks(); ++i)
        waveforms[(size_t) i].zoom = zoom;
}

void MonitorWindowComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void MonitorWindowComponent::resized()
{
    auto area = getLocalBounds();

    // At a width of 1280 the header is 1240 wide. The left third (413) is skipped, and the cells
    // are 827 / 3 = 275 wide, so each button is 265 by 40.
    auto header = area.removeFromTop (60).withTrimmedLeft (20).withTrimmedRight (20);
    header.removeFromLeft (header.getWidth() / 3);
    const int cell = header.getWidth() / 3;
    for (auto* button : { &zoomInButton, &zoomOutButton, &zoomResetButton })
        button->setBounds (header.removeFromLeft (cell).reduced (5, 10));

    // A third of the full width goes to the mini deck, for example 426 of 1280. The waveform gets
    // 1280 - 426 - 10 = 844. Each row is 150 high, followed by a 50 gap.
    const int side = getWidth() / 3;
    for (int i = 0; i < shownDecks(); ++i)
    {
        auto row = area.removeFromTop (150);
        minidecks[(size_t) i]->setBounds (row.removeFromRight (side));
        row.removeFromRight (10);
        waveforms[(size_t) i].setBounds (row);
        area.removeFromTop (50);
    }
}
