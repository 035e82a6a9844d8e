// The setlist window and the cue window, on their own and plugged into the main window.
#include "app/MainComponent.h"
#include "support/FakeCsvChooser.h"
#include "support/StdoutCapture.h"
#include "support/TableCells.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"
#include "tools/deck-sim/DeckSimMessages.h"
#include "ui/CueWindow.h"
#include "ui/SetlistWindow.h"

#include <gtest/gtest.h>

namespace
{
using testsupport::FakeCsvChooser;

// Fixture shared by all three suites in this file. The static GUI initialiser lives from
// SetUpTestSuite to TearDownTestSuite. Each test calls testsupport::clearTemporaryHome first and
// then gets a new OffsetStore, so no test sees the previous test's store. CueWindowGuiTest and
// MainWindowsGuiTest derive from it without overriding anything, so they get the same set-up.
struct SetlistGuiTest : ::testing::Test
{
    static void SetUpTestSuite() { juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceInit.reset(); }

    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        store = std::make_unique<OffsetStore>();
    }

    // Reads columns 1 to 4 of every row as text: track, hours, minutes, seconds. Column ids start
    // at 1 because JUCE table headers never use id 0. The tests compare these strings directly, so
    // "5.5" and "59.99" show what the cells format.
    static std::vector<std::vector<juce::String>> shownRows (SetlistComponent& list)
    {
        std::vector<std::vector<juce::String>> result;
        for (int row = 0; row < list.getNumRows(); ++row)
            result.push_back ({ list.getRowText (row, 1), list.getRowText (row, 2), list.getRowText (row, 3),
                                list.getRowText (row, 4) });
        return result;
    }

    // The list is bound to the fixture's store. The 600 by 700 size fixes the layout measured in
    // ButtonsExportBeforeImport, where the button row sits at y 670 (700 minus the 30-pixel
    // buttons).
    std::unique_ptr<SetlistComponent> makeList()
    {
        auto list = std::make_unique<SetlistComponent> (*store);
        list->setSize (600, 700);
        return list;
    }

    juce::File tempFile (const juce::String& name) { return testsupport::getTemporaryHome().getChildFile (name); }

    // Declared inline so the static member needs no separate definition outside the struct.
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    std::unique_ptr<OffsetStore> store;
};

// Rows are sorted by ascending offset, not by the order the entries were set. Worked split for
// "Late": 3725.5 s is 3600 + 2 × 60 + 5.5, so it shows "1", "2", "5.5". For "Middle", 59.99 stays
// entirely in the seconds column.
TEST_F (SetlistGuiTest, RowsInOffsetOrderSplitIntoHoursMinutesSeconds)
{
    store->setOffset ("Late", 3725.5f);
    store->setOffset ("Opener", 0.0f);
    store->setOffset ("Middle", 59.99f);
    auto list = makeList();
    EXPECT_EQ (shownRows (*list), (std::vector<std::vector<juce::String>> { { "Opener", "0", "0", "0" },
                                                                            { "Middle", "0", "0", "59.99" },
                                                                            { "Late", "1", "2", "5.5" } }));

    // The header has four visible columns. Column 1 is "Track", 220 wide, and column 4 is "Sec".
    auto& header = list->getTable().getHeader();
    EXPECT_EQ (header.getNumColumns (true), 4);
    EXPECT_EQ (header.getColumnName (1), "Track");
    EXPECT_EQ (header.getColumnWidth (1), 220);
    EXPECT_EQ (header.getColumnName (4), "Sec");
}

