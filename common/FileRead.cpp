/*
 * Reads a file into memory in one pass and classifies the result as missing, not opened, over the
 * cap, cut short or whole. read fills a FileRead, whose outcome and limit describeProblem then
 * turns into text for a line.
 */
#include "common/FileRead.h"

juce::String FileRead::describeProblem() const
{
    switch (outcome)
    {
        case Outcome::whole: return {};
        case Outcome::missing: return "does not exist";
        case Outcome::notOpened: return "could not be opened";
        case Outcome::stoppedEarly: return "could not be read to its end";
        case Outcome::tooLarge: return "is larger than " + describeSize (limit);
    }
    return {};
}

juce::String FileRead::describeSize (juce::int64 bytes)
{
    // Uses the largest unit that divides the size exactly: 67108864 gives "64 MiB", 1572864 gives
    // "1536 KiB", and 1000 gives "1000 bytes".
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return juce::String (bytes >> 20) + " MiB";
    if (bytes >= (1 << 10) && bytes % (1 << 10) == 0)
        return juce::String (bytes >> 10) + " KiB";
    return juce::String (bytes) + " bytes";
}

FileRead FileRead::read (const juce::File& file, juce::int64 limit)
{
    FileRead result;
    result.limit = limit;
    // The outcome starts as missing, so an absent path or a folder returns with empty bytes.
    if (! file.existsAsFile())
        return result;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
    {
        result.outcome = Outcome::notOpened;
        return result;
    }

    result.size = in.getTotalLength();
    if (result.size > limit)
    {
        result.outcome = Outcome::tooLarge;
        return result;
    }

    // Never more than the limit, even when the file grows while it is read.
    result.bytes.setSize ((size_t) result.size);
    size_t got = 0;
    while (got < (size_t) result.size)
    {
        // Chunks of at most 1 MiB keep each count within the int that read takes.
        const auto n = in.read (static_cast<char*> (result.bytes.getData()) + got, (int) juce::jmin<size_t> ((size_t) result.size - got, 1 << 20));
        if (n <= 0)
            break;
        got += (size_t) n;
    }
    result.bytes.setSize (got);

    // A byte past the size it had means it was written to while being read: not a whole read either.
    char extra = 0;
    const bool grew = (juce::int64) got == result.size && in.read (&extra, 1) > 0;
    result.outcome = (juce::int64) got == result.size && ! grew ? Outcome::whole : Outcome::stoppedEarly;
    return result;
}
