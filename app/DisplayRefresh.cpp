#include "app/DisplayRefresh.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace
{
juce::String fromUtf8 (const std::string& utf8)
{
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}
} // namespace

DisplayRefresh::DisplayRefresh (Sources sourcesToUse, Views viewsToUse, Hooks hooksToUse)
    : sources (sourcesToUse), views (viewsToUse), hooks (std::move (hooksToUse))
{
}

void DisplayRefresh::copyTrackInfos (TrackInfo (&tracks)[4]) const
{
    const std::lock_guard<std::mutex> guard (sources.deckDataMutex);
    std::copy (std::begin (sources.trackInfos), std::end (sources.trackInfos), std::begin (tracks));
}

void DisplayRefresh::showTrackInfos (MonitorWindow& window, bool forceTitles)
{
    TrackInfo tracks[4];
    copyTrackInfos (tracks);
    for (int i = 0; i < getShownDecks(); ++i)
    {
        const auto deck = (uint8_t) (i + 1);
        window.setTrackTitle (deck, fromUtf8 (tracks[i].Title), forceTitles);
        window.setArtist (deck, fromUtf8 (tracks[i].Artist));
        window.setAlbum (deck, fromUtf8 (tracks[i].Album));
    }
}

void DisplayRefresh::showNewTrackInfos (const TrackInfo (&tracks)[4])
{
    const int shownDecks = getShownDecks();
    // Forced: the track info or its waveform file has just arrived, even for an unchanged title.
    for (int i = 0; i < shownDecks; ++i)
        views.deckViews[i]->setTrackTitle (fromUtf8 (tracks[i].Title), true);
    for (int i = 0; i < shownDecks; ++i)
        views.deckViews[i]->setArtist (fromUtf8 (tracks[i].Artist));
    for (int i = 0; i < shownDecks; ++i)
        views.deckViews[i]->setAlbum (fromUtf8 (tracks[i].Album));
    if (views.monitorWindow != nullptr)
        for (int i = 0; i < shownDecks; ++i)
        {
            const auto deck = (uint8_t) (i + 1);
            views.monitorWindow->setTrackTitle (deck, fromUtf8 (tracks[i].Title), true);
            views.monitorWindow->setArtist (deck, fromUtf8 (tracks[i].Artist));
            views.monitorWindow->setAlbum (deck, fromUtf8 (tracks[i].Album));
        }
}

void DisplayRefresh::refresh()
{
    ++tickCount;

    // Each change flag is taken and cleared before its data is read: a change made during this tick shows
    // on the next.
    const int shownDecks = getShownDecks();
    if (sources.titlesChanged.exchange (false))
    {
        TrackInfo tracks[4];
        copyTrackInfos (tracks);
        showNewTrackInfos (tracks);
    }

    if (hooks.followStoreChanges)
        hooks.followStoreChanges();

    // The choosers keep their selections, so no handler runs and nothing is saved for a list that changed.
    if (sources.sourcesChanged.exchange (false) && hooks.rebuildSourceChoosers)
        hooks.rebuildSourceChoosers();

    // One atomic word: the four fields always belong to one frame, and every text below uses them.
    const auto timecode = sources.currentTimecode.load();

    // Without deck input the mixer's last state would claim a show that no longer reaches the program.
    juce::String appState = hooks.statusInPlaceOfMixer ? hooks.statusInPlaceOfMixer() : juce::String();
    if (appState.isEmpty())
    {
        const std::lock_guard<std::mutex> guard (sources.deckDataMutex);
        appState = fromUtf8 (sources.mixerState.AppState);
    }
    views.status.setText (appState, juce::dontSendNotification);

    const auto timecodeText = timecode.toString();
    views.timecode.setText (timecodeText, juce::dontSendNotification);

    // The label is written even while hideCues keeps it off the window.
    const auto countdown = sources.cueCountdown.load();
    const auto nextCueText = juce::String::formatted ("Next Cue %d : ", (int) countdown) + sources.nextCueName.get();
    views.nextCue.setText (nextCueText, juce::dontSendNotification);

    views.nextCue.setColour (juce::Label::textColourId, cueFlash.next (countdown));

    // The progress bar reads this copy on the message thread, never the atomic itself.
    views.cueProgressShown = sources.cueProgress.load();

    // One copy of the deck records feeds the deck views and the monitor window below.
    DeckState states[4];
    std::string titles[4];
    {
        const std::lock_guard<std::mutex> guard (sources.deckDataMutex);
        std::copy (std::begin (sources.deckStates), std::end (sources.deckStates), std::begin (states));
        for (int i = 0; i < shownDecks; ++i)
            titles[i] = sources.trackInfos[i].Title;
    }
    for (int i = 0; i < shownDecks; ++i)
    {
        auto& view = *views.deckViews[i];
        view.setPosition (states[i].Position, sources.deckOffsets[i].load());
        view.setProgress (states[i].NormalizedPosition);
        view.setBeat (states[i].Beat);
        view.setPosition2 (states[i].Position2);
        view.setBpm (states[i].BPM);
        view.setTrackTitle (fromUtf8 (titles[i]), false);
    }

    views.eventLog.setText (sources.eventLog.getText(), juce::dontSendNotification);

    // Decks 3 and 4 of a monitor built for two are ignored by the monitor itself.
    if (views.monitorWindow != nullptr)
        for (int i = 0; i < shownDecks; ++i)
        {
            const auto deck = (uint8_t) (i + 1);
            views.monitorWindow->setTrackTitle (deck, fromUtf8 (titles[i]), false);
            views.monitorWindow->setPosition (deck, states[i].Position, sources.deckOffsets[i].load());
            views.monitorWindow->setBeat (deck, states[i].Beat);
        }

    if (views.cueWindow != nullptr)
    {
        views.cueWindow->setCue (timecodeText, nextCueText);
        if (countdown == 1)
            views.cueWindow->flash();
    }
}
