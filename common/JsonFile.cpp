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
    return parsed.getDynamicObject() != nullptr ? parsed : juce::var();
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
