#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

/** Plays the downbeat click on beat 1 and the beat click on beats 2 to 4, restarting on every change of
    the beat. Both click files are read into memory when it is built, so the audio thread never touches a
    file; a click is played sample for sample at the device rate and never loops. */
class MetronomePlayer
{
public:
    /** Reads Resources/audio/downbeat.wav and beat.wav from the running executable's folder. */
    MetronomePlayer();

    /** Reads downbeat.wav and beat.wav from audioFolder. Either missing or unreadable: stays silent. */
    explicit MetronomePlayer (const juce::File& audioFolder);

    /** Where the device is started, under the device's callback lock. */
    void prepareToPlay (int samplesPerBlock, double sampleRate);

    /** Audio thread. 1 is the downbeat, 2 to 4 a beat; any other value is ignored. No lock, no allocation. */
    void setClickType (uint8_t type);

    /** Audio thread. Applies from the next block on. No lock, no allocation. */
    void setGain (float newGain) { gain = newGain; }

    /** Audio thread. Renders the next numSamples samples of the click into channel 0 of buffer from sample 0
        (numSamples at most the buffer's length); leaves the buffer untouched when there is nothing to play.
        No lock, no allocation: the clips were read when it was built. */
    void getNextAudioBlock (juce::AudioBuffer<float>& buffer, int numSamples);

    bool isReady() const { return ready; }

    /** The folder the default constructor reads from. */
    static juce::File getDefaultAudioFolder();

    /** Longest click accepted, in samples; a longer file is refused rather than held in memory. */
    static constexpr int maxClickSamples = 1 << 20;

private:
    static bool readClick (juce::AudioFormatManager& formats, const juce::File& file, juce::AudioBuffer<float>& clip);

    bool ready = false;
    int32_t sampleRate = 0;
    int32_t playPosition = 0;
    uint8_t clickType = 0;
    uint8_t lastClickType = 0;
    float gain = 1.0f;
    juce::AudioBuffer<float> downbeatClick;
    juce::AudioBuffer<float> beatClick;

    JUCE_DECLARE_NON_COPYABLE (MetronomePlayer)
};
