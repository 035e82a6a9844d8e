/*
 * Tests the CSV layer behind cue files: quoting, splitting and unquoting of fields, %g-style
 * number printing, parsing of time fields, and reading whole records from files. Quoting and
 * splitting are checked as a round trip, so a field written by quoteCsvField must come back
 * unchanged from splitCsvFields and from writeRecords followed by readRecords. Number printing and
 * time parsing are also checked under a locale with a decimal comma.
 */
#include "cues/CueCsv.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

juce::File writeTemporary (const char* name, const juce::String& content)
{
    auto file = testsupport::getTemporaryHome().getChildFile (name);
    // Written without a byte order mark or line-end conversion, so the records test sees its CR
    // and LF bytes exactly as given.
    file.replaceWithText (content, false, false, nullptr);
    return file;
}
} // namespace

TEST (CueCsv, QuotesOnlyFieldsThatNeedIt)
{
    struct Case
    {
        const char* field;
        const char* quoted;
    };
    // Only a comma, a quote, LF or CR forces quotes; leading and trailing spaces and the empty
    // field stay bare, and each quote inside is doubled.
    for (const auto& c : { Case { "", "" }, Case { "plain text", "plain text" }, Case { " spaced ", " spaced " },
                           Case { "a,b", "\"a,b\"" }, Case { "say \"hi\"", "\"say \"\"hi\"\"\"" },
                           Case { "line\nbreak", "\"line\nbreak\"" }, Case { "cr\rhere", "\"cr\rhere\"" } })
        EXPECT_EQ (quoteCsvField (c.field), juce::String (c.quoted)) << c.field;
}

TEST (CueCsv, SplitsAtCommasOutsideQuotes)
{
    struct Case
    {
        const char* record;
        std::vector<const char*> fields;
    };
    // An empty record still yields one empty field, a trailing comma adds an empty last field, and
    // quotes in the middle of a bare field are dropped.
    for (const auto& c : { Case { "", { "" } }, Case { "a,b,", { "a", "b", "" } }, Case { "\"a,b\",c", { "a,b", "c" } },
                           Case { "x\"y\"z", { "xyz" } }, Case { "\"a\"\"b\"", { "a\"b" } },
                           Case { "\"two\nlines\",2", { "two\nlines", "2" } }, Case { ",,", { "", "", "" } } })
    {
        juce::StringArray expected;
        for (auto* field : c.fields)
            expected.add (field);
        EXPECT_EQ (splitCsvFields (c.record), expected) << c.record;
    }
}

TEST (CueCsv, QuotedFieldSplitsBackToItself)
{
    // A field that itself begins and ends with a quote must come back whole after one split.
    for (const auto& field : { utf8 ("\"Intro\""), utf8 ("\""), utf8 ("\"\""), utf8 ("a,\"b\",c"),
                               utf8 ("print(\"x\")\nprint(1, 2)"),
                               utf8 ("Caf\xc3\xa9, \xe2\x80\x9cquoted\xe2\x80\x9d") })
        EXPECT_EQ (splitCsvFields (quoteCsvField (field)), juce::StringArray (field)) << field;
}

TEST (CueCsv, UnquoteDropsOuterCharactersAndHalvesQuotes)
{
    EXPECT_EQ (unquoteCsvField ("\"a\"\"b\""), "a\"b");
    EXPECT_EQ (unquoteCsvField ("\"\""), "");
    // The first and last characters go whatever they are, so a one-character field leaves nothing.
    EXPECT_EQ (unquoteCsvField ("x"), "");
}

TEST (CueCsv, AScriptOfQuotesSavesAndReadsBackWhole)
{
    // A megabyte of double quotes, alone and between other characters: every quote doubled on the
    // way out, halved on the way in, nothing else touched.
    const juce::String quotes = juce::String::repeatedString ("\"", 1 << 20);
    const auto mixed = juce::String::repeatedString (utf8 ("a\"\xc3\xa9\"\"\n"), 1 << 16);
    for (const auto& field : { quotes, mixed, utf8 ("\"") })
    {
        const auto quoted = quoteCsvField (field);
        // Each quote is doubled and two more enclose the field, so the megabyte of quotes grows to
        // 2 * 1048576 + 2 characters.
        ASSERT_EQ (quoted.length(), field.length() + 2 + field.retainCharacters ("\"").length());
        EXPECT_TRUE (quoted.startsWith ("\"") && quoted.endsWith ("\""));
        EXPECT_EQ (unquoteCsvField (quoted), field);
        EXPECT_EQ (splitCsvFields ("label," + quoted), juce::StringArray ("label", field));

        const auto file = testsupport::getTemporaryHome().getChildFile ("quotes.csv");
        ASSERT_TRUE (CueCsv::writeRecords (file, { juce::StringArray ("Intro", "Song", "1", field) }));
        const auto records = CueCsv::readRecords (file);
        ASSERT_EQ (records.size(), 1u);
        EXPECT_EQ (records[0][3], field);
    }
}

