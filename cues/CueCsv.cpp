#include "cues/CueCsv.h"

#include "common/AtomicFile.h"
#include "common/Utf8Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

namespace
{
// On the UTF-8 bytes in one pass, straight into the output: juce::String::replace copies the whole
// text for every quote, which made a script of many quotes take seconds to save.
void appendQuoted (std::string& out, const char* bytes, size_t size, bool wrap)
{
    const size_t quotes = (size_t) std::count (bytes, bytes + size, '"');
    const size_t start = out.size();
    out.resize (start + size + quotes + (wrap ? 2 : 0));
    char* w = out.data() + start;
    if (wrap)
        *w++ = '"';
    for (const char* p = bytes; p != bytes + size; ++p)
    {
        *w++ = *p;
        if (*p == '"')
            *w++ = '"';
    }
    if (wrap)
        *w = '"';
}

// A field as the file holds it: its quotes doubled and the whole wrapped in quotes when it holds a
// comma, a quote or a line break; otherwise as it is.
void appendCsvField (std::string& out, const juce::String& field)
{
    const char* bytes = field.toRawUTF8();
    const size_t size = field.getNumBytesAsUTF8();
    const bool needsQuotes = std::any_of (bytes, bytes + size,
                                          [] (char c) { return c == ',' || c == '"' || c == '\n' || c == '\r'; });
    if (needsQuotes)
        appendQuoted (out, bytes, size, true);
    else
        out.append (bytes, size);
}
} // namespace