// splitOffset is static, so no component is built for these cases. Hours are never capped or
// wrapped: 256 × 3600 + 61 gives "256", "1", "1". A negative offset splits its magnitude and puts
// the minus on the hours text, so -1 s gives "-0", "0", "1".
TEST_F (SetlistGuiTest, OffsetsSplitIntoPartsThatAddUpToTheStoredOffset)
{
    struct Case
    {
        float seconds;
        std::vector<juce::String> hms;
    };
    // Nothing wraps and no fraction is dropped; a negative offset (only from an imported file) carries
    // its sign on the hours.
    for (const auto& c : { Case { 3725.5f, { "1", "2", "5.5" } }, Case { 255.0f * 3600 + 59 * 60 + 59, { "255", "59", "59" } },
                           Case { 256.0f * 3600 + 61, { "256", "1", "1" } }, Case { 0.25f, { "0", "0", "0.25" } },
                           Case { 3600.1f, { "1", "0", "0.1" } }, Case { 3659.999f, { "1", "0", "59.999" } },
                           Case { -1.0f, { "-0", "0", "1" } }, Case { -3725.5f, { "-1", "2", "5.5" } } })
    {
        SCOPED_TRACE (c.seconds);
        const auto hms = SetlistComponent::splitOffset (c.seconds);
        // The result of splitOffset is turned into a vector so it can be compared with the
        // expected strings element by element.
        EXPECT_EQ (std::vector<juce::String> (hms.begin(), hms.end()), c.hms);
    }
}

// Each case types one string into one cell of row 0 of a new list, then checks the stored offset
// and the three time texts. Worked from a start of 125 s: typing 59 minutes stores 59 × 60 + 5 =
// 3545. Typing 23 hours stores 23 × 3600 + 125. Typing 7.9 seconds stores 120 + 7.9 = 127.9. " 0 "
// with spaces is taken as 0 s, giving 120. The other refused strings leave 125 stored.
TEST_F (SetlistGuiTest, TimeCellsTakeValuesInTheirRangesOnlyAndShowWhatIsStored)
{
    struct Case
    {
        float start;
        int column;
        const char* typed;
        float stored;
        std::vector<juce::String> shown;
    };
    // Hours 0 to 23, minutes 0 to 59, seconds 0 to below 60 with a fraction; anything else is
    // refused and the cell shows the stored value again.
    const float start = 125.0f; // 0 h 2 min 5 s
    for (const auto& c : { Case { start, 3, "75", start, { "0", "2", "5" } }, Case { start, 3, "59", 3545.0f, { "0", "59", "5" } },
                           Case { start, 3, "1.5", start, { "0", "2", "5" } }, Case { start, 3, "1:30", start, { "0", "2", "5" } },
                           Case { start, 2, "23", 23 * 3600 + 125.0f, { "23", "2", "5" } },
                           Case { start, 2, "24", start, { "0", "2", "5" } }, Case { start, 2, "300", start, { "0", "2", "5" } },
                           Case { start, 2, "-1", start, { "0", "2", "5" } }, Case { start, 2, "-2", start, { "0", "2", "5" } },
                           Case { start, 2, "", start, { "0", "2", "5" } }, Case { start, 4, "abc", start, { "0", "2", "5" } },
                           Case { start, 4, "7.9", 127.9f, { "0", "2", "7.9" } }, Case { start, 4, "3.5", 123.5f, { "0", "2", "3.5" } },
                           Case { start, 4, "59.75", 179.75f, { "0", "2", "59.75" } }, Case { start, 4, "60", start, { "0", "2", "5" } },
                           Case { start, 4, " 0 ", 120.0f, { "0", "2", "0" } },
                           // The other parts come from the store: a stored fraction stays, a sign too.
                           Case { 125.5f, 3, "3", 185.5f, { "0", "3", "5.5" } }, Case { -125.0f, 4, "7", -127.0f, { "-0", "2", "7" } } })
    {
        SCOPED_TRACE (juce::String (c.column) + " " + c.typed);
        // The store outlives the loop, so setting "Song" again overwrites the previous case's
        // result. That way every case starts from its own c.start.
        store->setOffset ("Song", c.start);
        auto list = makeList();
        // Worked from the two cases that set other starts: minutes 3 on 125.5 keeps the 5.5 s and
        // gives 185.5. Seconds 7 on -125 keeps the sign and gives -(2 × 60 + 7) = -127.
        auto& cell = testsupport::typeIntoCell (list->getTable(), 0, c.column, c.typed);
        EXPECT_FLOAT_EQ (store->getOffset ("Song"), c.stored);
        const auto row = shownRows (*list).at (0);
        EXPECT_EQ (std::vector<juce::String> (row.begin() + 1, row.end()), c.shown);
        // After a refusal, the editor cell must not keep the refused text. It must show exactly
        // what getRowText reports from the store.
        EXPECT_EQ (cell.getText(), list->getRowText (0, c.column)); // on screen: what is stored
    }
}

