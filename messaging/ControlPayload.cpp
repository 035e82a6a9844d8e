/*
 * Packs a deck command into a three-entry MessagePack map and wraps it as the data of a midi peer
 * message.
 */
#include "messaging/ControlPayload.h"

#include "messaging/PeerMessage.h"

#include <msgpack.hpp>

std::vector<uint8_t> ControlPayload::serialize() const
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer (buffer);
    packer.pack_map (3);
    packer.pack_str (4);
    packer.pack_str_body ("Deck", 4);
    // pack_unsigned_int picks the shortest encoding, so a deck of 1 to 4 takes one byte.
    packer.pack_unsigned_int (deck);
    packer.pack_str (5);
    packer.pack_str_body ("Event", 5);
    packer.pack_str ((uint32_t) event.size());
    packer.pack_str_body (event.data(), (uint32_t) event.size());
    packer.pack_str (5);
    packer.pack_str_body ("Value", 5);
    packer.pack_unsigned_int (value);

    const auto* bytes = reinterpret_cast<const uint8_t*> (buffer.data());
    return std::vector<uint8_t> (bytes, bytes + buffer.size());
}

std::vector<uint8_t> ControlPayload::toDatagram() const
{
    // The payload travels as a str field and is not encrypted.
    return PeerMessage::midi (serialize()).toDatagram();
}
