#include "cues/OffsetsCsv.h"

#include "common/AtomicFile.h"
#include "common/Utf8Text.h"
#include "cues/CueCsv.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace OffsetsCsv
{
namespace
{
// Bounds the work on a file of stray quotes; no real title spans this many lines.
constexpr int maxLinesInTitle = 1000;

bool isLineEnd (char c)
{
    return c == '\n' || c == '\r';
}

size_t findLineEnd (std::string_view data, size_t pos)
{
    while (pos < data.size() && ! isLineEnd (data[pos]))
        ++pos;
    return pos;
}

struct QuotedTitle
{
    std::string title;
    size_t next; // just past the closing quote
};

// The title of the line at pos, which starts with a double quote, read as a quoted field: nothing
// when the field does not close before a comma, a line end or the end of the data, or when it holds
// nothing that needed quoting.
std::optional<QuotedTitle> readQuotedTitle (std::string_view data, size_t pos)
{
    std::string title;
    int lines = 1;

    for (size_t i = pos + 1; i < data.size(); ++i)
    {
        const char c = data[i];
        if (c == '"')
        {
            if (i + 1 < data.size() && data[i + 1] == '"')
            {
                title += '"';
                ++i;
                continue;
            }

            const bool closes = i + 1 == data.size() || data[i + 1] == ',' || isLineEnd (data[i + 1]);
            if (! closes || title.find_first_of (",\"\n") == std::string::npos)
                return std::nullopt;
            return QuotedTitle { std::move (title), i + 1 };
        }

        if (isLineEnd (c))
        {
            if (++lines > maxLinesInTitle)
                return std::nullopt;
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
            title += '\n';
            continue;
        }

        title += c;
    }

    return std::nullopt;
}

juce::String textOf (std::string_view bytes)
{
    return stringFromUtf8Bytes (bytes.data(), bytes.size());
}
} // namespace

juce::String quoteTitle (const juce::String& title)
{
    if (! title.startsWithChar ('"') && ! title.containsAnyOf (",\n\r"))
        return title;
    return CueCsv::doubleQuotes (title, true);
}

std::vector<OffsetEntry> read (const juce::File& file, ReadReport* report)
{
    std::vector<OffsetEntry> entries;
    ReadReport result;
    result.file = FileRead::read (file);
    juce::MemoryBlock bytes;
    bytes.swapWith (result.file.bytes); // JUCE's move leaves the size behind

    {
        const std::string_view data (static_cast<const char*> (bytes.getData()), bytes.getSize());

        for (size_t pos = 0, record = 1; pos < data.size(); ++record)
        {
            std::optional<QuotedTitle> quoted;
            if (data[pos] == '"')
                quoted = readQuotedTitle (data, pos);

            const size_t fieldsStart = quoted ? quoted->next : pos;
            const size_t end = findLineEnd (data, fieldsStart);
            const auto rest = data.substr (fieldsStart, end - fieldsStart);

            // The title, then exactly one comma and the offset.
            std::optional<juce::String> title, offsetField;
            if (quoted)
            {
                if (! rest.empty() && rest.find (',', 1) == std::string_view::npos)
                {
                    title = textOf (quoted->title);
                    offsetField = textOf (rest.substr (1));
                }
            }
            else if (const auto comma = rest.find (','); comma != std::string_view::npos
                                                           && rest.find (',', comma + 1) == std::string_view::npos)
            {
                title = textOf (rest.substr (0, comma));
                offsetField = textOf (rest.substr (comma + 1));
            }

            const auto offset = offsetField ? CueCsv::parseTime (*offsetField) : std::nullopt;
            if (offset)
            {
                entries.push_back ({ *title, *offset });
                if (quoted && quoted->title.find ('\n') != std::string::npos)
                    ++result.unsureEntries;
            }
            else if (quoted || ! juce::String (textOf (rest)).trim().isEmpty())
            {
                if (result.droppedLines++ == 0)
                    result.firstDroppedRecord = (int) record;
            }

            pos = end;
            if (pos < data.size() && data[pos] == '\r' && pos + 1 < data.size() && data[pos + 1] == '\n')
                ++pos;
            if (pos < data.size())
                ++pos;
        }
    }

    if (report != nullptr)
        *report = std::move (result); // JUCE copies an empty block with a null memcpy
    return entries;
}

bool write (const juce::File& file, const std::vector<OffsetEntry>& entries)
{
    return writeFileAtomically (file, [&entries] (juce::OutputStream& out)
    {
        for (const auto& entry : entries)
        {
            const auto line = quoteTitle (entry.track) + "," + CueCsv::formatNumber ((double) entry.offset) + "\n";
            if (! out.write (line.toRawUTF8(), line.getNumBytesAsUTF8()))
                return false;
        }
        return true;
    });
}
} // namespace OffsetsCsv