TEST_F (SetlistGuiTest, AddRenameAndDelete)
{
    store->setOffset ("Kept", 30.0f);
    store->setOffset ("Other", 99.0f);
    auto list = makeList();

    // Each added row is an entry at once, so no refresh can drop it: "New String", then numbered.
    list->addNewEntry();
    list->addNewEntry();
    EXPECT_EQ (list->getNumRows(), 4);
    EXPECT_EQ (store->getSortedEntries().size(), 4u);
    EXPECT_TRUE (store->hasOffset ("New String"));
    EXPECT_TRUE (store->hasOffset ("New String 2"));

    auto rowOf = [&] (const juce::String& track)
    {
        for (int row = 0; row < list->getNumRows(); ++row)
            if (list->getRowText (row, 1) == track)
                return row;
        return -1;
    };
    // rowOf is looked up again before every edit because each accepted edit re-sorts the rows.
    // Seconds 10 and then minutes 1 give 1 × 60 + 10 = 70.
    testsupport::typeIntoCell (list->getTable(), rowOf ("New String"), 4, "10");
    testsupport::typeIntoCell (list->getTable(), rowOf ("New String"), 3, "1");
    EXPECT_FLOAT_EQ (store->getOffset ("New String"), 70.0f);

    // Renaming in column 1 moves the offset to the new title and removes the old one, so no entry
    // is duplicated.
    testsupport::typeIntoCell (list->getTable(), rowOf ("New String"), 1, "Renamed");
    EXPECT_FLOAT_EQ (store->getOffset ("Renamed"), 70.0f);
    EXPECT_FALSE (store->hasOffset ("New String"));
    // The order follows the offsets: 0, 30, 70 and 99. "Other" at 99 shows as 1 min 39 s.
    EXPECT_EQ (shownRows (*list), (std::vector<std::vector<juce::String>> { { "New String 2", "0", "0", "0" },
                                                                            { "Kept", "0", "0", "30" },
                                                                            { "Renamed", "0", "1", "10" },
                                                                            { "Other", "0", "1", "39" } }));

    // Without a selection, deleteRow removes nothing.
    list->deleteRow(); // nothing selected
    EXPECT_EQ (store->getSortedEntries().size(), 4u);
    list->getTable().selectRow (0);
    // Row 0 holds "New String 2", the lowest offset, so deleting it leaves "Kept" on top.
    list->deleteRow();
    EXPECT_EQ (store->getSortedEntries().size(), 3u);
    EXPECT_EQ (list->getRowText (0, 1), "Kept");
}

TEST_F (SetlistGuiTest, ARenameOntoATitleTheSetlistHoldsIsRefusedAndSaysWhy)
{
    store->setOffset ("First Track", 90.5f);
    store->setOffset ("Second Track", 200.0f);
    auto list = makeList();
    list->addNewEntry();
    list->addNewEntry();
    auto rowOf = [&] (const juce::String& track)
    {
        for (int row = 0; row < list->getNumRows(); ++row)
            if (list->getRowText (row, 1) == track)
                return row;
        return -1;
    };

    struct Case
    {
        juce::String from, to;
    };
    // A fresh entry, and one with an offset of its own, onto each other track.
    for (const auto& c : { Case { "New String 2", "First Track" }, Case { "New String", "Second Track" },
                           Case { "Second Track", "First Track" }, Case { "First Track", "New String" } })
    {
        // A snapshot of every entry taken before the rename. After the refusal, each offset must
        // be unchanged, not only the two titles involved.
        const auto before = store->getSortedEntries();
        // The capture collects the refusal message printed to stdout during the edit.
        testsupport::StdoutCapture capture;
        auto& cell = testsupport::typeIntoCell (list->getTable(), rowOf (c.from), 1, c.to);
        const auto printed = capture.getText();

        EXPECT_EQ (store->getSortedEntries().size(), before.size()) << c.from << " -> " << c.to;
        for (const auto& entry : before)
            EXPECT_EQ (store->getOffset (entry.track), entry.offset) << c.from << " -> " << c.to << ": " << entry.track;
        // The refused cell falls back to the old title.
        EXPECT_EQ (cell.getText(), c.from);
        // One message reaches three places: stdout with "Error: " in front and a newline,
        // getRefusal, and the cell's tooltip. For "Second Track" onto "First Track" it reads: the
        // setlist holds "First Track" already: "Second Track" keeps its name.
        const auto why = "the setlist holds \"" + c.to + "\" already: \"" + c.from + "\" keeps its name";
        EXPECT_EQ (printed, ("Error: " + why + "\n").toStdString());
        EXPECT_EQ (list->getRefusal(), why);
        EXPECT_EQ (cell.getTooltip(), why);
    }

    // The file keeps every offset.
    store->saveToDefaultFile();
    const auto saved = OffsetStore::getDefaultFile().loadFileAsString();
    EXPECT_TRUE (saved.contains ("First Track,90.5\n")) << saved;
    EXPECT_TRUE (saved.contains ("Second Track,200\n")) << saved;

    // An accepted edit clears the tooltip.
    auto& renamed = testsupport::typeIntoCell (list->getTable(), rowOf ("New String"), 1, "Third Track");
    // A later accepted rename empties both the refusal text and the tooltip.
    EXPECT_EQ (list->getRefusal(), "");
    EXPECT_EQ (renamed.getTooltip(), "");
    EXPECT_TRUE (store->hasOffset ("Third Track"));
}