TEST (CueCsv, FormatsNumbersLikePercentG)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Six significant digits as with %g: 123.4567f prints as 123.457, and 1234567 needs seven
    // digits, so it switches to exponent form.
    for (const auto& c : { Case { 12.5, "12.5" }, Case { (double) 123.4567f, "123.457" }, Case { 0.0, "0" },
                           Case { 90.5, "90.5" }, Case { 1234567.0, "1.23457e+06" }, Case { 0.0001, "0.0001" },
                           Case { -3.25, "-3.25" } })
        EXPECT_EQ (CueCsv::formatNumber (c.value), juce::String (c.text)) << c.value;
}

TEST (CueCsv, ParsesTimeFields)
{
    struct Case
    {
        const char* field;
        std::optional<float> seconds;
    };
    const std::optional<float> none;
    // Four colon-separated fields give hours, minutes, seconds and a fourth part where 15 adds 0.5
    // s, so 0:1:2:15 is 62.5; a non-number in a field counts as 0. Two, three or five fields, NaN,
    // infinity and values beyond the float range give no time, while a bare number reads its
    // leading digits and anything unreadable reads as 0.
    for (const auto& c : { Case { "0:1:2:15", 62.5f }, Case { "0:1:30:15", 90.5f }, Case { "1:0:0:0", 3600.0f },
                           Case { "x:1:y:0", 60.0f }, Case { "1:30", none }, Case { "1:2:3", none },
                           Case { "1:2:3:4:5", none }, Case { "123.457", 123.457f }, Case { "12.5abc", 12.5f },
                           Case { " 7", 7.0f }, Case { "+3", 3.0f }, Case { "-2.5", -2.5f }, Case { "abc", 0.0f },
                           Case { "", 0.0f }, Case { "+-1", 0.0f }, Case { "nan", none }, Case { "inf", none },
                           Case { "-infinity", none }, Case { "1e39", none }, Case { "1e999", none } })
        EXPECT_EQ (CueCsv::parseTime (c.field), c.seconds) << c.field;
}

TEST (CueCsv, NumbersIgnoreADecimalCommaLocale)
{
    ASSERT_NE (std::setlocale (LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 missing: run scripts/install-deps";
    const auto previous = std::locale::global (std::locale ("de_DE.UTF-8"));

    char printed[32];
    std::snprintf (printed, sizeof (printed), "%g", 12.5);
    const auto formatted = CueCsv::formatNumber (12.5);
    const auto parsed = CueCsv::parseTime ("12.5");

    // The global locale is restored before any assertion, since a failing ASSERT returns early and
    // would leave the decimal comma in force for later tests.
    std::locale::global (previous);
    std::setlocale (LC_ALL, "C");

    // printf proves the locale was active, so the dot in the other two results is not the C
    // locale's doing.
    ASSERT_STREQ (printed, "12,5"); // the locale really has a decimal comma
    EXPECT_EQ (formatted, "12.5");
    EXPECT_EQ (parsed, 12.5f);
}

TEST (CueCsv, ReadsRecordsOverLineEndsAndQuotedBreaks)
{
    // Records end at CRLF, a lone CR or LF; the blank line becomes one record with a single empty
    // field, the quoted CRLF is read as one LF, and the record whose quote never closes is
    // dropped.
    const auto file = writeTemporary ("records.csv",
                                      "a,b\r\nc,d\re,f\n\n\"x\r\ny\",z\n\"open,never closed\nstill open");
    const auto records = CueCsv::readRecords (file);

    const std::vector<juce::StringArray> expected { { "a", "b" }, { "c", "d" }, { "e", "f" }, { "" },
                                                    { "x\ny", "z" } };
    EXPECT_EQ (records, expected);
}

TEST (CueCsv, IllFormedUtf8ReadsAsReplacementCharacters)
{
    // Kept as they were, such bytes made later copies of the texts write past their buffers.
    const auto file = testsupport::getTemporaryHome().getChildFile ("bytes.csv");
    const char bytes[] = "a\xaf" "b,\xc0\xaf,Caf\xc3\xa9\n";
    // sizeof counts the literal's closing NUL, hence the minus one.
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes) - 1));

    const auto records = CueCsv::readRecords (file);
    const std::vector<juce::StringArray> expected { { utf8 ("a\xef\xbf\xbd" "b"), utf8 ("\xef\xbf\xbd\xef\xbf\xbd"),
                                                      utf8 ("Caf\xc3\xa9") } };
    EXPECT_EQ (records, expected);
}

TEST (CueCsv, MissingFileGivesNoRecords)
{
    EXPECT_TRUE (CueCsv::readRecords (testsupport::getTemporaryHome().getChildFile ("missing.csv")).empty());
    // A folder in place of a file also gives no records.
    EXPECT_TRUE (CueCsv::readRecords (testsupport::getTemporaryHome()).empty());
}
