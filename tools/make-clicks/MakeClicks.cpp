// Writes the metronome's two click sounds, beat.wav and downbeat.wav, into the folder given:
// short decaying sine bursts, 16-bit mono at 48 kHz. The downbeat is higher and a little louder.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Writes v as two bytes, low byte first, as WAV requires.
void put16 (std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back ((uint8_t) (v & 0xff));
    out.push_back ((uint8_t) (v >> 8));
}

void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    put16 (out, (uint16_t) (v & 0xffff));
    put16 (out, (uint16_t) (v >> 16));
}

bool writeClick (const std::string& path, double frequency, double level)
{
    const uint32_t sampleRate = 48000;
    // 48000 * 40 / 1000 gives 1920 samples, or 3840 bytes of 16-bit data.
    const uint32_t length = sampleRate * 40 / 1000; // 40 ms

    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < length; ++i)
    {
        const double t = (double) i / sampleRate;
        // The envelope decays to about exp(-4.8), roughly 0.8 %, by the end of the 40 ms.
        const double envelope = std::exp (-t * 120.0);
        // The ramp over the first 48 samples lasts 1 ms at 48 kHz.
        const double attack = std::fmin (1.0, (double) i / 48.0); // 1 ms, no click at the start
        const double sample = level * envelope * attack * std::sin (2.0 * M_PI * frequency * t);
        put16 (data, (uint16_t) (int16_t) std::lround (sample * 32767.0));
    }

    std::vector<uint8_t> file;
    for (char c : std::string ("RIFF")) file.push_back ((uint8_t) c);
    // The RIFF size counts everything after this field: the 4-byte "WAVE", 24 bytes of fmt chunk,
    // 8 bytes of data chunk header and the samples.
    put32 (file, (uint32_t) (36 + data.size()));
    for (char c : std::string ("WAVEfmt ")) file.push_back ((uint8_t) c);
    put32 (file, 16);
    put16 (file, 1); // PCM
    put16 (file, 1); // mono
    put32 (file, sampleRate);
    // The byte rate is 96000, with a block align of 2 bytes per mono 16-bit frame.
    put32 (file, sampleRate * 2);
    put16 (file, 2);
    put16 (file, 16);
    for (char c : std::string ("data")) file.push_back ((uint8_t) c);
    put32 (file, (uint32_t) data.size());
    file.insert (file.end(), data.begin(), data.end());

    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite (file.data(), 1, file.size(), f) == file.size();
    // fclose is called even after a short write, and both must succeed for the call to return
    // true.
    return std::fclose (f) == 0 && ok;
}
} // namespace

int main (int argc, char** argv)
{
    // Exits with 2 on wrong usage and 1 on a failed write.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make-clicks FOLDER\n");
        return 2;
    }

    const std::string folder = argv[1];
    // The || stops at the first failure, so downbeat.wav is not attempted if beat.wav could not be
    // written.
    if (! writeClick (folder + "/beat.wav", 1000.0, 0.7) || ! writeClick (folder + "/downbeat.wav", 1500.0, 0.9))
    {
        std::fprintf (stderr, "make-clicks: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