TEST_F (SetlistGuiTest, TheSelectedTrackStaysSelectedWhenARefreshMovesIt)
{
    store->setOffset ("First", 0.0f);
    store->setOffset ("Second", 10.0f);
    auto list = makeList();
    std::vector<juce::String> named;
    list->onTrackSelected = [&] (const juce::String& track) { named.push_back (track); };
    list->getTable().selectRow (0); // First

    // First's offset is edited in its row: it moves below Second and stays selected, silently.
    testsupport::typeIntoCell (list->getTable(), 0, 3, "1");
    EXPECT_EQ (list->getRowText (1, 1), "First");
    EXPECT_EQ (list->getTable().getSelectedRow (0), 1);
    EXPECT_EQ (named, std::vector<juce::String> { "First" });
    list->deleteRow();
    EXPECT_FALSE (store->hasOffset ("First"));
    EXPECT_TRUE (store->hasOffset ("Second"));
}

TEST_F (SetlistGuiTest, SelectingARowNamesItsTrackAndTheBackgroundNamesNone)
{
    store->setOffset ("First", 0.0f);
    store->setOffset ("Second", 10.0f);
    auto list = makeList();
    std::vector<juce::String> named;
    list->onTrackSelected = [&] (const juce::String& track) { named.push_back (track); };

    list->getTable().selectRow (1);
    // A mouse event built by hand at the list's origin, so backgroundClicked can be called
    // directly without a real click.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  list.get(), list.get(), juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    list->backgroundClicked (click);
    // Selecting row 1 reports "Second". The background click then clears the selection and reports
    // an empty title.
    EXPECT_EQ (named, (std::vector<juce::String> { "Second", "" }));
    EXPECT_EQ (list->getTable().getNumSelectedRows(), 0);
}

TEST_F (SetlistGuiTest, ExportThenImportRoundTripAndCancelledChoosers)
{
    // A title holding a comma and quotes checks that export quotes it and import reads it back
    // whole.
    store->setOffset ("Song, with \"quotes\"", 3725.0f);
    store->setOffset ("Plain", 12.0f);
    auto list = makeList();
    // The fake chooser starts with no answer. exportOffsets then writes no .csv file into the
    // temporary home, which the next check confirms.
    auto& chooser = FakeCsvChooser::installIn (*list);

    list->exportOffsets(); // cancelled: nothing written
    EXPECT_TRUE (testsupport::getTemporaryHome().findChildFiles (juce::File::findFiles, false, "*.csv").isEmpty());

    chooser.answer = tempFile ("setlist.csv");
    list->exportOffsets();
    ASSERT_TRUE (chooser.answer.existsAsFile());

    OffsetStore other;
    // An existing entry wins over the same title in the imported file: "Plain" stays at 1, not 12.
    other.setOffset ("Plain", 1.0f); // held: the file's offset is not taken
    SetlistComponent otherList (other);
    auto& otherChooser = FakeCsvChooser::installIn (otherList);
    otherList.importOffsets(); // cancelled: nothing read, the table reloads from the store
    EXPECT_EQ (otherList.getNumRows(), 1);

    otherChooser.answer = chooser.answer;
    otherList.importOffsets();
    EXPECT_FLOAT_EQ (other.getOffset ("Song, with \"quotes\""), 3725.0f);
    EXPECT_FLOAT_EQ (other.getOffset ("Plain"), 1.0f);
    EXPECT_EQ (otherList.getNumRows(), 2);
    // Only otherChooser's launches are checked. Both imports opened the chooser in open mode,
    // including the cancelled one.
    EXPECT_EQ (otherChooser.launches, (std::vector<CsvFileChooser::Mode> { CsvFileChooser::Mode::open, CsvFileChooser::Mode::open }));
}

