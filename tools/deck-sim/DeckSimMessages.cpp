/*
 * Builds the datagrams a deck sender emits. Each one starts with a type byte: 0 is mixer, 1 deck
 * state, 2 track info and 4 deck event, each followed by a MessagePack map. Type 3 is a waveform
 * piece with a fixed binary header. Writer holds the shared buffer, the type byte goes in first,
 * and take copies the finished bytes out.
 */
#include "DeckSimMessages.h"

#include <msgpack.hpp>

#include <algorithm>
#include <cstring>

namespace decksim
{
namespace
{
// Collects one datagram. The packer appends to buffer, so buffer must stay declared before packer
// to be constructed first.
struct Writer
{
    // The type byte goes in before any packed data, so it is always the datagram's first byte.
    explicit Writer (uint8_t type) { buffer.write (reinterpret_cast<const char*> (&type), 1); }

    // Copies the buffer's bytes, so a Writer can be read more than once.
    Datagram take() const
    {
        auto* data = reinterpret_cast<const uint8_t*> (buffer.data());
        return Datagram (data, data + buffer.size());
    }

    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer { buffer };
};

// Writes one map entry as a key string followed by its value. Each call counts as one of the
// entries declared by pack_map.
template <typename Value>
void pack (msgpack::packer<msgpack::sbuffer>& packer, const char* key, const Value& value)
{
    packer.pack (key);
    packer.pack (value);
}

// Appends the low bytes bytes of value, least significant first.
void putLittleEndian (Datagram& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((uint8_t) (value >> (8 * i)));
}
} // namespace

Datagram mixerMessage (const Mixer& m)
{
    Writer w (0);
    // The count must equal the number of pack calls below, or a reader would misread the map.
    w.packer.pack_map (5);
    pack (w.packer, "UpfaderA", m.upfaderA);
    pack (w.packer, "UpfaderB", m.upfaderB);
    pack (w.packer, "Crossfader", m.crossfader);
    pack (w.packer, "Active", m.active);
    pack (w.packer, "AppState", m.appState);
    return w.take();
}

Datagram deckStateMessage (const Deck& d)
{
    Writer w (1);
    w.packer.pack_map (11);
    pack (w.packer, "Pitch", d.pitch);
    pack (w.packer, "Position", d.position);
    pack (w.packer, "Position2", d.position2);
    pack (w.packer, "NormalizedPosition", d.normalizedPosition);
    pack (w.packer, "BPM", d.bpm);
    pack (w.packer, "Length", d.length);
    pack (w.packer, "EQLow", d.eqLow);
    pack (w.packer, "EQMid", d.eqMid);
    pack (w.packer, "EQHigh", d.eqHigh);
    pack (w.packer, "Deck", d.deck);
    pack (w.packer, "Beat", d.beat);
    return w.take();
}

Datagram trackInfoMessage (const Track& t)
{
    Writer w (2);
    w.packer.pack_map (5);
    pack (w.packer, "Deck", t.deck);
    pack (w.packer, "Title", t.title);
    pack (w.packer, "Artist", t.artist);
    pack (w.packer, "Album", t.album);
    pack (w.packer, "FilePath", t.filePath);
    return w.take();
}

Datagram deckEventMessage (const std::string& event, int64_t value)
{
    Writer w (4);
    w.packer.pack_map (2);
    pack (w.packer, "Event", event);
    pack (w.packer, "Value", value);
    return w.take();
}

// The header is 45 bytes: the type byte, 32 key bytes, 8 bytes of total size and 4 bytes of order,
// all little-endian, followed by the payload.
Datagram waveformPiece (const std::string& key, int64_t totalSize, uint32_t order, const uint8_t* payload,
                        size_t payloadSize)
{
    Datagram out;
    out.reserve (45 + payloadSize);
    out.push_back (3);
    // A key longer than 32 bytes is cut off, and a shorter one is padded with zeros.
    for (size_t i = 0; i < 32; ++i)
        out.push_back (i < key.size() ? (uint8_t) key[i] : 0);
    putLittleEndian (out, (uint64_t) totalSize, 8);
    putLittleEndian (out, order, 4);
    out.insert (out.end(), payload, payload + payloadSize);
    return out;
}

std::vector<Datagram> waveformPieces (const std::string& key, const std::vector<uint8_t>& file, size_t pieceSize)
{
    // Clamping keeps a zero pieceSize from looping forever and keeps every piece within
    // maxPiecePayload. For example, a 20000-byte file with a pieceSize of 10000 becomes pieces of
    // 8147, 8147 and 3706 bytes, with orders 0, 1 and 2.
    pieceSize = std::clamp<size_t> (pieceSize, 1, maxPiecePayload);
    std::vector<Datagram> pieces;
    size_t offset = 0;
    // A do-while loop, so an empty file still gives one empty piece.
    do
    {
        const size_t size = std::min (pieceSize, file.size() - offset);
        pieces.push_back (waveformPiece (key, (int64_t) file.size(), (uint32_t) pieces.size(), file.data() + offset, size));
        offset += size;
    } while (offset < file.size());
    return pieces;
}
} // namespace decksim
