/*
 * Names, recognises and clears away the program's own temporary files, which sit beside a target
 * until they are moved over it. createTemporaryFor builds a hidden name from the target's name,
 * this process's id and random hex, and opens it exclusively as a NewFile. parse reads such a name
 * back into its target and process id for temporaryTarget and removeLeftoverTemporaryFiles. A
 * leftover is deleted only when the process that named it no longer runs or is this one.
 */
#include "platform/NoFollowFiles.h"

#include "platform/SystemRandom.h"

#include <cstring>

namespace platform
{
// Implemented per platform.
juce::uint32 currentProcessId();
bool processIsRunning (juce::uint32 processId);

namespace
{
// ".<target>~halvane-<process id>-<16 hex digits>.tmp": hidden, and named so that no file of the
// operator's or of another program is taken for one; the process id tells a live write from a dead one.
const char* const marker = "~halvane-";
const char* const suffix = ".tmp";
constexpr int randomHexDigits = 16;

// Sixteen lowercase hex digits from eight bytes, as parse demands; should the system source fail,
// JUCE's Random still gives a name, and the exclusive create catches any clash.
juce::String randomHex()
{
    uint8_t bytes[randomHexDigits / 2] {};
    if (! fillWithSystemRandom (bytes, sizeof (bytes)))
        juce::Random().fillBitsRandomly (bytes, sizeof (bytes));
    return juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
}

struct TemporaryName
{
    juce::String target;
    juce::uint32 processId = 0;
};

// For ".a.json~halvane-4242-0123456789abcdef.tmp" the body drops the leading dot and the suffix,
// the last marker splits it into target "a.json" and tail "4242-0123456789abcdef", and processId
// becomes 4242. An empty target, a zero id or one past 32 bits is refused.
bool parse (const juce::String& name, TemporaryName& parsed)
{
    if (! name.startsWithChar ('.') || ! name.endsWith (suffix))
        return false;

    const auto body = name.substring (1, name.length() - (int) std::strlen (suffix));
    const int at = body.lastIndexOf (marker);
    if (at <= 0)
        return false;

    const auto tail = body.substring (at + (int) std::strlen (marker)); // "<process id>-<hex>"
    const int dash = tail.indexOfChar ('-');
    const auto id = tail.substring (0, dash);
    const auto hex = tail.substring (dash + 1);
    if (dash <= 0 || id.length() > 10 || ! id.containsOnly ("0123456789") || hex.length() != randomHexDigits
        || ! hex.containsOnly ("0123456789abcdef"))
        return false;

    const auto value = id.getLargeIntValue();
    if (value <= 0 || value > 0xffffffffLL)
        return false;

    parsed.target = body.substring (0, at);
    parsed.processId = (juce::uint32) value;
    return true;
}
} // namespace

std::unique_ptr<NewFile> NewFile::createTemporaryFor (const juce::File& target, bool ownerOnly)
{
    // Only a name already taken earns another try, up to eight in all; any other failure to create
    // ends the attempt.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto name = "." + target.getFileName() + marker + juce::String (currentProcessId()) + "-" + randomHex() + suffix;
        auto file = std::make_unique<NewFile> (target.getSiblingFile (name), ownerOnly);
        if (file->isOpen())
            return file;
        if (! file->alreadyExisted())
            return nullptr;
    }
    return nullptr;
}

juce::String temporaryTarget (const juce::String& fileName)
{
    TemporaryName parsed;
    return parse (fileName, parsed) ? parsed.target : juce::String();
}

int removeLeftoverTemporaryFiles (const juce::File& folder)
{
    const auto ownId = currentProcessId();
    int removed = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        TemporaryName parsed;
        if (! parse (file.getFileName(), parsed) || isLink (file))
            continue;
        if (parsed.processId != ownId && processIsRunning (parsed.processId))
            continue; // another copy of the program is writing it now
        if (file.deleteFile())
            ++removed;
    }
    return removed;
}
} // namespace platform