TEST_F (SetlistGuiTest, AFailedExportKeepsTheOldFileAndABadImportChangesNothing)
{
    store->setOffset ("Song", 3725.0f);
    auto list = makeList();
    auto& chooser = FakeCsvChooser::installIn (*list);
    chooser.answer = tempFile ("setlist.csv");
    chooser.answer.replaceWithText ("Old,1\n", false, false, "\n");

    {
        // The size limit only lasts for this block. The export needs more than 4 bytes, so it
        // fails, and the old file's text must be left intact.
        testsupport::ScopedFileSizeLimit limit (4);
        list->exportOffsets();
    }
    EXPECT_EQ (chooser.answer.loadFileAsString(), "Old,1\n"); // never deleted or cut first

    // A full disk would cut a captured line short too: the lines are read from a write that fails.
    testsupport::StdoutCapture capture;
    const auto setlistFile = chooser.answer;
    // A path inside a folder that doesn't exist makes both exports fail.
    chooser.answer = tempFile ("no such folder").getChildFile ("setlist.csv");
    list->exportOffsets();
    list->exportOffsets(); // once per file until a save of it succeeds
    chooser.answer = setlistFile;
    // "Broken" has no comma. The whole import is refused, so even the valid "New,1" line is not
    // added.
    chooser.answer.replaceWithText ("New,1\nBroken\n", false, false, "\n");
    list->importOffsets();
    // Flushes stdout so any buffered error text reaches the capture before it is read.
    std::fflush (stdout);
    EXPECT_EQ (store->getSortedEntries().size(), 1u);
    EXPECT_FALSE (list->getRowText (1, 1).isNotEmpty());
    const auto text = capture.getText();
    EXPECT_NE (text.find ("Error: the setlist could not be exported to"), std::string::npos) << text;
    EXPECT_NE (text.find ("Error: nothing imported from"), std::string::npos) << text;
    // Two lines in total: one export error for two failures to the same path, and one import
    // error.
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 2) << text;
}

