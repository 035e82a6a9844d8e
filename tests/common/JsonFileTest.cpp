#include "common/JsonFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::var objectWith (const juce::var& value)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("text", value);
    return juce::var (object.release());
}

// JUCE writes a character beyond the Basic Multilingual Plane as a pair of \u escapes; each text must
// read back as the one it was, also inside arrays and next to halves that belong to no pair.
TEST (JsonFile, EveryTextReadsBackAsItWasWritten)
{
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x8e\x9b"); // U+1F39B, two UTF-16 units
    const juce::String loneHigh = juce::String::charToString ((juce::juce_wchar) 0xd83c);
    const juce::String loneLow = juce::String::charToString ((juce::juce_wchar) 0xdf9b);
    const juce::String texts[] = {
        "127.0.0.1",
        juce::String::fromUTF8 ("B\xc3\xbchne"),
        emoji,
        "Deck " + emoji + emoji + " A",
        juce::String::fromUTF8 ("\xf3\x8b\x8b\x8b") + "2", // a code point of a private plane
        loneHigh,
        loneHigh + emoji,
        loneLow + loneHigh,
        "\\ud83c\\udf9b", // escapes in the text itself
    };
    const auto file = testsupport::getTemporaryHome().getChildFile ("texts.json");
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.toStdString());
        for (const auto& value : { juce::var (text), juce::var (juce::Array<juce::var> { text, 1, text }) })
        {
            ASSERT_TRUE (JsonFile::write (file, objectWith (value)));
            const auto read = JsonFile::readObject (file);
            ASSERT_NE (read.getDynamicObject(), nullptr);
            const auto& readValue = read.getDynamicObject()->getProperty ("text");
            if (value.isArray())
            {
                ASSERT_TRUE (readValue.isArray());
                ASSERT_EQ (readValue.size(), 3);
                EXPECT_EQ (readValue[0].toString(), text);
                EXPECT_EQ (readValue[2].toString(), text);
            }
            else
            {
                EXPECT_EQ (readValue.toString(), text);
            }
        }
    }
}
} // namespace
