/*
 * Serializes a peer message to one datagram: the kind byte written raw, then a five-key
 * MessagePack map whose Data is bin for chat and str for midi. The factories fix type and form;
 * toDatagram adds the fixed hash, Order 0 and Total.
 */
#include "messaging/PeerMessage.h"

#include <msgpack.hpp>

#include <cstring>

static_assert (std::char_traits<char>::length (PeerMessage::hash) == 26, "the deck sender expects 26 characters");

PeerMessage PeerMessage::chat (std::vector<uint8_t> bundle)
{
    return { "chat", std::move (bundle), DataForm::bin };
}

PeerMessage PeerMessage::midi (std::vector<uint8_t> controlPayload)
{
    return { "midi", std::move (controlPayload), DataForm::str };
}

namespace
{
void packString (msgpack::packer<msgpack::sbuffer>& packer, const char* text, size_t length)
{
    packer.pack_str ((uint32_t) length);
    packer.pack_str_body (text, (uint32_t) length);
}

void packString (msgpack::packer<msgpack::sbuffer>& packer, const std::string& text)
{
    packString (packer, text.data(), text.size());
}
} // namespace

std::vector<uint8_t> PeerMessage::toDatagram() const
{
    msgpack::sbuffer buffer;
    // The kind byte is written before the packer exists, so it precedes the map unencoded.
    buffer.write (reinterpret_cast<const char*> (&kind), 1);
    msgpack::packer<msgpack::sbuffer> packer (buffer);

    const auto* dataBytes = reinterpret_cast<const char*> (data.data());
    packer.pack_map (5);
    packString (packer, "Data");
    if (dataForm == DataForm::bin)
    {
        packer.pack_bin ((uint32_t) data.size());
        packer.pack_bin_body (dataBytes, (uint32_t) data.size());
    }
    else
    {
        packString (packer, dataBytes, data.size());
    }
    packString (packer, "Hash");
    packString (packer, hash, std::strlen (hash));
    packString (packer, "Order");
    packer.pack_unsigned_int (0);
    packString (packer, "Total");
    // pack_unsigned_long_long also takes the shortest form, matching uintSize in datagramSize: a
    // 30-byte bundle costs one byte here, a 200-byte one two.
    packer.pack_unsigned_long_long (data.size());
    packString (packer, "Type");
    packString (packer, type);

    const auto* bytes = reinterpret_cast<const uint8_t*> (buffer.data());
    return std::vector<uint8_t> (bytes, bytes + buffer.size());
}
