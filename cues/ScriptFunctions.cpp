/*
 * Registers five Lua script functions that send MIDI notes and controller changes, OSC messages
 * and Art-Net DMX through one shared ScriptOutputs. Each one reads its arguments from the Lua
 * stack, then reads its configured destination under the outputs' network lock. It lets go of that
 * lock while the host name resolves, within the resolver's bound and the running script's
 * deadline, and takes it again to send. The MIDI functions instead hold midiLock through the whole
 * send. Bad arguments and bad OSC addresses surface as C++ exceptions thrown from the function.
 */
#include "cues/ScriptFunctions.h"

#include "common/Utf8Text.h"
#include "cues/ArtDmxPacket.h"
#include "cues/LuaArguments.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace ScriptFunctions
{
namespace
{
// At most this many values may follow the address. With sendOSC's address at index 1 and 11
// values, the top is 12 and 12 - 1 = 11 > 10, so no message is built and nothing is sent, without
// an error.
constexpr int maxOscValues = 10;

// Keeps only the low 8 bits, so the value wraps rather than clamps: 300 becomes 44.
uint8_t lowByte (int32_t value) noexcept
{
    return static_cast<uint8_t> (value & 0xff);
}

struct MidiArguments
{
    int channelNibble;
    uint8_t second, third;
};

MidiArguments readMidiArguments (lua_State* L, const char* functionName)
{
    // The channel wraps before it is mapped: 257 becomes 1, which midiChannelNibble turns into
    // nibble 0.
    const auto channel = lowByte (LuaArguments::checkInteger (L, 1, functionName));
    const auto second = lowByte (LuaArguments::checkInteger (L, 2, functionName));
    const auto third = lowByte (LuaArguments::checkInteger (L, 3, functionName));
    return { midiChannelNibble (channel), second, third };
}

void sendMidiNote (lua_State* L, ScriptOutputs& outputs)
{
    const auto [nibble, note, velocity] = readMidiArguments (L, "sendMidiNote");
    std::lock_guard<std::mutex> guard (outputs.midiLock);
    if (outputs.midiOutput == nullptr)
        return;

    // A note-on followed at once by its note-off. The note is masked but the velocity is clamped:
    // note 200 becomes 72, while velocity 200 becomes 127.
    outputs.midiOutput->sendMessageNow (juce::MidiMessage (0x90 + nibble, note & 0x7f, std::min<int> (velocity, 127)));
    outputs.midiOutput->sendMessageNow (juce::MidiMessage (0x80 + nibble, note & 0x7f, 0));
}

void sendMidiCC (lua_State* L, ScriptOutputs& outputs)
{
    const auto [nibble, controller, value] = readMidiArguments (L, "sendMidiCC");
    std::lock_guard<std::mutex> guard (outputs.midiLock);
    if (outputs.midiOutput == nullptr)
        return;

    // Unlike a note's velocity, the controller value is masked, so 200 is sent as 72, not 127.
    outputs.midiOutput->sendMessageNow (juce::MidiMessage (0xb0 + nibble, controller & 0x7f, value & 0x7f));
}

/** The message of the address at addressIndex and the values after it; none when there are too many. */
std::optional<juce::OSCMessage> readOscMessage (lua_State* L, int addressIndex, const char* functionName)
{
    const auto address = LuaArguments::checkString (L, addressIndex, functionName);

    std::optional<juce::OSCAddressPattern> pattern;
    try
    {
        // The pattern's constructor throws on an address it rejects; the description is passed on
        // as a std::runtime_error.
        pattern.emplace (address);
    }
    catch (const juce::OSCException& e)
    {
        throw std::runtime_error (e.description.toStdString());
    }

    const int last = lua_gettop (L);
    if (last - addressIndex > maxOscValues)
        return std::nullopt;

    juce::OSCMessage message (*pattern);
    for (int i = addressIndex + 1; i <= last; ++i)
    {
        switch (lua_type (L, i))
        {
            case LUA_TBOOLEAN:
                message.addInt32 (lua_toboolean (L, i) ? 1 : 0);
                break;
            case LUA_TNUMBER:
                // Every number, integer or not, goes out as a 32-bit float.
                message.addFloat32 (static_cast<float> (lua_tonumber (L, i)));
                break;
            case LUA_TSTRING:
            {
                size_t length = 0;
                const char* text = lua_tolstring (L, i, &length);
                message.addString (stringFromUtf8Bytes (text, length));
                break;
            }
            default:
                break; // nil, tables, functions and userdata carry nothing
        }
    }
    return message;
}

/** The address to send to, found within the bound of the resolver and the script's time budget. */
ScriptHostResolver::Result resolve (ScriptOutputs& outputs, const juce::String& host)
{
    return outputs.resolver.resolve (host.toStdString(), LuaState::currentCallDeadline());
}

bool isPort (int port) noexcept
{
    return port > 0 && port <= 65535;
}

// A configured destination that does not resolve sends nothing, as a failed write does.
void sendOSC (lua_State* L, ScriptOutputs& outputs)
{
    auto message = readOscMessage (L, 1, "sendOSC");
    juce::String host;
    int port = 0;
    {
        std::lock_guard<std::mutex> guard (outputs.networkLock);
        host = outputs.oscHost;
        port = outputs.oscPort;
        // Checked before any lookup, so a missing message, a closed sender or a port outside
        // 1..65535 costs no resolve.
        if (! message || ! outputs.oscConnected || ! isPort (port))
            return;
    }

    // The lock is released during the lookup so setOscTarget never waits on it. oscConnected is
    // checked again afterwards, since the target may have changed meanwhile.
    const auto target = resolve (outputs, host);
    std::lock_guard<std::mutex> guard (outputs.networkLock);
    if (! target.address.empty() && outputs.oscConnected)
        outputs.oscSender.sendToIPAddress (target.address, port, *message);
}

// The script names the host, so a host that does not resolve is the script's error.
void sendOSCDest (lua_State* L, ScriptOutputs& outputs)
{
    const auto host = LuaArguments::checkString (L, 1, "sendOSCDest");
    const auto port = LuaArguments::checkInteger (L, 2, "sendOSCDest");
    auto message = readOscMessage (L, 3, "sendOSCDest");
    {
        std::lock_guard<std::mutex> guard (outputs.networkLock);
        if (! message || ! outputs.oscConnected || ! isPort (port))
            return;
    }

    const auto target = resolve (outputs, host);
    // Here a failed lookup becomes a Lua error carrying the resolver's reason.
    if (target.address.empty())
        throw LuaArgumentError ("sendOSCDest: " + target.problem);
    std::lock_guard<std::mutex> guard (outputs.networkLock);
    if (outputs.oscConnected)
        outputs.oscSender.sendToIPAddress (target.address, port, *message);
}

void sendArtnet (lua_State* L, ScriptOutputs& outputs)
{
    // Universe and channel keep their low 16 bits. When setSlot refuses the channel, nothing is
    // sent and no error is raised.
    const auto universe = static_cast<uint16_t> (LuaArguments::checkInteger (L, 1, "sendArtnet") & 0xffff);
    const auto channel = static_cast<uint16_t> (LuaArguments::checkInteger (L, 2, "sendArtnet") & 0xffff);
    const auto value = lowByte (LuaArguments::checkInteger (L, 3, "sendArtnet"));

    ArtDmxPacket packet (universe);
    if (! packet.setSlot (channel, value))
        return;

    juce::String host;
    {
        std::lock_guard<std::mutex> guard (outputs.networkLock);
        host = outputs.artnetAddress;
    }
    const auto target = resolve (outputs, host);
    if (target.address.empty())
        return; // as a failed write

    const auto& bytes = packet.getBytes();
    std::lock_guard<std::mutex> guard (outputs.networkLock);
    outputs.artnetSocket.write (target.address, ArtDmxPacket::port, bytes.data(), ArtDmxPacket::size);
}
} // namespace

int midiChannelNibble (uint8_t channel) noexcept
{
    // Channels 0 and 1 both give nibble 0, and anything above 16 clamps to 15: 20 gives 15.
    if (channel == 0)
        return 0;
    return std::min<int> (channel, 16) - 1;
}

void registerAll (LuaState& lua, ScriptOutputs& outputs)
{
    using Send = void (*) (lua_State*, ScriptOutputs&);
    const std::pair<const char*, Send> functions[] = { { "sendMidiNote", sendMidiNote },
                                                       { "sendOSC", sendOSC },
                                                       { "sendOSCDest", sendOSCDest },
                                                       { "sendMidiCC", sendMidiCC },
                                                       { "sendArtnet", sendArtnet } };
    for (const auto& [name, send] : functions)
        lua.setFunction (name, [send = send, &outputs] (lua_State* L) { send (L, outputs); });
}
} // namespace ScriptFunctions
