#include "common/JsonFile.h"

#include "common/UnreadFiles.h"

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

juce::var parseObject (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > JsonFile::maxFileSize)
        return {};

    const auto text = file.loadFileAsString();

    if (! isNestingShallow (text, JsonFile::maxNesting))
        return {};

    auto parsed = juce::JSON::parse (text);
    // JUCE counts arrays as objects too.
    return parsed.getDynamicObject() != nullptr ? parsed : juce::var();
}
} // namespace

juce::var JsonFile::readObject (const juce::File& file)
{
    auto object = parseObject (file);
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
