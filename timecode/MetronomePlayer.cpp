/*
 * Reads the two click clips into memory once, at construction, and plays one of them into channel
 * 0 of the audio thread's buffer, one piece per block. setClickType picks the clip;
 * getNextAudioBlock goes on from playPosition and starts again at sample 0 when the type differs
 * from the one last played. The flag ready, set only when both files read, gates both
 * prepareToPlay and the rendering.
 */
#include "timecode/MetronomePlayer.h"

#include <algorithm>
#include <memory>

MetronomePlayer::MetronomePlayer()
    : MetronomePlayer (getDefaultAudioFolder())
{
}

MetronomePlayer::MetronomePlayer (const juce::File& audioFolder)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const bool downbeatRead = readClick (formats, audioFolder.getChildFile ("downbeat.wav"), downbeatClick);
    const bool beatRead = readClick (formats, audioFolder.getChildFile ("beat.wav"), beatClick);
    // One missing or unreadable file leaves the player silent for every click type, not just for
    // that one.
    ready = downbeatRead && beatRead;
}

juce::File MetronomePlayer::getDefaultAudioFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile ("Resources")
        .getChildFile ("audio");
}

bool MetronomePlayer::readClick (juce::AudioFormatManager& formats, const juce::File& file,
                                 juce::AudioBuffer<float>& clip)
{
    if (! file.existsAsFile())
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // lengthInSamples is 64-bit; the upper bound keeps the cast to int exact and limits the memory
    // held. An empty or channel-less file is refused.
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 1
        || reader->lengthInSamples > maxClickSamples)
        return false;

    // Only the first channel is played.
    const auto length = static_cast<int> (reader->lengthInSamples);
    clip.setSize (1, length);
    // Reads only the reader's left channel into the one-channel clip; a failed read makes
    // readClick return false.
    return reader->read (&clip, 0, length, 0, true, false);
}

void MetronomePlayer::prepareToPlay (int, double newSampleRate)
{
    if (ready)
        sampleRate = static_cast<int32_t> (newSampleRate);
}

void MetronomePlayer::setClickType (uint8_t type)
{
    // 0 and values above 4 keep the previous type, so once a type is set the player never returns
    // to silence through this call.
    if (type >= 1 && type <= 4)
        clickType = type;
}

void MetronomePlayer::getNextAudioBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (! ready || clickType == 0 || buffer.getNumChannels() < 1)
        return;

    const auto& click = clickType == 1 ? downbeatClick : beatClick;
    if (clickType != lastClickType)
        playPosition = 0;

    // For a 4800-sample clip at playPosition 4096 with 512-sample blocks, this block copies 512
    // samples and the next copies 192. After that count is 0 and the buffer is left untouched
    // until the type changes.
    const int count = std::min ({ click.getNumSamples() - playPosition, numSamples, buffer.getNumSamples() });
    if (count <= 0)
        return;

    // Overwrites channel 0 from sample 0 with the scaled click rather than mixing it in.
    buffer.copyFrom (0, 0, click.getReadPointer (0, playPosition), count, gain);
    lastClickType = clickType;
    playPosition += count;
}
