// The program as an operator uses it mid-show: live, an edit, then killed. The edit is on disk by
// then, since the autosave also writes while live (at most one 10 s period of edits is lost).
// A gui test, so that the program's window is alone on an X server of this test's own while it is
// clicked.
#include "support/ChildProgram.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"
#include "ui/MainWindowLayout.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using testsupport::ChildProgram;

namespace
{
std::string runCommand (const std::string& command)
{
    std::string output;
    if (auto* pipe = ::popen ((command + " 2>/dev/null").c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
            output += buffer;
        ::pclose (pipe);
    }
    return output;
}

// The program's main window, once it is shown at its size (it makes other windows of its own too).
std::string findWindow (pid_t pid, juce::Point<int> size)
{
    const auto geometry = "Geometry: " + std::to_string (size.x) + "x" + std::to_string (size.y);
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        for (const auto& id : juce::StringArray::fromLines (runCommand ("xdotool search --onlyvisible --pid " + std::to_string (pid))))
            if (id.isNotEmpty() && runCommand ("xdotool getwindowgeometry " + id.toStdString()).find (geometry) != std::string::npos)
                return id.toStdString();
        std::this_thread::sleep_for (100ms);
    }
    return {};
}

// The colour of one pixel of the window as the screen shows it, as ImageMagick writes it ("#800080").
std::string colourAt (const std::string& window, juce::Point<int> where)
{
    // "Position: 210,250 (screen: 0)"
    const auto position = juce::String (runCommand ("xdotool getwindowgeometry " + window))
                              .fromFirstOccurrenceOf ("Position: ", false, false).upToFirstOccurrenceOf (" ", false, false);
    const auto x = where.x + position.upToFirstOccurrenceOf (",", false, false).getIntValue();
    const auto y = where.y + position.fromFirstOccurrenceOf (",", false, false).getIntValue();
    const auto shot = testsupport::getTemporaryHome().getChildFile ("screen.png").getFullPathName().toStdString();
    const auto text = juce::String (runCommand ("import -window root " + shot + " && convert " + shot + " -crop 1x1+"
                                                + std::to_string (x) + "+" + std::to_string (y) + " txt:-"));
    // A header line, then "0,0: (32896,0,32896)  #800080  srgb(128,0,128)".
    return text.fromFirstOccurrenceOf ("\n", false, false).fromFirstOccurrenceOf ("#", true, false).substring (0, 7).toStdString();
}

void click (const std::string& window, juce::Point<int> where)
{
    runCommand ("xdotool mousemove --window " + window + " " + std::to_string (where.x) + " " + std::to_string (where.y)
                + " sleep 0.3 click 1 sleep 0.3");
}

// Where a deck view puts its "To Setlist" button: below the header, waveform and track rows, in the
// column of buttons on the outer side (the right for deck A).
juce::Point<int> toSetlistButtonOf (juce::Rectangle<int> deck)
{
    return { deck.getRight() - 10 - 50, deck.getY() + 10 + 50 + 75 + 30 + 30 + 10 + 50 + 10 + 30 + 10 + 15 };
}
} // namespace

TEST (LiveEditsSurviveAKill, AnEditMadeWhileLiveIsOnDiskWhenTheProgramIsKilled)
{
    testsupport::clearTemporaryHome();
    const auto folder = testsupport::getExpectedDataFolder();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("deck_assignments.json")
                     .replaceWithText (R"({ "control": "127.0.0.1", "deck1": "127.0.0.1", "deck2": "", "deck3": "", "deck4": "" })"));
    const auto setlist = folder.getChildFile ("last_offsets.csv");
    const juce::String title = "Edited Mid-Show";

    ChildProgram program (testsupport::getProgramFile().getFullPathName().toStdString());
    ASSERT_TRUE (program.waitForSignalHandler (SIGTERM, 30s)) << program.readOutput();
    const auto window = findWindow (program.getPid(), { 1500, 700 });
    ASSERT_FALSE (window.empty()) << "no window of the program was shown";

    ChildProgram deckSim (testsupport::getDeckSimFile().getFullPathName().toStdString(),
                          { "--deck", "1", "--title", title.toStdString(), "--seconds", "120" });
    std::this_thread::sleep_for (testsupport::scaled (2s)); // the track reaches deck A's view

    const auto layout = MainWindowLayout::compute (1500, 700, false);
    const juce::Point<int> buttonEdge { layout.goLiveButton.getX() + 6, layout.goLiveButton.getCentreY() };
    click (window, layout.goLiveButton.getCentre());
    runCommand ("xdotool mousemove --window " + window + " 5 5"); // no hover light on the button
    // "Go Live" became "Stop", in its purple: the show is live.
    ASSERT_TRUE (testsupport::waitUntil ([&] { return colourAt (window, buttonEdge) == "#800080"; }, 10s))
        << colourAt (window, buttonEdge);
    click (window, toSetlistButtonOf (layout.deckViews[0]));

    // Live from here on: the autosave writes all the same, within one period.
    const auto expectedLine = title + ",0";
    const bool onDisk = testsupport::waitUntil ([&] { return setlist.loadFileAsString().contains (expectedLine); }, 30s);
    program.sendSignal (SIGKILL);
    program.waitForExit (10s);

    EXPECT_TRUE (onDisk) << setlist.loadFileAsString() << program.readOutput();
    EXPECT_TRUE (setlist.loadFileAsString().contains (expectedLine)) << setlist.loadFileAsString();
}
