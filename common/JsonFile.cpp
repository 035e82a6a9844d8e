#include "common/JsonFile.h"

#include "common/UnreadFiles.h"
#include "common/Utf8Text.h"

#include <cstring>

namespace
{
// JUCE's parser recurses once per level, so deeply nested text could exhaust the stack.
bool isNestingShallow (const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inString = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (c == '\\')
            {
                if ((++p).isEmpty())
                    break;
            }
            else if (c == '"')
            {
                inString = false;
            }
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return true;
}

bool isHighSurrogate (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; }
bool isLowSurrogate (juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; }

// JUCE writes a character beyond the Basic Multilingual Plane as a pair of \u escapes and reads each
// half back as a character of its own; joined again, every text reads back as it was saved.
juce::String joinSurrogatePairs (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && ! isHighSurrogate (*p))
        ++p;
    if (p.isEmpty())
        return text;

    juce::String joined;
    for (p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (auto next = p + 1; isHighSurrogate (c) && isLowSurrogate (*next))
        {
            joined += juce::String::charToString (0x10000 + ((c - 0xd800) << 10) + (*next - 0xdc00));
            p = next;
        }
        else
        {
            joined += juce::String::charToString (c);
        }
    }
    return joined;
}

// Nested no deeper than maxNesting: the text was checked before it was parsed.
void joinSurrogatePairsIn (juce::var& value)
{
    if (value.isString())
        value = joinSurrogatePairs (value.toString());
    else if (auto* array = value.getArray())
        for (auto& element : *array)
            joinSurrogatePairsIn (element);
    else if (auto* object = value.getDynamicObject())
        for (int i = 0; i < object->getProperties().size(); ++i)
            joinSurrogatePairsIn (*object->getProperties().getVarPointerAt (i));
}

juce::var parseObject (const juce::MemoryBlock& bytes)
{
    // A byte-order mark, as some editors write one, is not part of the text.
    const auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    if (size >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0)
    {
        data += 3;
        size -= 3;
    }
    const auto text = stringFromUtf8Bytes (data, size);

    if (! isNestingShallow (text, JsonFile::maxNesting))
        return {};

    auto parsed = juce::JSON::parse (text);
    // JUCE counts arrays as objects too.
    if (parsed.getDynamicObject() == nullptr)
        return {};
    joinSurrogatePairsIn (parsed);
    return parsed;
}
} // namespace

juce::var JsonFile::readObject (const juce::File& file)
{
    const auto read = FileRead::read (file, maxFileSize);
    if (! read.isWhole())
    {
        UnreadFiles::noteNotReadWhole (file, read);
        return {};
    }

    auto object = parseObject (read.bytes);
    // The program writes its JSON files whole: one that gives no object is kept before it is written over.
    UnreadFiles::noteRead (file, object.getDynamicObject() != nullptr ? 0 : UnreadFiles::allRecords);
    return object;
}

bool JsonFile::write (const juce::File& file, const juce::var& value, FileAccess access)
{
    const auto text = juce::JSON::toString (value, false, 15);
    return writeFileAtomically (
        file, [&text] (juce::OutputStream& out) { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); },
        access);
}

juce::String JsonFile::getText (const juce::var& value)
{
    if (value.isBool())
        return static_cast<bool> (value) ? "1" : "0";

    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble())
        return value.toString();

    return {};
}
