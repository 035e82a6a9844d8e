#pragma once

#include "common/CopyableAtomic.h"
#include "cues/CueStore.h"
#include "cues/OffsetStore.h"
#include "ui/BeatCounterComponent.h"
#include "ui/CueListComponent.h"
#include "ui/WaveformComponent.h"
#include "ui/WaveformZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

/** The main window's panel for one deck: its name, In and Out times, beat, tempo, the scrolling
    waveform with zoom buttons, title, artist and album, the track's cues, and the buttons that make
    it the timecode deck, reload it, record a cue and put the track into the setlist.

    Fed by the owner's display refresh through the setters; message thread only. */
class DeckComponent : public juce::Component
{
public:
    std::function<void (uint8_t deck)> onLiveClicked;
    std::function<void (uint8_t deck)> onReloadClicked;
    std::function<void()> onSetlistChanged;
    std::function<void (uint8_t deck, double position, const juce::String& title)> onCuesChanged;

    /** B and D are mirrored. cuesFollowBeat: whether a recorded cue takes the beat position rather
        than the play position (the settings' flag, read at each recording). The stores and the flag
        must outlive the view. */
    DeckComponent (const juce::String& name, uint8_t deckNumber, bool mirrored, OffsetStore& offsetStore,
                   CueStore& cueStore, const CopyableAtomic<bool>& cuesFollowBeat);
    ~DeckComponent() override;

    /** A new title loads the track's cues and waveform; the same title with force (the track info or
        a waveform file has just arrived) loads the waveform again and leaves the cue list as it is;
        the same title without force does nothing. */
    void setTrackTitle (const juce::String& title, bool force);
    void setArtist (const juce::String& text);
    void setAlbum (const juce::String& text);
    /** The play position in seconds; the Out time adds the track's offset. */
    void setPosition (double seconds, float outOffset);
    void setPosition2 (double value) { position2 = value; }
    void setBpm (double bpm);
    void setBeat (int32_t beat) { beatCounter.setBeat (beat); }
    void setLive (bool live);
    void setFrameRate (double fps) { frameRate = fps; }
    void setProgress (double value) { progress = value; }
    void refreshCueList();

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // What tests and the main window look at.
    bool isLiveDeck() const { return isLive; }
    uint8_t getDeckNumber() const { return deckNumber; }
    const juce::String& getCurrentTitle() const { return currentTitle; }
    float getZoom() const { return zoom; }
    double getFrameRate() const { return frameRate; }
    double getProgress() const { return progress; }

    struct Parts
    {
        juce::Label &name, &in, &out, &bpm, &title, &artist, &album;
        juce::Label* captions[3];
        BeatCounterComponent& beatCounter;
        WaveformComponent& waveform;
        juce::TextButton &zoomIn, &zoomOut, &zoomReset, &live, &reload, &recordCue, &toSetlist;
        CueListComponent& cueList;
    };
    Parts getParts();

    /** The view's waveform; the video sender copies its strip. */
    WaveformComponent& getWaveform() { return waveform; }

private:
    void recordCue();
    void addToSetlist();
    void setZoom (float newZoom);

    uint8_t deckNumber;
    bool isLive = false;
    bool mirrored;
    double position = 0.0;
    double position2 = 0.0;
    double frameRate = 30.0;
    double progress = 0.0;
    double lastBpm = 0.0;

    juce::Label nameLabel;
    juce::Label inLabel { {}, "In:  0:00:00:00" }, outLabel { {}, "Out: 0:00:00:00" };
    BeatCounterComponent beatCounter;
    WaveformComponent waveform;
    float zoom = 1.0f;
    juce::TextButton zoomInButton { WaveformZoom::zoomIn.caption() }, zoomOutButton { WaveformZoom::zoomOut.caption() },
        zoomResetButton { WaveformZoom::reset.caption() };
    juce::Label trackCaption { {}, "Track" }, artistCaption { {}, "Artist" }, albumCaption { {}, "Album" };
    juce::Label titleLabel, artistLabel, albumLabel;
    juce::Label bpmLabel;
    juce::TextButton liveButton { "Live" }, reloadButton { "Reload" }, recordCueButton { "Record Cue" },
        toSetlistButton { "To Setlist" };
    std::unique_ptr<CueListComponent> cueList; // label and position of the track's cues
    juce::String currentTitle;

    OffsetStore& offsetStore;
    CueStore& cueStore;
    const CopyableAtomic<bool>& cuesFollowBeat;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeckComponent)
};
