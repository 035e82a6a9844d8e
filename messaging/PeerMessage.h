#pragma once

#include "messaging/ChatEncryption.h"

#include <cstddef>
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

    /** The most one UDP datagram carries over IPv4: 65,535 bytes less the IP and UDP headers. */
    static constexpr std::size_t maxDatagramBytes = 65535 - 20 - 8;

    /** The length of the datagram whose "Data" holds that many bytes, of the type text of that length. */
    static constexpr std::size_t datagramSize (std::size_t dataBytes, DataForm form, std::size_t typeBytes)
    {
        constexpr std::size_t keys = 5 + 5 + 6 + 6 + 5; // "Data", "Hash", "Order", "Total", "Type"
        constexpr std::size_t hashValue = 1 + 26;
        constexpr std::size_t order = 1;
        const auto dataHeader = form == DataForm::bin ? binHeaderSize (dataBytes) : strHeaderSize (dataBytes);
        return 1 + 1 + keys + dataHeader + dataBytes + hashValue + order + uintSize (dataBytes)
               + strHeaderSize (typeBytes) + typeBytes;
    }

    /** The longest chat text, in UTF-8 bytes, that still travels in one datagram (65,411 bytes: its
        datagram is the text plus 96 bytes). */
    static constexpr std::size_t maxChatTextBytes()
    {
        std::size_t n = maxDatagramBytes;
        while (n > 0 && datagramSize (n + chatBundleOverhead, DataForm::bin, 4) > maxDatagramBytes)
            --n;
        return n;
    }

    std::string type;
    std::vector<uint8_t> data;
    DataForm dataForm = DataForm::bin;

    static PeerMessage chat (std::vector<uint8_t> bundle);
    static PeerMessage midi (std::vector<uint8_t> controlPayload);

    /** The whole datagram. */
    std::vector<uint8_t> toDatagram() const;

private:
    // MessagePack's shortest forms.
    static constexpr std::size_t binHeaderSize (std::size_t n) { return n <= 0xff ? 2 : n <= 0xffff ? 3 : 5; }
    static constexpr std::size_t strHeaderSize (std::size_t n)
    {
        return n <= 31 ? 1 : n <= 0xff ? 2 : n <= 0xffff ? 3 : 5;
    }
    static constexpr std::size_t uintSize (std::size_t n)
    {
        return n <= 0x7f ? 1 : n <= 0xff ? 2 : n <= 0xffff ? 3 : 5;
    }
};

static_assert (PeerMessage::datagramSize (2 + chatBundleOverhead, PeerMessage::DataForm::bin, 4) == 95,
               "a chat of two bytes is 95 bytes on the wire");
static_assert (PeerMessage::maxChatTextBytes() == 65411, "the chat text limit the window states");
