/*
 * Turns settings.json into the settings record and back. Every value is first taken as text
 * through JsonFile::getText and then read by lenient parsers: readLeadingInteger for flags, ports
 * and routing, and readLeadingDecimal behind the range-checked readers for the frame rate, gains
 * and offset. load reads the file and passes its object to readJson. save builds the object with
 * toJson and, only after the write succeeds, updates storedSecret and storedSecretOpened. readJson
 * and secretToStore share that pair, so a stored secret that cannot be opened or resealed is
 * written back unchanged.
 */
#include "app/Settings.h"

#include "common/JsonFile.h"
#include "common/LinkRefusal.h"
#include "platform/DataFolder.h"
#include "platform/SecretProtection.h"
#include "timecode/FrameRateTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <vector>

Settings::LeadingInteger Settings::readLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    LeadingInteger result;
    // The sign is recorded even when no digits follow; "-" alone still ends with lowBits 0, since
    // ~0 + 1 wraps to 0.
    result.negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    // Digits are summed twice: lowBits wraps modulo 2^64, so a later cut to 16 or 8 bits gives the
    // same low bits a wider integer would, while magnitude saturates. Example: "70000" gives
    // lowBits 70000, which a uint16_t cut turns into 4464.
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
    {
        const auto digit = (uint64_t) (*p - '0');
        result.lowBits = result.lowBits * 10 + digit;
        // The flag follows the digits, not lowBits, so "18446744073709551616" (2^64), whose low 64
        // bits are all zero, still counts as nonzero.
        result.nonZero = result.nonZero || digit != 0;
        // magnitude * 10 + digit exceeds UINT64_MAX exactly when magnitude > (UINT64_MAX - digit)
        // / 10 in integer division, so the test runs before the multiply and never wraps; once
        // saturated, magnitude stays at UINT64_MAX.
        result.magnitude = result.magnitude > (UINT64_MAX - digit) / 10 ? UINT64_MAX : result.magnitude * 10 + digit;
    }

    // Two's complement negation of the wrapped bits: "-1" gives all ones, so a uint16_t cut of it
    // is 65535; magnitude stays unsigned.
    if (result.negative)
        result.lowBits = ~result.lowBits + 1;
    return result;
}