TEST_F (SetlistGuiTest, ButtonsExportBeforeImport)
{
    auto list = makeList();
    std::vector<juce::String> order;
    std::vector<juce::Rectangle<int>> bounds;
    for (auto* child : list->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            bounds.push_back (button->getBounds()), order.push_back (button->getButtonText());
    EXPECT_EQ (order, (std::vector<juce::String> { "Add", "Delete", "Export", "Import" }));
    // Worked layout for a width of 600: three buttons 147 wide with 10-pixel gaps start at 0, 157
    // and 314. The last button gets what remains: 600 - 471 = 129. All four sit at y 670, 30 high.
    EXPECT_EQ (bounds, (std::vector<juce::Rectangle<int>> {
                           { 0, 670, 147, 30 }, { 157, 670, 147, 30 }, { 314, 670, 147, 30 }, { 471, 670, 129, 30 } }));
}

//==============================================================================
struct CueWindowGuiTest : SetlistGuiTest
{
};

TEST_F (CueWindowGuiTest, LayoutAtTheHeightsThatMatter)
{
    struct Case
    {
        int height;
        juce::Range<int> timecode, nextCue;
    };
    // At each height the timecode label is 100 high and the next-cue label starts where it ends.
    // At 100 and 159 the timecode label's top goes above 0 (-30 and -1). The next-cue label is 30,
    // 80 and 60 high for heights 100, 400 and 159.
    for (const auto& c : { Case { 100, { -30, 70 }, { 70, 100 } }, Case { 400, { 120, 220 }, { 220, 300 } },
                           Case { 159, { -1, 99 }, { 99, 159 } } })
    {
        CueWindowComponent content;
        content.setSize (600, c.height);
        const auto t = content.getTimecodeLabel().getBounds();
        const auto n = content.getNextCueLabel().getBounds();
        EXPECT_EQ (juce::Range<int> (t.getY(), t.getBottom()), c.timecode) << c.height;
        EXPECT_EQ (juce::Range<int> (n.getY(), n.getBottom()), c.nextCue) << c.height;
        EXPECT_EQ (t.getWidth(), 600);
    }
}

TEST_F (CueWindowGuiTest, TextsAsWrittenAndAFlashOfTenPaints)
{
    CueWindowComponent content;
    EXPECT_EQ (content.getTimecodeLabel().getText(), "00:00:00:00");
    EXPECT_EQ (content.getNextCueLabel().getText(), "Cue Name");

    // setCue shows the next-cue text exactly as passed, including a zero or negative number and an
    // empty name.
    for (const auto* next : { "Next Cue 91 : Drop", "Next Cue 0 : ", "Next Cue -3 : Late" })
    {
        content.setCue ("01:02:03:04", next);
        EXPECT_EQ (content.getNextCueLabel().getText(), next);
    }
    // flashColour is white with an alpha of level × 255.
    EXPECT_EQ (CueWindowComponent::flashColour (0.5f).getARGB(), 0x80ffffffu); // 127.5 goes to 128
    EXPECT_EQ (CueWindowComponent::flashColour (1.0f).getARGB(), 0xffffffffu);

    content.setSize (600, 400);
    juce::Image image (juce::Image::ARGB, 600, 400, true);
    auto paintOnce = [&]
    {
        juce::Graphics g (image);
        content.paint (g);
        return content.getNextCueLabel().findColour (juce::Label::textColourId).getAlpha();
    };

    // After flash, each paint lowers the next-cue text's alpha: 255, then 230, 204 and so on down
    // to 25. On the eleventh paint it is back to 255 and the colour is red.
    content.flash();
    std::vector<int> alphas;
    alphas.push_back (paintOnce());
    content.flash(); // under way: neither restarted nor lengthened
    for (int i = 0; i < 10; ++i)
        alphas.push_back (paintOnce());
    EXPECT_EQ (alphas, (std::vector<int> { 255, 230, 204, 178, 153, 127, 102, 76, 51, 25, 255 }));
    EXPECT_EQ (content.getNextCueLabel().findColour (juce::Label::textColourId).getARGB(), 0xffff0000u); // red again
}

//==============================================================================
struct MainWindowsGuiTest : SetlistGuiTest
{
    static constexpr int deckPort = 3650;

    // Searches direct children only and returns nullptr when no TextButton has that text.
    static juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }

    // Returns the first top-level window of the requested type, or nullptr when none is open.
    template <typename WindowType>
    static WindowType* findWindow()
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<WindowType*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return window;
        return nullptr;
    }

    // Clicks the named button, then pumps messages for up to five seconds until a window of the
    // type appears. It returns that window by reference.
    template <typename WindowType>
    WindowType& open (MainComponent& content, const char* buttonText)
    {
        findButton (content, buttonText)->triggerClick();
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([] { return findWindow<WindowType>() != nullptr; }, std::chrono::seconds (5)));
        return *findWindow<WindowType>();
    }

    // The sender is bound to the given address on any free port, so the datagram arrives from that
    // address. The helper waits until MainComponent lists it as a known source, so later steps see
    // the message handled.
    void sendFrom (MainComponent& content, const juce::String& address, const decksim::Datagram& datagram)
    {
        juce::DatagramSocket sender;
        ASSERT_TRUE (sender.bindToPort (0, address));
        ASSERT_EQ (sender.write ("127.0.0.1", deckPort, datagram.data(), (int) datagram.size()), (int) datagram.size());
        ASSERT_TRUE (testsupport::waitUntil ([&] { return content.getKnownSources().count (address) > 0; }));
    }
};

