// The metronome against JUCE's own file reader playing the same click files.
#include "timecode/MetronomePlayer.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace
{
// Folder whose downbeat.wav and beat.wav serve as the reference samples and as the source that
// ClickFolder copies.
const juce::File clicks = MetronomePlayer::getDefaultAudioFolder();

/** The click file played block by block through a reader source, as a file-streaming player would. */
std::vector<float> streamedFromFile (const juce::File& file, int blockLength, int totalLength)
{
    // The reader source owns the reader it is given. It reads two channels, and only channel 0 is
    // compared. Whole blocks are appended and the result is then cut back: for 5760 samples in
    // blocks of 100, 58 blocks give 5800 samples, which are trimmed to 5760. Once the file runs
    // out, the non-looping source yields silence.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioFormatReaderSource source (formats.createReaderFor (file), true);
    source.prepareToPlay (blockLength, 48000.0);
    juce::AudioBuffer<float> block (2, blockLength);
    std::vector<float> result;
    while (static_cast<int> (result.size()) < totalLength)
    {
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, blockLength));
        result.insert (result.end(), block.getReadPointer (0), block.getReadPointer (0) + blockLength);
    }
    result.resize (static_cast<size_t> (totalLength));
    return result;
}

/** What the metronome renders for clickType over blocks of blockLength, in a buffer cleared before each. */
std::vector<float> played (MetronomePlayer& metronome, uint8_t clickType, int blockLength, int totalLength)
{
    // The click type is set again on every call, so later calls can test how a change behaves
    // while a click is playing. Every block starts zeroed, so only what the metronome writes is
    // compared.
    metronome.setClickType (clickType);
    juce::AudioBuffer<float> block (1, blockLength);
    std::vector<float> result;
    while (static_cast<int> (result.size()) < totalLength)
    {
        block.clear();
        metronome.getNextAudioBlock (block, blockLength);
        result.insert (result.end(), block.getReadPointer (0), block.getReadPointer (0) + blockLength);
    }
    result.resize (static_cast<size_t> (totalLength));
    return result;
}

// Temporary folder holding copies of the default clicks, so a test can spoil one copy without
// touching the originals. The destructor removes the folder together with its contents.
struct ClickFolder
{
    juce::TemporaryFile folder;

    ClickFolder()
    {
        folder.getFile().createDirectory();
        clicks.getChildFile ("downbeat.wav").copyFileTo (file ("downbeat.wav"));
        clicks.getChildFile ("beat.wav").copyFileTo (file ("beat.wav"));
    }
    ~ClickFolder() { folder.getFile().deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getFile().getChildFile (name); }
};

// Deletes the file first, because a JUCE file output stream writes on after the end of an existing
// file. It then writes `samples` zeros as a 48 kHz mono 16-bit WAV and returns false if no writer
// could be made.
bool writeSilentWav (const juce::File& file, int samples)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    juce::AudioBuffer<float> silence (1, samples);
    silence.clear();
    return writer->writeFromAudioSampleBuffer (silence, 0, samples);
}

//==============================================================================
TEST (MetronomePlayer, PlaysEachClickSampleForSampleOnceInBlocksOfAnyLength)
{
    struct Case
    {
        uint8_t clickType;
        const char* file;
    };
    // Type 1 plays the downbeat, and types 2 and 4 both play the beat. Block length 100 does not
    // divide 1920 or 5760, so block edges fall inside the click.
    for (const auto& c : { Case { 1, "downbeat.wav" }, Case { 2, "beat.wav" }, Case { 4, "beat.wav" } })
        for (const int blockLength : { 64, 100, 512, 4096 })
        {
            SCOPED_TRACE (std::string (c.file) + ", blocks of " + std::to_string (blockLength));
            MetronomePlayer metronome;
            ASSERT_TRUE (metronome.isReady());
            // Three times the click: it plays once, then stays silent instead of looping.
            const int length = 3 * 1920;
            EXPECT_EQ (played (metronome, c.clickType, blockLength, length),
                       streamedFromFile (clicks.getChildFile (c.file), blockLength, length));
        }
}

