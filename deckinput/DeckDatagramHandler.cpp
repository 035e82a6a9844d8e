/*
 * Processes each deck-sender datagram. handle records the sender among the known sources, relays
 * the bytes when not listening on multicast, and dispatches on the type byte. Each handler parses
 * the body and checks that the sender is assigned to the key the data belongs to. It then stores
 * the result in shared under deckDataMutex and drives outputs; sourcesMutex guards the known
 * sources and assignments.
 */
#include "deckinput/DeckDatagramHandler.h"

#include "deckinput/DeckDatagram.h"
#include "deckinput/DeckEvent.h"
#include "deckinput/MsgPackParser.h"
#include "common/Utf8Text.h"

#include <chrono>
#include <cstdio>

DeckDatagramHandler::DeckDatagramHandler (const Shared& s, const Config& c, DeckReceiverOutputs& o)
    : shared (s), config (c), outputs (o)
{
}

// Steady-clock milliseconds, so idle-transfer timing is unaffected by wall-clock changes; the
// overload taking nowMs lets a caller supply the time.
int64_t DeckDatagramHandler::getNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

void DeckDatagramHandler::handle (const uint8_t* data, std::size_t size, const juce::String& sender)
{
    handle (data, size, sender, getNowMs());
}

void DeckDatagramHandler::handle (const uint8_t* data, std::size_t size, const juce::String& sender, int64_t nowMs)
{
    if (data == nullptr || size == 0 || size > DeckDatagram::maxSize)
        return;

    {
        const std::lock_guard<std::mutex> guard (shared.sourcesMutex);
        // Every datagram that passes the size check marks its sender as heard, whether assigned or
        // not.
        if (shared.knownSources.hear (sender, shared.deckAssignments))
            shared.sourcesChanged = true;
    }

    // The relay comes before any type or sender check, so datagrams of unknown types and from
    // unassigned senders are relayed too.
    if (! config.listenMulticast)
        outputs.relay (data, size);

    // The byte is read as signed, so 0x80 to 0xff become negative and fall to default.
    switch ((int8_t) data[0])
    {
        case DeckDatagram::mixerMessage:        handleMixer (data, size, sender); break;
        case DeckDatagram::deckStateMessage:    handleDeckState (data, size, sender); break;
        case DeckDatagram::trackInfoMessage:    handleTrackInfo (data, size, sender); break;
        case DeckDatagram::waveformChunkPacket: handleWaveformPiece (data, size, sender, nowMs); break;
        case DeckDatagram::deckEventMessage:    handleDeckEvent (data, size, sender); break;
        default: break;
    }
}

std::optional<msgpack::object_handle> DeckDatagramHandler::parseBody (const uint8_t* data, std::size_t size) const
{
    std::string error;
    // Skips the type byte, which handle guarantees by rejecting size 0; an error text, not the
    // returned value, marks failure.
    auto value = MsgPackParser::parse (data + 1, size - 1, error);
    if (! error.empty())
    {
        std::printf ("Error: %s\n", error.c_str());
        return std::nullopt;
    }
    return value;
}

bool DeckDatagramHandler::senderIsAssigned (int key, const juce::String& sender) const
{
    const std::lock_guard<std::mutex> guard (shared.sourcesMutex);
    return shared.deckAssignments.accepts (key, sender);
}

bool DeckDatagramHandler::senderIsAssignedAnywhere (const juce::String& sender) const
{
    const std::lock_guard<std::mutex> guard (shared.sourcesMutex);
    for (int key = 0; key < DeckAssignments::numKeys; ++key)
        if (shared.deckAssignments.accepts (key, sender))
            return true;
    return false;
}

std::optional<int> DeckDatagramHandler::toSlot (int32_t deck) const
{
    // Computed in 64 bits so no Deck value can overflow. With deckShiftOffset 4, Deck 5 gives slot
    // 1, and Deck 3 or 9 gives nothing.
    const int64_t slot = (int64_t) deck - config.deckShiftOffset;
    if (slot < 1 || slot > 4)
        return std::nullopt;
    return (int) slot;
}

void DeckDatagramHandler::handleMixer (const uint8_t* data, std::size_t size, const juce::String& sender)
{
    const auto value = parseBody (data, size);
    if (! value.has_value() || ! senderIsAssigned (DeckAssignments::controlKey, sender))
        return;

    auto mixer = MixerState::fromMsgPack (value->get());
    {
        const std::lock_guard<std::mutex> guard (shared.deckDataMutex);
        shared.mixerState = std::move (mixer);
    }
    outputs.sendOscStatus();
}

