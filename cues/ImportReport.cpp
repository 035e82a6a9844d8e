/*
 * Prints one flushed line to standard output about import records that were not taken, quoting at
 * most five names and adding "..." when there are more.
 */
#include "cues/ImportReport.h"

#include <cstdio>

void ImportReport::printNotTaken (const juce::File& file, int count, const juce::String& why,
                                  const juce::StringArray& names)
{
    constexpr int namesShown = 5;
    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (namesShown, names.size()); ++i)
        shown.add ("\"" + names[i] + "\"");
    if (names.size() > namesShown)
        shown.add ("...");

    // count is printed as given, apart from the names; exactly 1 picks the singular wording.
    const auto line = juce::String (count) + (count == 1 ? " record of " : " records of ") + file.getFullPathName()
                      + (count == 1 ? " was" : " were") + " not imported (" + why + "): " + shown.joinIntoString (", ");
    std::printf ("Error: %s\n", line.toRawUTF8());
    std::fflush (stdout);
}
