#pragma once

#include "common/CopyableAtomic.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <unordered_map>

/** Every user setting, kept in settings.json in the data folder.

    Flags and numbers are atomic, since threads other than the message thread read them while
    the record may be replaced; texts and routing are only replaced while their readers are
    stopped or locked out. The chat secret is held in clear here and stored only protected. */
class Settings
{
public:
    CopyableAtomic<double> fps;            // timecode frame rate
    CopyableAtomic<double> sampleRate;     // kept in the file only
    juce::String ipAddress;                // where the deck receiver binds in unicast mode
    CopyableAtomic<bool> listenMulticast;
    CopyableAtomic<uint16_t> port;         // deck input
    CopyableAtomic<uint16_t> oscPort;      // OSC out; OSC in listens one above
    CopyableAtomic<bool> sendArtNetTC;
    CopyableAtomic<bool> sendMIDITC;
    CopyableAtomic<bool> sendOSC;
    CopyableAtomic<bool> sendTCNet;
    CopyableAtomic<bool> ndiEnabled;
    CopyableAtomic<bool> abletonlinkEnabled;
    CopyableAtomic<bool> dualTCMode;       // kept in the file only
    CopyableAtomic<bool> fourDecks;
    CopyableAtomic<bool> deckShift;        // deck numbers arrive shifted by 2, or 4 with four decks
    CopyableAtomic<bool> cuesFollowBeat;
    CopyableAtomic<bool> hideCues;
    CopyableAtomic<bool> scriptingEnabled;
    juce::String artnetIP;
    juce::String oscIP;
    juce::String tcNetIP;
    juce::String midiDevice;               // the default MIDI output's identifier at the last save
    juce::String audioDevice;              // the audio device manager's state as XML text
    juce::String secret;                   // the chat secret, in clear
    CopyableAtomic<double> tcGain;
    CopyableAtomic<double> mtGain;
    CopyableAtomic<double> mainOffset;     // seconds added to the timecode
    std::unordered_map<uint8_t, int> routing; // output channel index to its ChannelSource code

    // The secret as settings.json held it when last read or written, and whether that form opened.
    // A form that did not open is written back as it is until a new secret is set, and the form held
    // before is kept when a new secret cannot be sealed: a secret is never lost to a key gone missing.
    juce::String storedSecret;
    bool storedSecretOpened = true;

    /** The devices a save records; each only while there is one to record. */
    struct SavedDevices
    {
        std::optional<juce::String> audioDevice;
        std::optional<juce::String> midiDevice;
    };

    /** The leading integer of a text, as the C library's atoi reads it: after white space, an
        optional sign and decimal digits; 0 without digits. */
    struct LeadingInteger
    {
        uint64_t lowBits = 0;    // the value's low 64 bits, which hold every narrower cut exactly
        bool nonZero = false;
        bool negative = false;
        uint64_t magnitude = 0;  // the digits' value, UINT64_MAX when larger
    };
    static LeadingInteger readLeadingInteger (const juce::String& text);

    /** The leading decimal number of a text as JUCE reads it (after white space, an optional sign,
        digits with a point and an exponent), or nothing when the text does not start with one or
        it is not finite. */
    static std::optional<double> readLeadingDecimal (const juce::String& text);

    /** The values the outputs can use, the one rule for the settings window and for settings.json.
        Gains keep every LTC and click sample finite (and a click at most 20 dB up); the global offset
        stays within a day either way. */
    static constexpr double maxGain = 10.0;
    static constexpr double defaultGain = 1.0;
    static constexpr double maxOffsetSeconds = 24.0 * 60.0 * 60.0;
    static bool isUsableFrameRate (double fps); // 23.976, 24, 25, 29.97 or 30
    static bool isUsableGain (double gain);     // 0 to maxGain
    static bool isUsableOffset (double seconds); // -maxOffsetSeconds to maxOffsetSeconds

    /** A text's value when it is one the outputs can use, nothing otherwise. */
    static std::optional<double> readFrameRate (const juce::String& text);
    static std::optional<double> readGain (const juce::String& text);
    static std::optional<double> readOffset (const juce::String& text);

    /** settings.json in the data folder. */
    static juce::File getDefaultFile();

    /** Every default, except that secret, audioDevice, midiDevice and routing keep their values. */
    void setDefaults();

    /** What incoming deck numbers are shifted by: 0, or 2 (4 with four decks) with deckShift. */
    uint8_t getDeckShiftOffset() const;

    /** Reads the file when it holds a JSON object (true), leaving the record as it was otherwise.
        Prints "Loading settings from <path>" when the file exists. */
    bool load (const juce::File& file);

    /** Reads every key of a settings object; a missing key reads as 0, false or empty text, and so
        does a frame rate the outputs cannot use. A gain or the offset outside its range reads as the
        nearer bound; a gain that is missing or no number reads as 1 and an offset that is no number
        as 0; each of these says so in one line naming the key and both values. Routing entries in
        the object are added or overwritten, none is removed. */
    void readJson (const juce::var& object);

    /** The object to write: the keys in their fixed order, the secret protected. */
    juce::var toJson (const SavedDevices& devices) const;

    /** Writes the file whole, readable by its owner only; the old file stays when that fails. The
        secret's stored form then follows what was written. */
    bool save (const juce::File& file, const SavedDevices& devices);

    /** For a record built afresh (the settings window's): the secret's stored form is the one the
        live record read or wrote. */
    void takeStoredSecretFrom (const Settings& live);

private:
    juce::String secretToStore() const;
};