TEST (MetronomePlayer, ClickFilesAreReadOnceWhenBuilt)
{
    // The files are spoiled only after construction. The output still matches the untouched
    // originals, so the samples were held from the moment the metronome was built.
    ClickFolder folder;
    MetronomePlayer metronome (folder.folder.getFile());
    ASSERT_TRUE (metronome.isReady());
    folder.file ("downbeat.wav").deleteFile();
    folder.file ("beat.wav").replaceWithText ("not a click any more");

    EXPECT_EQ (played (metronome, 1, 512, 1920), streamedFromFile (clicks.getChildFile ("downbeat.wav"), 512, 1920));
    EXPECT_EQ (played (metronome, 2, 512, 1920), streamedFromFile (clicks.getChildFile ("beat.wav"), 512, 1920));
}

TEST (MetronomePlayer, AnUnreadableClickFileLeavesItSilent)
{
    struct Case
    {
        const char* name;
        std::function<bool (const ClickFolder&)> spoil;
    };
    // Each case spoils one file in a fresh folder. A single bad file leaves the metronome not
    // ready and silent for both click types.
    const Case cases[] = {
        { "downbeat missing", [] (const ClickFolder& f) { return f.file ("downbeat.wav").deleteFile(); } },
        { "beat is a folder",
          [] (const ClickFolder& f) {
              return f.file ("beat.wav").deleteFile() && f.file ("beat.wav").createDirectory().wasOk();
          } },
        { "beat is not audio", [] (const ClickFolder& f) { return f.file ("beat.wav").replaceWithText ("RIFF?"); } },
        { "downbeat too long",
          [] (const ClickFolder& f) {
              return writeSilentWav (f.file ("downbeat.wav"), MetronomePlayer::maxClickSamples + 1);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClickFolder folder;
        ASSERT_TRUE (c.spoil (folder));
        MetronomePlayer metronome (folder.folder.getFile());
        EXPECT_FALSE (metronome.isReady());
        for (const uint8_t type : { 1, 2 })
            EXPECT_EQ (played (metronome, type, 512, 2048), std::vector<float> (2048, 0.0f));
    }

    // A file of exactly maxClickSamples is still accepted, so the limit includes that length and
    // only one sample more is refused.
    ClickFolder longest;
    ASSERT_TRUE (writeSilentWav (longest.file ("downbeat.wav"), MetronomePlayer::maxClickSamples));
    EXPECT_TRUE (MetronomePlayer (longest.folder.getFile()).isReady());
}

TEST (MetronomePlayer, OnlyBeatsOneToFourChangeTheClick)
{
    const auto beat = streamedFromFile (clicks.getChildFile ("beat.wav"), 256, 1024);
    // Types 0, 5 and 255 leave the current click playing. The 512 samples before the change plus
    // the 512 after it equal the first 1024 samples of the beat.
    for (const uint8_t ignored : { 0, 5, 255 })
    {
        SCOPED_TRACE (static_cast<int> (ignored));
        MetronomePlayer metronome;
        auto first = played (metronome, 2, 256, 512);
        auto second = played (metronome, ignored, 256, 512); // still the beat, playing on
        first.insert (first.end(), second.begin(), second.end());
        EXPECT_EQ (first, beat);
    }

    // On a new metronome, type 0 selects nothing, so nothing plays.
    MetronomePlayer silent;
    EXPECT_EQ (played (silent, 0, 256, 512), std::vector<float> (512, 0.0f));
}

TEST (MetronomePlayer, RendersExactlyTheSamplesAskedForAtItsGain)
{
    const auto beat = streamedFromFile (clicks.getChildFile ("beat.wav"), 512, 512);
    MetronomePlayer metronome;
    // Type 3 is expected to play the beat file, scaled by the gain.
    metronome.setGain (0.5f);
    metronome.setClickType (3);

    juce::AudioBuffer<float> buffer (1, 512);
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 7.0f);
    // The buffer is pre-filled with 7.0. After a 100-sample render only samples 0 to 99 hold the
    // click (times 0.5); the rest stay 7.0. A 0-sample call renders nothing and does not move the
    // play position.
    metronome.getNextAudioBlock (buffer, 100);
    metronome.getNextAudioBlock (buffer, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (buffer.getSample (0, i), beat[static_cast<size_t> (i)] * 0.5f) << i;
    for (int i = 100; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 7.0f) << i;

    // The next block goes on from sample 100.
    buffer.clear();
    // 412 more samples continue from sample 100, so the two calls together cover the same 512
    // samples as one stream.
    metronome.getNextAudioBlock (buffer, 412);
    for (int i = 0; i < 412; ++i)
        ASSERT_EQ (buffer.getSample (0, i), beat[static_cast<size_t> (100 + i)] * 0.5f) << i;
}
} // namespace