std::optional<double> Settings::readLeadingDecimal (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    if (*p == '-' || *p == '+')
        ++p;
    // JUCE's conversion reads 0 from a text without a number; such a text holds no value at all.
    const bool startsNumber = juce::CharacterFunctions::isDigit (*p)
                              || (*p == '.' && juce::CharacterFunctions::isDigit (*(p + 1)));
    if (! startsNumber)
        return std::nullopt;

    // getDoubleValue reads the whole text again from its start, sign included; the pointer walk
    // above only decides whether a number begins there. For example, "-.5x" passes because a point
    // is followed by a digit.
    const auto value = text.getDoubleValue();
    // A value that comes back infinite, such as one with an overflowing exponent, is refused here
    // as well.
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

bool Settings::isUsableFrameRate (double fps)
{
    return isTimecodeFrameRate (fps);
}

bool Settings::isUsableGain (double gain)
{
    return std::isfinite (gain) && gain >= 0.0 && gain <= maxGain;
}

bool Settings::isUsableOffset (double seconds)
{
    // std::abs keeps the range symmetric: -86400 and 86400 both pass, 86400.5 does not.
    return std::isfinite (seconds) && std::abs (seconds) <= maxOffsetSeconds;
}

namespace
{
// A text that parses but fails the check gives the same empty result as a text with no number at
// all.
std::optional<double> readUsable (const juce::String& text, bool (*isUsable) (double))
{
    const auto value = Settings::readLeadingDecimal (text);
    if (value.has_value() && isUsable (*value))
        return value;
    return std::nullopt;
}
} // namespace

std::optional<double> Settings::readFrameRate (const juce::String& text)
{
    return readUsable (text, isUsableFrameRate);
}

std::optional<double> Settings::readGain (const juce::String& text)
{
    return readUsable (text, isUsableGain);
}

std::optional<double> Settings::readOffset (const juce::String& text)
{
    return readUsable (text, isUsableOffset);
}

namespace
{
juce::String textOf (const juce::DynamicObject& object, const char* key)
{
    return JsonFile::getText (object.getProperty (key));
}

double readDecimal (const juce::DynamicObject& object, const char* key)
{
    // Unlike readLeadingDecimal, a text with no number reads as 0 here, and an infinite result is
    // replaced by 0.
    const auto value = textOf (object, key).getDoubleValue();
    return std::isfinite (value) ? value : 0.0;
}

void printSettingsLine (const juce::String& line)
{
    std::printf ("Error: settings.json: %s\n", line.toRawUTF8());
    std::fflush (stdout);
}

// A number outside its range is brought to the nearer bound, anything that is no number reads as
// the fallback; both say so in one line. An infinite value lies beyond its bound as any large one does.
double readRangedDecimal (const juce::DynamicObject& object, const char* key, double low, double high,
                          double fallback, bool missingSays)
{
    const auto text = textOf (object, key);
    const auto shownFallback = juce::String (fallback);
    // A key that holds empty text takes the same path as one that is absent.
    if (! object.hasProperty (key) || text.isEmpty())
    {
        if (missingSays)
            printSettingsLine (juce::String (key) + " is missing; it reads as " + shownFallback);
        return fallback;
    }

    auto value = Settings::readLeadingDecimal (text);
    const auto word = text.trim().toLowerCase();
    // readLeadingDecimal refuses these words because they start with no digit. Example: tcGain
    // "Infinity" is lowercased, matches "inf" and is clamped below to maxGain 10, with one line
    // printed.
    if (! value.has_value() && (word.startsWith ("inf") || word.startsWith ("+inf")))
        value = std::numeric_limits<double>::infinity();
    else if (! value.has_value() && word.startsWith ("-inf"))
        value = -std::numeric_limits<double>::infinity();

    if (! value.has_value())
    {
        printSettingsLine (juce::String (key) + " \"" + text + "\" is not a number; it reads as " + shownFallback);
        return fallback;
    }

    // Only finite values or the infinities set above reach the clamp. Example: mainOffset 100000
    // is kept as 86400, and the line names both values.
    const double kept = juce::jlimit (low, high, *value);
    if (kept != *value)
        printSettingsLine (juce::String (key) + " " + text + " is outside " + juce::String (low) + " to "
                           + juce::String (high) + "; it reads as " + juce::String (kept));
    return kept;
}

// A value the outputs cannot use reads as a missing one does: 0.
double readUsableDecimal (const juce::DynamicObject& object, const char* key,
                          std::optional<double> (*read) (const juce::String&))
{
    return read (textOf (object, key)).value_or (0.0);
}

bool readFlag (const juce::DynamicObject& object, const char* key)
{
    // Any nonzero digit sets the flag: "2", "-1" and "1abc" are true, while "0", empty text and
    // "true" are false.
    return Settings::readLeadingInteger (textOf (object, key)).nonZero;
}

uint16_t readUInt16 (const juce::DynamicObject& object, const char* key)
{
    // The cut keeps the low 16 bits: "65536" gives 0 and "-1" gives 65535.
    return (uint16_t) Settings::readLeadingInteger (textOf (object, key)).lowBits;
}
} // namespace

juce::File Settings::getDefaultFile()
{
    return platform::getDataFolder().getChildFile ("settings.json");
}

void Settings::setDefaults()
{
    fps = 25.0;
    sampleRate = 48000.0;
    ipAddress = "127.0.0.1";
    listenMulticast = false;
    port = 3650;
    oscPort = 9000;
    sendArtNetTC = false;
    sendMIDITC = false;
    sendOSC = false;
    sendTCNet = false;
    ndiEnabled = false;
    abletonlinkEnabled = false;
    dualTCMode = false;
    fourDecks = false;
    deckShift = false;
    cuesFollowBeat = false;
    hideCues = false;
    scriptingEnabled = false;
    artnetIP = "127.0.0.1";
    oscIP = "127.0.0.1";
    tcNetIP = "127.0.0.1";
    tcGain = defaultGain;
    mtGain = defaultGain;
    mainOffset = 0.0;
}

uint8_t Settings::getDeckShiftOffset() const
{
    return deckShift ? (fourDecks ? 4 : 2) : 0;
}

bool Settings::load (const juce::File& file)
{
    if (file.existsAsFile())
    {
        std::printf ("Loading settings from %s\n", file.getFullPathName().toRawUTF8());
        std::fflush (stdout);
    }

    const auto json = JsonFile::readObject (file);
    // Without an object nothing is read, so every field keeps the value it had.
    if (json.getDynamicObject() == nullptr)
        return false;

    readJson (json);
    return true;
}

void Settings::readJson (const juce::var& json)
{
    const auto* object = json.getDynamicObject();
    if (object == nullptr)
        return;

    const auto& o = *object;
    // A rate outside the usable set becomes 0 rather than being clamped to a neighbour.
    fps = readUsableDecimal (o, "fps", readFrameRate);
    sampleRate = readDecimal (o, "sampleRate");
    ipAddress = textOf (o, "ipAddress");
    listenMulticast = readFlag (o, "listenMulticast");
    port = readUInt16 (o, "port");
    artnetIP = textOf (o, "artnetIP");
    oscIP = textOf (o, "oscIP");
    oscPort = readUInt16 (o, "oscPort");
    tcNetIP = textOf (o, "tcNetIP");
    sendArtNetTC = readFlag (o, "sendArtNetTC");
    sendMIDITC = readFlag (o, "sendMIDITC");
    sendOSC = readFlag (o, "sendOSC");
    sendTCNet = readFlag (o, "sendTCNet");
    ndiEnabled = readFlag (o, "ndiEnabled");
    abletonlinkEnabled = readFlag (o, "abletonlinkEnabled");
    dualTCMode = readFlag (o, "dualTCMode");
    fourDecks = readFlag (o, "fourDecks");
    deckShift = readFlag (o, "deckShift");
    cuesFollowBeat = readFlag (o, "cuesFollowBeat");
    hideCues = readFlag (o, "hideCues");
    scriptingEnabled = readFlag (o, "scriptingEnabled");
    // A gain is 0 only when it was set to 0: anything else that is no gain would silence an output.
    mainOffset = readRangedDecimal (o, "mainOffset", -maxOffsetSeconds, maxOffsetSeconds, 0.0, false);
    // mainOffset passes false, so a missing offset reads as 0 without a printed line; a missing
    // gain prints one and reads as defaultGain.
    tcGain = readRangedDecimal (o, "tcGain", 0.0, maxGain, defaultGain, true);
    mtGain = readRangedDecimal (o, "mtGain", 0.0, maxGain, defaultGain, true);
    // A clear value from an older file is taken as it is; the next save protects it.
    storedSecret = textOf (o, "secret");
    // When the stored form does not open, secret is left empty but storedSecret keeps that form,
    // and secretToStore writes it back while secret stays empty.
    const auto opened = platform::SecretProtection::tryUnprotect (storedSecret);
    secret = opened.value_or (juce::String());
    storedSecretOpened = opened.has_value();
    if (! storedSecretOpened)
    {
        LinkRefusal::refuse (platform::SecretProtection::getKeyFile()); // names a link in the key's place
        std::printf ("Error: %s\n", "the chat secret stored in settings.json could not be opened (its key is missing, "
                                    "unreadable or another one); it stays stored as it is until a new secret is set");
        std::fflush (stdout);
    }
    audioDevice = textOf (o, "audioDevice");
    midiDevice = textOf (o, "midiDevice");

    if (auto* map = o.getProperty ("routing").getDynamicObject())
    {
        for (const auto& entry : map->getProperties())
        {
            // Channel keys are cut to 8 bits, so "1" and "257" name the same channel and whichever
            // comes later wins. Values pass through uint32_t to int, so "-1" and "4294967295" both
            // read as -1.
            const auto channel = (uint8_t) readLeadingInteger (entry.name.toString()).lowBits;
            routing[channel] = (int) (uint32_t) readLeadingInteger (JsonFile::getText (entry.value)).lowBits;
        }
    }
}

juce::var Settings::toJson (const SavedDevices& devices) const
{
    auto object = std::make_unique<juce::DynamicObject>();
    auto& o = *object;

    o.setProperty ("fps", fps.load());
    o.setProperty ("sampleRate", sampleRate.load());
    o.setProperty ("ipAddress", ipAddress);
    o.setProperty ("listenMulticast", listenMulticast.load());
    o.setProperty ("port", (int) port.load());
    o.setProperty ("artnetIP", artnetIP);
    o.setProperty ("oscIP", oscIP);
    o.setProperty ("oscPort", (int) oscPort.load());
    o.setProperty ("tcNetIP", tcNetIP);
    o.setProperty ("sendArtNetTC", sendArtNetTC.load());
    o.setProperty ("sendMIDITC", sendMIDITC.load());
    o.setProperty ("sendOSC", sendOSC.load());
    o.setProperty ("sendTCNet", sendTCNet.load());
    o.setProperty ("ndiEnabled", ndiEnabled.load());
    o.setProperty ("abletonlinkEnabled", abletonlinkEnabled.load());
    o.setProperty ("dualTCMode", dualTCMode.load());
    o.setProperty ("fourDecks", fourDecks.load());
    o.setProperty ("deckShift", deckShift.load());
    o.setProperty ("cuesFollowBeat", cuesFollowBeat.load());
    o.setProperty ("hideCues", hideCues.load());
    o.setProperty ("scriptingEnabled", scriptingEnabled.load());
    o.setProperty ("mainOffset", mainOffset.load());
    o.setProperty ("tcGain", tcGain.load());
    o.setProperty ("mtGain", mtGain.load());

    o.setProperty ("secret", secretToStore());

    if (devices.audioDevice.has_value())
        o.setProperty ("audioDevice", *devices.audioDevice);
    if (devices.midiDevice.has_value())
        o.setProperty ("midiDevice", *devices.midiDevice);

    // Channels in ascending order, so equal settings give equal files.
    std::vector<std::pair<uint8_t, int>> entries (routing.begin(), routing.end());
    std::sort (entries.begin(), entries.end());
    auto map = std::make_unique<juce::DynamicObject>();
    for (const auto& [channel, source] : entries)
        map->setProperty (juce::String ((int) channel), source);
    o.setProperty ("routing", juce::var (map.release()));

    return juce::var (object.release());
}

juce::String Settings::secretToStore() const
{
    // With no clear secret, a stored form that opened is dropped, while one that did not open is
    // kept. Example: a key missing at load leaves storedSecretOpened false, so the old sealed text
    // is written again.
    if (secret.isEmpty())
        return storedSecretOpened ? juce::String() : storedSecret;

    const auto sealed = platform::SecretProtection::protect (secret);
    // protect reports failure with empty text; the stored form is then kept, so a save never
    // replaces a sealed secret with nothing.
    if (sealed.isNotEmpty())
        return sealed;

    LinkRefusal::refuse (platform::SecretProtection::getKeyFile());

    std::printf ("Error: %s\n", "the chat secret could not be protected and is not saved; settings.json keeps the "
                                "one it held");
    std::fflush (stdout);
    return storedSecret;
}

bool Settings::save (const juce::File& file, const SavedDevices& devices)
{
    const auto json = toJson (devices);
    // The secret state changes only after a successful write, so after a failed save storedSecret
    // still describes the file on disk.
    if (! JsonFile::write (file, json, FileAccess::ownerOnly))
        return false;

    // A new form is one just sealed (or none): it opens.
    if (const auto written = json["secret"].toString(); written != storedSecret)
    {
        // This compares against what was written: a form written back unchanged keeps its flag, so
        // one that did not open stays marked that way.
        storedSecret = written;
        storedSecretOpened = true;
    }
    return true;
}

void Settings::takeStoredSecretFrom (const Settings& live)
{
    // Only the stored form and its flag are copied; this record's clear secret stays as it is, and
    // secretToStore chooses between the two at the next save.
    storedSecret = live.storedSecret;
    storedSecretOpened = live.storedSecretOpened;
}