juce::String CueCsv::doubleQuotes (const juce::String& text, bool wrapInQuotes)
{
    std::string out;
    appendQuoted (out, text.toRawUTF8(), text.getNumBytesAsUTF8(), wrapInQuotes);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::String quoteCsvField (const juce::String& field)
{
    std::string out;
    appendCsvField (out, field);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::StringArray splitCsvFields (const juce::String& record)
{
    // Works on the UTF-8 bytes: every byte that matters here is ASCII, and the bytes of other
    // characters pass through unchanged.
    juce::StringArray fields;
    std::string current;
    bool inQuotes = false;

    for (const char* p = record.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;
        if (inQuotes)
        {
            if (c == '"' && p[1] == '"')
            {
                current += '"';
                ++p;
            }
            else if (c == '"')
            {
                inQuotes = false;
            }
            else
            {
                current += c;
            }
        }
        else if (c == '"')
        {
            inQuotes = true;
        }
        else if (c == ',')
        {
            fields.add (juce::String::fromUTF8 (current.data(), (int) current.size()));
            current.clear();
        }
        else
        {
            current += c;
        }
    }

    fields.add (juce::String::fromUTF8 (current.data(), (int) current.size()));
    return fields;
}

juce::String unquoteCsvField (const juce::String& field)
{
    const auto inner = field.substring (1, field.length() - 1);
    const char* bytes = inner.toRawUTF8();
    const size_t size = inner.getNumBytesAsUTF8();
    std::string out;
    out.reserve (size);
    for (size_t i = 0; i < size; ++i)
    {
        out += bytes[i];
        if (bytes[i] == '"' && i + 1 < size && bytes[i + 1] == '"')
            ++i;
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

namespace CueCsv
{
FileRecords readFile (const juce::File& file)
{
    FileRecords result;
    result.file = FileRead::read (file);
    juce::MemoryBlock data;
    data.swapWith (result.file.bytes); // JUCE's move leaves the size behind
    const auto* bytes = static_cast<const char*> (data.getData());
    const size_t size = data.getSize();

    auto& records = result.records;
    std::string record;
    bool recordOpen = false; // an odd number of quotes so far: a quoted field goes on over the line end
    int openLines = 0;

    auto takeLine = [&] (size_t start, size_t end)
    {
        const std::string_view line (bytes + start, end - start);
        if (record.empty())
            record.assign (line);
        else
            record.append ("\n").append (line);

        for (char c : line)
            if (c == '"')
                recordOpen = ! recordOpen;

        openLines = recordOpen ? openLines + (line.empty() ? 0 : 1) : 0;
        if (! recordOpen)
        {
            records.push_back (splitCsvFields (stringFromUtf8Bytes (record.data(), record.size())));
            record.clear();
        }
    };

    size_t lineStart = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;

        takeLine (lineStart, i);
        if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')
            ++i;
        lineStart = i + 1;
    }

    if (lineStart < size)
        takeLine (lineStart, size);

    result.endsInsideRecord = recordOpen;
    result.unfinishedLines = recordOpen ? openLines : 0;
    return result;
}

std::vector<juce::StringArray> readRecords (const juce::File& file, int* unfinishedLines)
{
    auto read = readFile (file); // a record still open at the end is dropped
    if (unfinishedLines != nullptr)
        *unfinishedLines = read.unfinishedLines;
    return std::move (read.records);
}

std::optional<std::vector<juce::StringArray>> readAllRecords (const juce::File& file, juce::String& error)
{
    auto read = readFile (file);
    if (read.file.outcome == FileRead::Outcome::missing)
    {
        error = "no such file";
        return std::nullopt;
    }
    if (! read.file.isWhole())
    {
        error = "the file " + read.file.describeProblem();
        return std::nullopt;
    }
    if (read.endsInsideRecord)
    {
        error = "the file ends inside a quoted field";
        return std::nullopt;
    }
    return std::move (read.records);
}

bool isBlankRecord (const juce::StringArray& fields)
{
    return fields.size() == 1 && fields[0].trim().isEmpty();
}

bool writeRecords (const juce::File& file, const std::vector<juce::StringArray>& records)
{
    // The whole file as bytes first: one pass over every field, no text copied on the way.
    std::string content;
    for (const auto& fields : records)
    {
        for (int i = 0; i < fields.size(); ++i)
        {
            if (i > 0)
                content += ',';
            appendCsvField (content, fields[i]);
        }
        content += '\n';
    }
    return writeFileAtomically (file, content.data(), content.size());
}

juce::String formatNumber (double value)
{
    // A stream with no float field set formats exactly like "%g"; the classic locale keeps the point.
    std::ostringstream text;
    text.imbue (std::locale::classic());
    text << value;
    return juce::String (text.str());
}

namespace
{
const char* skipSpace (const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    return p;
}

// The integer at the start of the text, 0 when there is none; summed in double so that no
// length of digits can overflow.
double leadingInteger (std::string_view text)
{
    const char* p = skipSpace (text.data(), text.data() + text.size());
    const char* end = text.data() + text.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';

    double value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

// The decimal number at the start of the text: 0 when there is none, no value when it is out of range.
std::optional<double> leadingDecimal (std::string_view text)
{
    const char* end = text.data() + text.size();
    const char* p = skipSpace (text.data(), end);
    if (p < end && *p == '+') // from_chars takes no plus sign, strtod takes one
    {
        if (++p < end && (*p == '+' || *p == '-'))
            return 0.0;
    }

    double value = 0;
    const auto result = std::from_chars (p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        return std::nullopt;
    if (result.ec != std::errc())
        return 0.0;
    return value;
}
} // namespace

std::optional<float> parseTime (const juce::String& field)
{
    const std::string text = field.toStdString();
    std::optional<double> seconds;

    if (text.find (':') == std::string::npos)
    {
        seconds = leadingDecimal (text);
    }
    else
    {
        std::vector<std::string_view> parts;
        size_t start = 0;
        for (size_t colon; (colon = text.find (':', start)) != std::string::npos; start = colon + 1)
            parts.emplace_back (text.data() + start, colon - start);
        parts.emplace_back (text.data() + start, text.size() - start);

        if (parts.size() != 4)
            return std::nullopt;

        const double hours = leadingInteger (parts[0]), minutes = leadingInteger (parts[1]);
        const double secs = leadingInteger (parts[2]), frames = leadingInteger (parts[3]);
        seconds = ((hours * 60 + minutes) * 60 + secs) + frames / 30.0;
    }

    // Only finite values in float range are kept: anything else would poison sorting and timecode.
    if (! seconds || ! std::isfinite (*seconds) || std::abs (*seconds) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float> (*seconds);
}
} // namespace CueCsv
