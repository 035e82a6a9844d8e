#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** The datagrams a deck sender sends, built the way a sender builds them: a type byte, then a
    MessagePack map with the wire's key names, or a waveform piece of fixed layout. */
namespace decksim
{
using Datagram = std::vector<uint8_t>;

struct Mixer
{
    double upfaderA = 1.0, upfaderB = 1.0, crossfader = 0.5;
    int32_t active = 1;
    std::string appState = "Live";
};

struct Deck
{
    double pitch = 0, position = 0, position2 = 0, normalizedPosition = 0, bpm = 128, length = 240;
    float eqLow = 0.5f, eqMid = 0.5f, eqHigh = 0.5f;
    int32_t deck = 1, beat = 1;
};

struct Track
{
    int32_t deck = 1;
    std::string title, artist, album, filePath;
};

Datagram mixerMessage (const Mixer&);
Datagram deckStateMessage (const Deck&);
Datagram trackInfoMessage (const Track&);
Datagram deckEventMessage (const std::string& event, int64_t value);

/** Largest payload of one waveform piece: a deck datagram holds 8192 bytes, the header 45. */
constexpr size_t maxPiecePayload = 8192 - 45;

/** One waveform piece: key (at most 32 bytes, zero-padded), the file's total size, the piece's order
    and its payload. */
Datagram waveformPiece (const std::string& key, int64_t totalSize, uint32_t order, const uint8_t* payload,
                        size_t payloadSize);

/** The file cut into pieces of at most pieceSize bytes (an empty file is one empty piece), in
    ascending order. */
std::vector<Datagram> waveformPieces (const std::string& key, const std::vector<uint8_t>& file, size_t pieceSize);
} // namespace decksim