TEST_F (MainWindowsGuiTest, ASetlistSelectionFiltersTheOpenCueList)
{
    {
        // These stores are destroyed before MainComponent is built. The later row count of 2 and
        // the filtered cue "A" expect the windows to show what they held.
        CueStore cues;
        cues.addCue ("A", 1.0f, "First", {});
        cues.addCue ("B", 2.0f, "Second", {});
        OffsetStore offsets;
        offsets.setOffset ("First", 0.0f);
        offsets.setOffset ("Second", 10.0f);
    }
    MainComponent content ({});
    auto& setlist = open<SetlistWindow> (content, "Setlist");
    EXPECT_EQ (setlist.getName(), "Setlist");
    EXPECT_EQ (setlist.getSetlist().getNumRows(), 2);
    // Selecting a track while no cue list is open must do nothing to any cue list.
    setlist.getSetlist().getTable().selectRow (1); // no cue list open: nothing to filter

    auto& cuelist = open<CuelistWindow> (content, "Cuelist");
    // Selecting "First" leaves only cue "A", the one tagged "First", in the cue list.
    setlist.getSetlist().getTable().selectRow (0);
    EXPECT_EQ (cuelist.getCueList().getNumRows(), 1);
    EXPECT_EQ (cuelist.getCueList().getRowText (0, 1), "A");

    setlist.closeButtonPressed();
    EXPECT_EQ (findWindow<SetlistWindow>(), nullptr);
}

TEST_F (MainWindowsGuiTest, TheCueWindowShowsWhatTheRefreshWritesAndFlashesOneStepAway)
{
    DeckAssignments assignments;
    assignments.assign (1, "127.0.0.2");
    ASSERT_TRUE (assignments.save (DeckAssignments::getDefaultFile()));
    {
        CueStore cues;
        cues.addCue ("Drop", 100.0f, "Song", {});
    }
    MainComponent content ({});
    auto& window = open<CueWindow> (content, "Cue Window");
    EXPECT_EQ (window.getName(), "Cue Window");
    auto& cue = window.getContent();

    // timerCallback is called directly to run one refresh without waiting for the timer. With no
    // deck data the cue window shows a zero timecode and "Next Cue 0 : " with no name.
    content.timerCallback();
    EXPECT_EQ (cue.getTimecodeLabel().getText(), "00:00:00:00");
    EXPECT_EQ (cue.getNextCueLabel().getText(), "Next Cue 0 : "); // no next cue

    decksim::Track track;
    track.title = "Song";
    sendFrom (content, "127.0.0.2", decksim::trackInfoMessage (track));
    content.setTimecodeDeck (1);
    decksim::Deck deck;
    deck.deck = 1;
    // The cue "Drop" sits at 100 s, so position 10 is 90 s before it. The label must read 91, with
    // no flash.
    deck.position = 10.0; // 90 s before the cue
    sendFrom (content, "127.0.0.2", decksim::deckStateMessage (deck));
    const auto labels = content.getRefreshedLabels();
    ASSERT_TRUE (testsupport::waitUntil ([&] {
        content.timerCallback();
        return cue.getNextCueLabel().getText() == "Next Cue 91 : Drop";
    }));
    EXPECT_EQ (cue.getTimecodeLabel().getText(), labels.timecode.getText());
    EXPECT_EQ (cue.getFlashLevel(), 0.0f);

    // 0.5 s before the cue the label reads 1 and the flash level is full.
    deck.position = 99.5;
    sendFrom (content, "127.0.0.2", decksim::deckStateMessage (deck));
    ASSERT_TRUE (testsupport::waitUntil ([&] {
        content.timerCallback();
        return cue.getNextCueLabel().getText() == "Next Cue 1 : Drop";
    }));
    EXPECT_EQ (cue.getFlashLevel(), 1.0f);

    window.closeButtonPressed();
    EXPECT_EQ (findWindow<CueWindow>(), nullptr);
    // After the window is closed, a refresh still runs with no cue window to write to.
    content.timerCallback(); // nothing left to write to
}
} // namespace