void DeckDatagramHandler::handleDeckState (const uint8_t* data, std::size_t size, const juce::String& sender)
{
    const auto value = parseBody (data, size);
    if (! value.has_value())
        return;

    const auto state = DeckState::fromMsgPack (value->get());
    // The slot comes from the state's own Deck field, and the sender must be assigned to that very
    // slot.
    const auto slot = toSlot (state.Deck);
    if (! slot.has_value() || ! senderIsAssigned (*slot, sender))
        return;

    {
        const std::lock_guard<std::mutex> guard (shared.deckDataMutex);
        shared.deckStates[*slot - 1] = state;
    }

    // The layer first: the TCNet Time packet sent on this frame change then carries this deck
    // state's position, not the one before it.
    outputs.setLayerTimes (*slot, state.Position, state.Length);
    // Timecode, beat and cue progress follow only the deck in timecodeDeck; other decks update
    // just their layer times.
    if (shared.timecodeDeck.load() == *slot)
    {
        outputs.updateTimecode (*slot, state.Position);
        outputs.updateBeatAndTempo ((uint8_t) (state.Beat & 0xff), state.Position2, state.BPM);
        outputs.updateCueProgress();
    }
}

void DeckDatagramHandler::handleTrackInfo (const uint8_t* data, std::size_t size, const juce::String& sender)
{
    const auto value = parseBody (data, size);
    if (! value.has_value())
        return;

    auto track = TrackInfo::fromMsgPack (value->get());
    const auto slot = toSlot (track.Deck);
    if (! slot.has_value() || ! senderIsAssigned (*slot, sender))
        return;

    // Only this thread writes the slots, so it reads them without the lock.
    const auto& stored = shared.trackInfos[*slot - 1];
    // An unchanged title, artist and album skips everything below, so a repeated track info does
    // not reload the deck's cues or resend layer data.
    if (track.Title == stored.Title && track.Artist == stored.Artist && track.Album == stored.Album)
        return;

    {
        const std::lock_guard<std::mutex> guard (shared.deckDataMutex);
        shared.trackInfos[*slot - 1] = track;
    }

    outputs.updateDeckOffset (*slot);
    outputs.loadDeckCues (*slot);
    outputs.setLayerMetadata (*slot, track.Title, track.Artist);
    if (config.sendTCNet)
        outputs.sendLayerData (*slot);
    shared.titlesChanged = true;
}

void DeckDatagramHandler::handleWaveformPiece (const uint8_t* data, std::size_t size, const juce::String& sender,
                                               int64_t nowMs)
{
    // Nothing is cached while the mixer reports AppState "Production"; the header length is
    // checked before WaveformChunkPacket::parse sees the bytes.
    if (shared.mixerState.AppState == "Production" || size < WaveformChunkPacket::headerSize)
        return;

    // Only the deck senders that feed the program may fill the cache folder.
    if (! senderIsAssignedAnywhere (sender))
        return;

    const auto piece = WaveformChunkPacket::parse (data, size);
    if (! piece.has_value() || ! isUsableKey (piece->key))
        return;

    // Idle transfers are dropped before the piece is added; a file returned by add is stored only
    // when a cache is configured.
    dropIdleTransfers (nowMs);
    if (auto file = shared.pendingWaveforms.add (*piece, nowMs); file.has_value() && config.waveformCache != nullptr)
        config.waveformCache->store (piece->key, std::move (*file));
}

void DeckDatagramHandler::handleDeckEvent (const uint8_t* data, std::size_t size, const juce::String& sender)
{
    const auto value = parseBody (data, size);
    // Deck events are accepted from a sender assigned to any key.
    if (! value.has_value() || ! senderIsAssignedAnywhere (sender))
        return;

    const auto event = DeckEvent::fromMsgPack (value->get());
    outputs.logDeckEvent (event.Event, event.Value);
}

void DeckDatagramHandler::dropIdleTransfers (int64_t nowMs)
{
    shared.pendingWaveforms.dropIdle (nowMs);
}

bool DeckDatagramHandler::isUsableKey (const std::string& key)
{
    // Rejects the empty key, "." and "..", any key containing a slash, backslash or colon, and
    // ill-formed UTF-8.
    return ! key.empty() && key != "." && key != ".."
           && key.find_first_of ("/\\:") == std::string::npos
           && isWellFormedUtf8 (key.data(), key.size());
}

juce::String DeckDatagramHandler::escapeControlCharacters (const std::string& text)
{
    auto hex = [] (uint32_t c) { return "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2); };
    juce::String escaped;

    // Ill-formed UTF-8 is escaped byte by byte: each byte below 0x20 or from 0x7f up becomes \xNN,
    // so a lone byte 0xc3 becomes "\xc3".
    if (! isWellFormedUtf8 (text.data(), text.size()))
    {
        for (unsigned char c : text)
            escaped << (c < 0x20 || c >= 0x7f ? hex (c) : juce::String::charToString ((juce::juce_wchar) c));
        return escaped;
    }

    // Well-formed text is escaped by code point: C0 controls, DEL and 0x80 to 0x9f become \xNN,
    // while any other character, such as é at 0xe9, is kept.
    for (auto c : juce::String::fromUTF8 (text.data(), (int) text.size()))
        escaped << (c < 0x20 || (c >= 0x7f && c <= 0x9f) ? hex ((uint32_t) c) : juce::String::charToString (c));
    return escaped;
}
