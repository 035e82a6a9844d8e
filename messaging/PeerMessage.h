#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** The datagram to a deck sender: the kind byte 0x05, then a MessagePack map of five entries
    ("Data", "Hash", "Order", "Total", "Type", in that order), each part in its shortest form. A
    message always travels in one datagram, so "Order" is 0 and "Total" the length of "Data". */
struct PeerMessage
{
    static constexpr uint8_t kind = 0x05;
    static constexpr uint16_t port = 7000;

    /** The same in every message of both kinds; the deck sender expects exactly this text. */
    static constexpr const char* hash = "HalvaneViewerPeerMsg2026AB";

    /** How "Data" is written: bin for a chat bundle, str for a control payload. */
    enum class DataForm
    {
        bin,
        str
    };

    std::string type;
    std::vector<uint8_t> data;
    DataForm dataForm = DataForm::bin;

    static PeerMessage chat (std::vector<uint8_t> bundle);
    static PeerMessage midi (std::vector<uint8_t> controlPayload);

    /** The whole datagram. */
    std::vector<uint8_t> toDatagram() const;
};
