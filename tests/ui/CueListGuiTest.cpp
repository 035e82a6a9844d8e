/*
 * Exercises CueListComponent over a CueStore: the rows it shows, its columns, edits to label,
 * track and position, Add and Delete, selection across a refresh, and CSV import and export
 * through a fake chooser. Refusals and errors are checked in the one line each prints to stdout.
 * CuelistWindow tests check that every edit in the script editor is stored straight away, that
 * undo stays within the cue shown, and that a busy script engine does not hold up typing. The last
 * test goes through MainComponent's Cuelist button. Fixtures build on each other: a temporary
 * home, then a store of three cues, then helpers for windows.
 */
#include "app/MainComponent.h"
#include "cues/ScriptEngine.h"
#include "support/FakeCsvChooser.h"
#include "support/StdoutCapture.h"
#include "support/TableCells.h"
#include "support/TestSupport.h"
#include "ui/CuelistWindow.h"

#include <gtest/gtest.h>

namespace
{
using FakeChooser = testsupport::FakeCsvChooser;

struct CueListGuiTest : ::testing::Test
{
    // A clean temporary home per test, so file counts and exports do not see files left by earlier
    // tests.
    void SetUp() override { testsupport::clearTemporaryHome(); }

    // Must exist before any component is created in a test body.
    juce::ScopedJuceInitialiser_GUI gui;

    // Reads columns 1 to 4 (label, track, position, exec) by column id. A deck view without track
    // or exec columns still yields four strings per row, as the Add test shows.
    static std::vector<std::vector<juce::String>> shownRows (CueListComponent& list)
    {
        std::vector<std::vector<juce::String>> result;
        for (int row = 0; row < list.getNumRows(); ++row)
            result.push_back ({ list.getRowText (row, 1), list.getRowText (row, 2), list.getRowText (row, 3),
                                list.getRowText (row, 4) });
        return result;
    }

    // One "label/track" string per cue in store order; a cue without a track gives e.g. "Loose/".
    static std::vector<juce::String> storedLabels (const CueStore& store)
    {
        std::vector<juce::String> labels;
        for (const auto& cue : store.getAllCues())
            labels.push_back (cue.label + "/" + cue.track);
        return labels;
    }

    // Returns the cell label that was edited, so a test can read its text and tooltip after an
    // accepted or refused edit.
    static TableCellLabel& typeInto (CueListComponent& list, int row, int columnId, const juce::String& text)
    {
        return testsupport::typeIntoCell (list.getTable(), row, columnId, text);
    }

    // Replaces the list's chooser with one that answers with a set file and records each mode it
    // was launched in; until set, the answer is an empty File, i.e. a cancel.
    static FakeChooser& useFakeChooser (CueListComponent& list) { return FakeChooser::installIn (list); }

    juce::File tempFile (const juce::String& name) { return testsupport::getTemporaryHome().getChildFile (name); }
};

/** A store of three cues on two tracks, listed as the store sorts them. */
struct StoreOfThree : CueListGuiTest
{
    // Added out of order on purpose: the store lists cues by position, so Intro (10), Verse
    // (20.5), Drop (30). Per track, Song A holds Intro at index 0 and Drop at 1, and Song B holds
    // Verse at 0.
    void SetUp() override
    {
        CueListGuiTest::SetUp();
        store = std::make_unique<CueStore>();
        store->addCue ("Drop", 30.0f, "Song A", "sendOSC(\"/drop\")");
        store->addCue ("Intro", 10.0f, "Song A", "");
        store->addCue ("Verse", 20.5f, "Song B", "sendMidiNote(1, 60, 100)");
    }

    std::unique_ptr<CueStore> store;
};

TEST_F (StoreOfThree, RowsFollowTheStoreOrderWithTheirFourStrings)
{
    // true and true show the track and exec columns.
    CueListComponent list (*store, true, true);
    list.setSize (800, 600);

    // Positions are shown as juce::String of the float: 10 becomes "10" and 20.5 becomes "20.5".
    EXPECT_EQ (shownRows (list), (std::vector<std::vector<juce::String>> {
                                     { "Intro", "Song A", "10", "" },
                                     { "Verse", "Song B", "20.5", "sendMidiNote(1, 60, 100)" },
                                     { "Drop", "Song A", "30", "sendOSC(\"/drop\")" } }));

    list.showCuesForTrack ("Song A");
    EXPECT_EQ (list.getNumRows(), 2);
    list.showCuesForTrack ("No Such Song");
    EXPECT_EQ (list.getNumRows(), 0);
    // An empty {} clears the filter and lists all three, whereas the deck test below passes "" and
    // sees only the cue without a track, so these two arguments do not mean the same.
    list.showCuesForTrack ({});
    EXPECT_EQ (list.getNumRows(), 3);
    EXPECT_EQ (list.getRowText (7, 1), ""); // outside the rows
}

TEST_F (StoreOfThree, ColumnsOfTheWindowAndOfADeckView)
{
    struct Case
    {
        bool track, exec;
        std::vector<juce::String> titles;
    };
    for (const auto& c : { Case { true, true, { "Label", "Track", "Position", "Exec" } },
                           Case { false, false, { "Label", "Position" } } })
    {
        CueListComponent list (*store, c.track, c.exec);
        auto& header = list.getTable().getHeader();
        std::vector<juce::String> titles;
        for (int i = 0; i < header.getNumColumns (true); ++i)
            titles.push_back (header.getColumnName (header.getColumnIdOfIndex (i, true)));
        EXPECT_EQ (titles, c.titles);
        // Both layouts keep column id 1 at 200 and id 3 at 100 wide.
        EXPECT_EQ (header.getColumnWidth (1), 200);
        EXPECT_EQ (header.getColumnWidth (3), 100);
    }
}

TEST_F (CueListGuiTest, ButtonStripAt800)
{
    CueStore store;
    CueListComponent list (store, true, true);
    list.setSize (800, 600);

    std::vector<juce::Rectangle<int>> bounds;
    for (const auto* text : { "Add", "Delete", "Import", "Export" })
        for (auto* child : list.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                bounds.push_back (button->getBounds());

    // The four buttons take a 30-high strip at the bottom: three are 197 wide with 10 between
    // them, so the fourth starts at 621 and gets the remaining 179 of 800.
    EXPECT_EQ (bounds, (std::vector<juce::Rectangle<int>> {
                           { 0, 570, 197, 30 }, { 207, 570, 197, 30 }, { 414, 570, 197, 30 }, { 621, 570, 179, 30 } }));
    EXPECT_EQ (list.getTable().getBounds(), juce::Rectangle<int> (0, 0, 800, 570));
}

TEST_F (CueListGuiTest, AddNumbersNewCuesByTheRowsShownAndPutsThemOnTheListsTrack)
{
    CueStore store;
    // A deck view with no filter set yet.
    CueListComponent list (store, false, false);
    list.setSize (400, 300);
    int changes = 0;
    list.onCuesChanged = [&] { ++changes; };

    list.addNewCue();
    list.addNewCue();
    // New labels count the rows shown, the track comes from the list (none here), the position is
    // 0, and each Add fires onCuesChanged once.
    EXPECT_EQ (shownRows (list), (std::vector<std::vector<juce::String>> { { "New Cue 0", "", "0", "" },
                                                                           { "New Cue 1", "", "0", "" } }));
    EXPECT_EQ (storedLabels (store), (std::vector<juce::String> { "New Cue 0/", "New Cue 1/" }));
    EXPECT_EQ (changes, 2);

    // A deck view shows one track's cues: the cue it adds is that track's, so it stays in view.
    list.showCuesForTrack ("Song");
    // No Song rows were shown, so the count restarts at "New Cue 0" on Song, next to the earlier
    // trackless "New Cue 0": the store now has three cues.
    list.addNewCue();
    EXPECT_EQ (shownRows (list), (std::vector<std::vector<juce::String>> { { "New Cue 0", "Song", "0", "" } }));
    EXPECT_EQ (store.getAllCues().size(), 3u);

    // A number the track already holds (after a rename) is skipped.
    ASSERT_TRUE (store.renameCue ("New Cue 0", "New Cue 1", "Song"));
    // The rename went to the store directly, so the list must refresh to see it.
    list.refresh();
    // One row is shown, so number 1 would come next, but Song holds it already; the cue is still
    // added, giving Song two cues.
    list.addNewCue();
    EXPECT_EQ (storedLabels (store).size(), 4u);
    EXPECT_TRUE (store.getCuesForTrack ("Song").has_value());
    EXPECT_EQ (store.getCuesForTrack ("Song")->size(), 2u);
}

TEST_F (StoreOfThree, RenameAcceptedAndRefused)
{
    CueListComponent list (*store, true, true);
    list.setSize (800, 600);
    int changes = 0;
    list.onCuesChanged = [&] { ++changes; };

    typeInto (list, 0, 1, "Opening");
    EXPECT_EQ (list.getRowText (0, 1), "Opening");
    EXPECT_EQ (storedLabels (*store), (std::vector<juce::String> { "Opening/Song A", "Verse/Song B", "Drop/Song A" }));

    // "Drop" is taken on Song A: the cell shows the old label again and no cue changes; one line and
    // the cell's tooltip say why, until the next edit.
    testsupport::StdoutCapture capture;
    // The spaces are trimmed before the check, as the refusal message names "Drop".
    auto& cell = typeInto (list, 0, 1, " Drop ");
    const auto why = juce::String ("the track \"Song A\" has a cue labelled \"Drop\" already: the cue \"Opening\" keeps its label");
    EXPECT_EQ (capture.getText(), ("Error: " + why + "\n").toStdString());
    EXPECT_EQ (cell.getTooltip(), why);
    EXPECT_EQ (list.getRefusal(), why);
    EXPECT_EQ (cell.getText(), "Opening");
    EXPECT_EQ (list.getRowText (0, 1), "Opening");
    EXPECT_EQ (storedLabels (*store), (std::vector<juce::String> { "Opening/Song A", "Verse/Song B", "Drop/Song A" }));
    // Both the accepted rename and the refused one fired onCuesChanged.
    EXPECT_EQ (changes, 2); // accepted or not

    // The row's script buttons still reach the cue's script under its new label.
    juce::String editedLabel, editedScript, editedTrack, ranScript;
    list.onEditScript = [&] (auto label, auto script, auto track) { editedLabel = label, editedScript = script, editedTrack = track; };
    list.onRunScript = [&] (auto script) { ranScript = script; };
    // updateContent makes the cell components exist. getCellComponent takes the column id, then
    // the row: column 4, row 2 is Drop's exec cell, whose children 0 and 1 are its edit and run
    // buttons.
    list.getTable().updateContent();
    auto* buttons = list.getTable().getCellComponent (4, 2);
    ASSERT_NE (buttons, nullptr);
    dynamic_cast<juce::Button*> (buttons->getChildComponent (0))->triggerClick();
    dynamic_cast<juce::Button*> (buttons->getChildComponent (1))->triggerClick();
    // The callbacks are checked only after posted messages have run.
    testsupport::deliverPostedMessages();
    EXPECT_EQ (editedLabel, "Drop");
    EXPECT_EQ (editedScript, "sendOSC(\"/drop\")");
    EXPECT_EQ (editedTrack, "Song A");
    EXPECT_EQ (ranScript, "sendOSC(\"/drop\")");
}

TEST_F (StoreOfThree, TrackChangeAcceptedAndRefused)
{
    // The same label on another track is allowed; sorted by position, this Intro becomes row 0.
    store->addCue ("Intro", 5.0f, "Song B", "");
    CueListComponent list (*store, true, true);
    list.setSize (800, 600);
    // Rows: Intro/Song B (5), Intro/Song A (10), Verse/Song B (20.5), Drop/Song A (30)

    typeInto (list, 3, 2, "Song C");
    EXPECT_EQ (list.getRowText (3, 2), "Song C");
    EXPECT_TRUE (store->getCuesForTrack ("Song C").has_value());

    // Intro already exists on Song B: refused, the cell and the row keep Song A, no cue changes.
    testsupport::StdoutCapture capture;
    auto& cell = typeInto (list, 1, 2, "Song B");
    const auto why = juce::String ("the track \"Song B\" has a cue labelled \"Intro\" already: the cue stays on \"Song A\"");
    EXPECT_EQ (capture.getText(), ("Error: " + why + "\n").toStdString());
    EXPECT_EQ (cell.getTooltip(), why);
    EXPECT_EQ (cell.getText(), "Song A");
    EXPECT_EQ (list.getRowText (1, 2), "Song A");
    EXPECT_EQ (storedLabels (*store),
               (std::vector<juce::String> { "Intro/Song B", "Intro/Song A", "Verse/Song B", "Drop/Song C" }));
}

TEST_F (StoreOfThree, PositionTakesSecondsOrTheShowFilesTimecodeAndRefusesAnythingElse)
{
    struct Case
    {
        const char* typed;
        float seconds; // 20.5: refused, the cue stays where it was
    };
    // Seconds, or hours:minutes:seconds:frames at 30 fps as the show files write it. A colon form
    // of fewer parts is refused, as the show files' reader skips it: 1:00 is no position.
    for (const auto& c : { Case { "12.5", 12.5f }, Case { " 7 ", 7.0f }, Case { "00:01:30:15", 90.5f },
                           Case { "0:0:2:0", 2.0f }, Case { "1:30", 20.5f }, Case { "1:00", 20.5f },
                           Case { "abc", 20.5f }, Case { "12abc", 20.5f }, Case { "", 20.5f }, Case { "-3", 20.5f },
                           Case { "1e3", 20.5f }, Case { "00:01:60:00", 20.5f }, Case { "00:00:01:30", 20.5f },
                           Case { "1.2.3", 20.5f }, Case { "inf", 20.5f } })
    {
        SCOPED_TRACE (c.typed);
        CueListComponent list (*store, true, true);
        list.setSize (800, 600);
        // Row 1 is Verse while its position is 20.5. Accepted: "00:01:30:15" is 90 s plus 15 / 30
        // = 90.5. Refused: fewer than four parts, 60 seconds, frame 30 (only 0 to 29 at 30 fps),
        // negatives, exponents, "inf" and trailing text.
        auto& cell = typeInto (list, 1, 3, c.typed); // Verse
        const auto cues = store->getCuesForTrack ("Song B");
        ASSERT_TRUE (cues.has_value());
        EXPECT_FLOAT_EQ (cues->front().position, c.seconds);
        EXPECT_EQ (cues->front().exec, "sendMidiNote(1, 60, 100)");

        // What stays on screen is what is stored: the rows in the store's order, each cell its row's.
        EXPECT_EQ (shownRows (list).size(), 3u);
        for (int row = 0; row < list.getNumRows(); ++row)
        {
            // Accepted positions can reorder the rows (7 moves Verse to row 0), so each row is
            // compared with the store's cue at the same index.
            EXPECT_EQ (list.getRowText (row, 3), juce::String (store->getAllCues().at ((size_t) row).position));
            if (auto* shown = dynamic_cast<juce::Label*> (list.getTable().getCellComponent (3, row)))
            {
                EXPECT_EQ (shown->getText(), list.getRowText (row, 3));
            }
        }
        EXPECT_EQ (cell.getText(), list.getRowText (1, 3));
        // Puts Verse back at 20.5, so the next case edits the same row and the refused cases can
        // expect 20.5.
        store->setCuePosition ("Verse", 20.5f, "Song B"); // back to the second row
    }
}

TEST_F (StoreOfThree, DeleteRemovesTheSelectedRowOnly)
{
    CueListComponent list (*store, true, true);
    list.setSize (800, 600);

    // With nothing selected, Delete removes nothing.
    list.deleteRow(); // nothing selected
    EXPECT_EQ (store->getAllCues().size(), 3u);

    list.getTable().selectRow (1);
    list.deleteRow();
    EXPECT_EQ (storedLabels (*store), (std::vector<juce::String> { "Intro/Song A", "Drop/Song A" }));
    EXPECT_EQ (list.getNumRows(), 2);
    EXPECT_EQ (list.getRowText (1, 1), "Drop");
}

TEST_F (StoreOfThree, TheSelectedCueStaysSelectedWhenARefreshMovesItSoDeleteTakesIt)
{
    CueListComponent list (*store, true, true);
    list.setSize (800, 600);
    list.getTable().selectRow (1); // Verse

    // Another window adds a cue before it: the refresh moves Verse down a row, and the selection with it.
    ASSERT_TRUE (store->addCue ("Count-in", 1.0f, "Song B", ""));
    list.refresh();
    EXPECT_EQ (list.getTable().getSelectedRow (0), 2);
    list.deleteRow();
    EXPECT_EQ (storedLabels (*store), (std::vector<juce::String> { "Count-in/Song B", "Intro/Song A", "Drop/Song A" }));

    // Gone from the store: nothing stays selected, and Delete takes nothing.
    list.getTable().selectRow (0);
    // Once the selected cue has left the store, a refresh selects nothing rather than the cue now
    // at row 0.
    store->removeCue ("Count-in", "Song B");
    list.refresh();
    EXPECT_EQ (list.getTable().getNumSelectedRows(), 0);
    list.deleteRow();
    EXPECT_EQ (store->getAllCues().size(), 2u);
}

TEST_F (StoreOfThree, ExportThenImportRoundTrip)
{
    CueListComponent list (*store, true, true);
    auto& chooser = useFakeChooser (list);
    chooser.answer = tempFile ("show.csv");

    list.exportCues();
    ASSERT_TRUE (chooser.answer.existsAsFile());

    CueStore other;
    other.addCue ("Kept", 1.0f, "Song A", "");
    // An imported cue whose label and track the store already holds is not taken: Drop keeps "old
    // script".
    other.addCue ("Drop", 2.0f, "Song A", "old script"); // held: the file's Drop is not taken
    CueListComponent otherList (other, true, true);
    auto& otherChooser = useFakeChooser (otherList);
    otherChooser.answer = chooser.answer;
    otherList.showCuesForTrack ("Song B");

    otherList.importCues();
    EXPECT_EQ (chooser.launches, std::vector<CsvFileChooser::Mode> { CsvFileChooser::Mode::save });
    EXPECT_EQ (otherChooser.launches, std::vector<CsvFileChooser::Mode> { CsvFileChooser::Mode::open });
    // Imported cues join in position order; the Song B filter limits only what is shown, not what
    // is imported.
    EXPECT_EQ (storedLabels (other), (std::vector<juce::String> { "Kept/Song A", "Drop/Song A", "Intro/Song A", "Verse/Song B" }));
    EXPECT_EQ (other.getCuesForTrack ("Song A")->at (1).exec, "old script");
    EXPECT_EQ (other.getCuesForTrack ("Song B")->at (0).exec, "sendMidiNote(1, 60, 100)");
    EXPECT_EQ (otherList.getNumRows(), 1); // the filter still applies
    EXPECT_EQ (otherList.getRowText (0, 1), "Verse");
}

TEST_F (CueListGuiTest, ADecksListShowsItsOwnTrackOnlyAndEveryActionStaysOnIt)
{
    // Two decks' lists on one store: deck A plays First Track, deck B Second Track; both tracks have
    // an Intro. An export of First Track's cues is imported on deck B.
    CueStore store;
    store.addCue ("Intro", 1.0f, "First Track", "");
    store.addCue ("Drop", 2.0f, "First Track", "");
    store.addCue ("Intro", 3.0f, "Second Track", "");
    // Each list's filter is set by showCuesForTrack below; "" selects the cues without a track.
    store.addCue ("Loose", 4.0f, "", ""); // a cue without a track
    CueListComponent deckA (store, false, false), deckB (store, false, false), noTrack (store, false, false);
    for (auto* list : { &deckA, &deckB, &noTrack })
        list->setSize (400, 300);
    deckA.showCuesForTrack ("First Track");
    deckB.showCuesForTrack ("Second Track");
    noTrack.showCuesForTrack ("");

    const auto exported = tempFile ("first.csv");
    // A file whose records name tracks of their own; deck B imports it, but each cue goes to the
    // track its record names, not to deck B's.
    ASSERT_TRUE (CueStore::writeCues (exported, { Cue { "", 1.0f, "First Track", "Intro" },
                                                  Cue { "", 2.0f, "First Track", "Drop" },
                                                  Cue { "", 5.0f, "First Track", "Outro" },
                                                  Cue { "", 6.0f, "Second Track", "Bridge" } }));
    useFakeChooser (deckB).answer = exported;
    testsupport::StdoutCapture capture;
    deckB.importCues();
    const auto printed = capture.getText();

    // Each cue went to the track its record names, none merged; the two held ones are named in one line.
    EXPECT_EQ (storedLabels (store), (std::vector<juce::String> { "Intro/First Track", "Drop/First Track", "Intro/Second Track",
                                                                  "Loose/", "Outro/First Track", "Bridge/Second Track" }));
    // The two records held already are reported together in one line, with their count and the
    // file path.
    EXPECT_EQ (printed, "Error: 2 records of " + exported.getFullPathName().toStdString()
                            + " were not imported (a cue of that label and track is held already and stays as it is): "
                              "\"Intro\" on \"First Track\", \"Drop\" on \"First Track\"\n");

    struct Case
    {
        CueListComponent* list;
        std::vector<std::vector<juce::String>> rows;
    };
    const auto row = [] (const char* label, const char* track, const char* position)
    { return std::vector<juce::String> { label, track, position, "" }; };
    for (const auto& c : { Case { &deckA, { row ("Intro", "First Track", "1"), row ("Drop", "First Track", "2"),
                                            row ("Outro", "First Track", "5") } },
                           Case { &deckB, { row ("Intro", "Second Track", "3"), row ("Bridge", "Second Track", "6") } },
                           Case { &noTrack, { row ("Loose", "", "4") } } })
    {
        // The import ran on deck B only, so the other lists refresh before they are read.
        c.list->refresh();
        EXPECT_EQ (shownRows (*c.list), c.rows);
    }

    // Delete, a rename and a new position on deck B's Intro reach Second Track's Intro only.
    deckB.getTable().selectRow (0);
    // Row 0 of deck B is Second Track's Intro; First Track's Intro at 1.0 must not move.
    typeInto (deckB, 0, 3, "3.5");
    EXPECT_EQ (store.getCuesForTrack ("Second Track")->at (0).position, 3.5f);
    EXPECT_EQ (store.getCuesForTrack ("First Track")->at (0).position, 1.0f);
    typeInto (deckB, 0, 1, "Opening");
    EXPECT_EQ (storedLabels (store), (std::vector<juce::String> { "Intro/First Track", "Drop/First Track", "Opening/Second Track",
                                                                  "Loose/", "Outro/First Track", "Bridge/Second Track" }));
    // Selected again after the edits before Delete, which removes Opening from Second Track only.
    deckB.getTable().selectRow (0);
    deckB.deleteRow();
    EXPECT_EQ (storedLabels (store), (std::vector<juce::String> { "Intro/First Track", "Drop/First Track", "Loose/",
                                                                  "Outro/First Track", "Bridge/Second Track" }));
    deckA.refresh();
    EXPECT_EQ (deckA.getNumRows(), 3);
}

TEST_F (StoreOfThree, AnExportNamedWithoutAnExtensionGetsCsv)
{
    CueListComponent list (*store, true, true);
    auto& chooser = useFakeChooser (list);
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // Only a name with no extension gets ".csv"; any other extension, even .txt or upper-case
    // .CSV, is kept.
    for (const auto& c : { Case { "show", "show.csv" }, Case { "show.csv", "show.csv" }, Case { "notes.txt", "notes.txt" },
                           Case { "two.parts.CSV", "two.parts.CSV" } })
    {
        // Emptied each time, so exactly one child file proves no second file, such as an
        // extensionless "show", was written.
        testsupport::clearTemporaryHome();
        chooser.answer = tempFile (c.chosen);
        list.exportCues();
        EXPECT_TRUE (tempFile (c.written).existsAsFile()) << c.chosen;
        EXPECT_EQ (testsupport::getTemporaryHome().getNumberOfChildFiles (juce::File::findFiles), 1) << c.chosen;
    }
}

TEST_F (StoreOfThree, CancelledChoosersWriteAndReadNothing)
{
    CueListComponent list (*store, true, true);
    auto& chooser = useFakeChooser (list); // answers with an empty file
    // All files and folders under the temporary home are counted, so even a stray temporary file
    // would show.
    const auto before = testsupport::getTemporaryHome().findChildFiles (juce::File::findFilesAndDirectories, true).size();

    list.exportCues();
    list.showCuesForTrack ("Song B");
    list.importCues();
    EXPECT_EQ (chooser.launches.size(), 2u);
    EXPECT_EQ (testsupport::getTemporaryHome().findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
    // The cancelled import leaves the Song B filter's single row in place.
    EXPECT_EQ (list.getNumRows(), 1);

    // A folder as the answer must import nothing.
    chooser.answer = testsupport::getTemporaryHome(); // a folder is not a file to import
    list.importCues();
    EXPECT_EQ (store->getAllCues().size(), 3u);
}

TEST_F (StoreOfThree, AnImportTheReaderCannotTakeWholeChangesNothingAndSaysSo)
{
    struct Case
    {
        const char* name;
        const char* content;
    };
    // Cases: a record with a missing field, a time with too few colon parts, and an unclosed
    // quote. Each refuses the whole file; a valid first record is not kept.
    for (const auto& c : { Case { "bad record", "A,Song,1\nB,Song\nC,Song,3\n" },
                           Case { "bad time", "A,Song,1\nB,Song,1:2\n" },
                           Case { "open quote", "A,Song,1\nB,Song,2,\"print(1)\n" } })
    {
        SCOPED_TRACE (c.name);
        CueListComponent list (*store, true, true);
        auto& chooser = useFakeChooser (list);
        chooser.answer = tempFile ("bad.csv");
        chooser.answer.replaceWithText (c.content, false, false, "\n");

        testsupport::StdoutCapture capture;
        list.importCues();
        // Flushed so the captured text holds the whole line before it is read.
        std::fflush (stdout);
        const auto text = capture.getText();
        EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE (text.find ("Error: nothing imported from"), std::string::npos) << text;
        EXPECT_EQ (store->getAllCues().size(), 3u);
    }

    // Blank lines are no reason to refuse.
    CueListComponent list (*store, true, true);
    auto& chooser = useFakeChooser (list);
    chooser.answer = tempFile ("blank.csv");
    // The blank line is skipped, and a four-part timecode is accepted, so both A and B are added
    // to the three.
    chooser.answer.replaceWithText ("A,Song,1\n\nB,Song,00:00:02:00\n", false, false, "\n");
    list.importCues();
    EXPECT_EQ (store->getAllCues().size(), 5u);
}

TEST_F (StoreOfThree, AnImportLargerThanTheCapIsRefusedWithOneLineThatSaysTheCap)
{
    CueListComponent list (*store, true, true);
    auto& chooser = useFakeChooser (list);
    chooser.answer = tempFile ("huge.csv");
    // One byte over FileRead::maxSize, written as a sparse file so it takes no disk space.
    ASSERT_TRUE (testsupport::makeSparseFile (chooser.answer, FileRead::maxSize + 1)); // no disk space

    testsupport::StdoutCapture capture;
    list.importCues();
    std::fflush (stdout);
    EXPECT_EQ (capture.getText(), "Error: nothing imported from " + chooser.answer.getFullPathName().toStdString()
                                      + ": the file is larger than 64 MiB\n");
    EXPECT_EQ (store->getAllCues().size(), 3u);
}

TEST_F (StoreOfThree, AFailedExportKeepsTheOldFileAndSaysSo)
{
    CueListComponent list (*store, true, true);
    auto& chooser = useFakeChooser (list);
    chooser.answer = tempFile ("show.csv");
    chooser.answer.replaceWithText ("old,content,1\n", false, false, "\n");

    {
        // The limit makes the write fail at 20 bytes, so the old content must survive; it is
        // lifted at the end of this block.
        testsupport::ScopedFileSizeLimit limit (20);
        list.exportCues();
    }
    EXPECT_EQ (chooser.answer.loadFileAsString(), "old,content,1\n");

    // A full disk would cut a captured line short too: the lines are read from a write that fails.
    testsupport::StdoutCapture capture;
    // A file in a folder that does not exist, named without an extension, so the target is
    // show.csv.
    chooser.answer = tempFile ("no such folder").getChildFile ("show");
    const auto target = chooser.answer.withFileExtension ("csv");
    list.exportCues();
    // Two failures in a row print only one line.
    list.exportCues();
    EXPECT_EQ (capture.getText(), "Error: the cue list could not be exported to " + target.getFullPathName().toStdString()
                                      + "; the file keeps what it held before\n"); // once until a save succeeds
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    list.exportCues();
    ASSERT_TRUE (target.existsAsFile());
    // Deleting the folder after a success makes the next export fail again, and that failure
    // prints a second line.
    ASSERT_TRUE (target.getParentDirectory().deleteRecursively());
    list.exportCues();
    const auto text = capture.getText();
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 2) << text; // it speaks again after a success
}

//==============================================================================
// The windows (on the desktop, so under Xvfb).
struct CuelistWindowGuiTest : StoreOfThree
{
    // The text shown in the editor window's code editor.
    static juce::String text (CodeEditorWindow& editor) { return editor.getEditor().getText(); }
    // The script of a cue by its track and its index in store order, e.g. ("Song A", 1) is Drop.
    juce::String storedScript (const juce::String& track, int index) { return store->getCuesForTrack (track)->at ((size_t) index).exec; }
};

TEST_F (CuelistWindowGuiTest, TheEditorOpensTheCueScriptAndStoresEveryChange)
{
    CuelistWindow window (*store, true);
    EXPECT_EQ (window.getName(), "Cuelist");
    // No editor window exists until a cue's script is opened.
    EXPECT_EQ (window.getScriptEditor(), nullptr);

    window.openScriptEditor ("Verse", storedScript ("Song B", 0), "Song B");
    auto* editor = window.getScriptEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Script Editor");
    EXPECT_EQ (text (*editor), "sendMidiNote(1, 60, 100)");
    EXPECT_EQ (storedScript ("Song B", 0), "sendMidiNote(1, 60, 100)");

    auto& document = editor->getEditor().getDocument();
    // Each document edit is stored straight away, and the table refreshes so row 1's exec cell
    // shows it.
    document.insertText (document.getNumCharacters(), "\nsendMidiCC(1, 7, 127)");
    EXPECT_EQ (storedScript ("Song B", 0), "sendMidiNote(1, 60, 100)\nsendMidiCC(1, 7, 127)");
    EXPECT_EQ (window.getCueList().getRowText (1, 4), "sendMidiNote(1, 60, 100)\nsendMidiCC(1, 7, 127)"); // refreshed

    // A script that does not compile is stored as it stands.
    document.insertText (0, "((");
    EXPECT_EQ (storedScript ("Song B", 0), "((sendMidiNote(1, 60, 100)\nsendMidiCC(1, 7, 127)");

    // Deleting all text stores an empty script.
    document.deleteSection (0, document.getNumCharacters());
    EXPECT_EQ (storedScript ("Song B", 0), "");
}

TEST_F (CuelistWindowGuiTest, ACueWithoutAScriptShowsTheExampleAndStaysEmptyUntilTyped)
{
    CuelistWindow window (*store, true);
    window.openScriptEditor ("Drop", storedScript ("Song A", 1), "Song A");
    auto* editor = window.getScriptEditor();

    // Switching the open editor to a cue without a script: the example shows, neither cue changes.
    window.openScriptEditor ("Intro", "", "Song A");
    EXPECT_EQ (window.getScriptEditor(), editor); // the same window, switched
    EXPECT_EQ (text (*editor), CodeEditorComponent::exampleScript);
    EXPECT_EQ (CodeEditorComponent::exampleScript.length(), 315);
    EXPECT_EQ (storedScript ("Song A", 0), "");
    EXPECT_EQ (storedScript ("Song A", 1), "sendOSC(\"/drop\")");

    auto& document = editor->getEditor().getDocument();
    document.insertText (document.getNumCharacters(), "x");
    // Once typed, the example text becomes part of the cue's script.
    EXPECT_EQ (storedScript ("Song A", 0), CodeEditorComponent::exampleScript + "x");
}

TEST_F (CuelistWindowGuiTest, UndoAndRedoReachOnlyTheOperatorsEditsOfTheCueShown)
{
    // Drop and Verse have scripts, Intro has none. Each step is what the operator does: open a cue
    // with its pencil, click into the editor, type one character, ctrl+z, ctrl+shift+z.
    struct Case
    {
        const char* steps;
        const char* drop;  // scripts afterwards ("=" unchanged)
        const char* verse;
        const char* intro;
        const char* shown; // the editor's text ("=" the script of the cue opened last)
    };
    const juce::String dropScript = "sendOSC(\"/drop\")", verseScript = "sendMidiNote(1, 60, 100)";
    // The editor must not undo the switch from one cue to another, nor reach edits made on another
    // cue. Reopening a cue clears its history: "Verse type Drop Verse undo" keeps the x. Undo back
    // to the example of a cue without a script restores the empty script.
    for (const auto& c : { Case { "Drop Verse click undo", "=", "=", "=", "=" },
                           Case { "Drop Verse click undo undo redo redo", "=", "=", "=", "=" },
                           Case { "Drop Verse undo Drop click undo redo", "=", "=", "=", "=" },
                           Case { "Intro Verse click undo", "=", "=", "=", "=" },
                           Case { "Verse Intro click undo redo", "=", "=", "=", "=" },
                           Case { "Drop type Verse click undo undo", "x" "sendOSC(\"/drop\")", "=", "=", "=" },
                           Case { "Verse type undo", "=", "=", "=", "=" },
                           Case { "Verse type type undo redo", "=", "xx" "sendMidiNote(1, 60, 100)", "=", "=" },
                           Case { "Verse type Drop Verse undo", "=", "x" "sendMidiNote(1, 60, 100)", "=", "=" },
                           Case { "Intro type click undo", "=", "=", "=", "=" } })
    {
        SCOPED_TRACE (c.steps);
        // Rebuilds the store of three and clears the temporary home, so each case starts from the
        // same scripts.
        SetUp(); // the store of three again
        CuelistWindow window (*store, true);
        juce::String opened;
        // Steps are separated by spaces: a cue name opens that cue's script, and the others act on
        // the editor shown.
        for (const auto& step : juce::StringArray::fromTokens (c.steps, " ", {}))
        {
            auto* editor = window.getScriptEditor();
            if (step == "Drop" || step == "Verse" || step == "Intro")
            {
                const auto track = step == "Verse" ? "Song B" : "Song A";
                const auto cues = store->getCuesForTrack (track);
                for (const auto& cue : *cues)
                    if (cue.label == step)
                        window.openScriptEditor (cue.label, cue.exec, cue.track);
                opened = step;
                continue;
            }
            ASSERT_NE (editor, nullptr);
            auto& code = editor->getEditor().getEditor();
            if (step == "click")
                code.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                  0.0f, 0.0f, 0.0f, &code, &code, juce::Time::getCurrentTime(), {},
                                                  juce::Time::getCurrentTime(), 1, false));
            else if (step == "type")
                code.keyPressed (juce::KeyPress ('x', 0, 'x'));
            else if (step == "undo")
                code.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
            else if (step == "redo")
                code.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0));
        }

        // "=" selects the unchanged value given; any other text is the expected value itself.
        auto expected = [] (const char* value, const juce::String& unchanged) { return juce::String (value) == "=" ? unchanged : juce::String (value); };
        EXPECT_EQ (storedScript ("Song A", 1), expected (c.drop, dropScript));
        EXPECT_EQ (storedScript ("Song B", 0), expected (c.verse, verseScript));
        EXPECT_EQ (storedScript ("Song A", 0), expected (c.intro, ""));
        // Intro has no script, so its editor shows the example script.
        const auto openedScript = opened == "Drop" ? storedScript ("Song A", 1)
                                  : opened == "Verse" ? storedScript ("Song B", 0) : CodeEditorComponent::exampleScript;
        EXPECT_EQ (text (*window.getScriptEditor()), expected (c.shown, openedScript));
    }
}

TEST_F (CuelistWindowGuiTest, AfterARenameTheOpenEditorReachesNoCue)
{
    CuelistWindow window (*store, true);
    window.openScriptEditor ("Verse", storedScript ("Song B", 0), "Song B");
    // The rename goes to the store directly, not through the table, so the open editor still names
    // Verse.
    ASSERT_TRUE (store->renameCue ("Verse", "Chorus", "Song B"));

    auto& document = window.getScriptEditor()->getEditor().getDocument();
    document.insertText (0, "-- ");
    // The edit reaches no cue: Chorus keeps its script and no cue named Verse is created.
    EXPECT_EQ (storedScript ("Song B", 0), "sendMidiNote(1, 60, 100)");
    EXPECT_EQ (store->getAllCues().size(), 3u);
}

TEST_F (CuelistWindowGuiTest, TheOpenEditorFollowsARenameOrATrackChangeMadeInTheTable)
{
    CuelistWindow window (*store, true);
    window.openScriptEditor ("Verse", storedScript ("Song B", 0), "Song B");
    auto& document = window.getScriptEditor()->getEditor().getDocument();

    // Renaming and moving through the table carries the open editor with its cue, so later edits
    // reach Chorus on Song C.
    typeInto (window.getCueList(), 1, 1, "Chorus");
    document.insertText (0, "-- ");
    EXPECT_EQ (storedScript ("Song B", 0), "-- sendMidiNote(1, 60, 100)");

    typeInto (window.getCueList(), 1, 2, "Song C");
    document.insertText (0, "x");
    ASSERT_TRUE (store->getCuesForTrack ("Song C").has_value());
    EXPECT_EQ (store->getCuesForTrack ("Song C")->front().label, "Chorus");
    EXPECT_EQ (store->getCuesForTrack ("Song C")->front().exec, "x-- sendMidiNote(1, 60, 100)");

    // Another cue's rename leaves the editor on its cue.
    typeInto (window.getCueList(), 0, 1, "Opening");
    document.insertText (0, "y");
    EXPECT_EQ (store->getCuesForTrack ("Song C")->front().exec, "yx-- sendMidiNote(1, 60, 100)");
    EXPECT_EQ (storedScript ("Song A", 0), "");
}

TEST_F (CuelistWindowGuiTest, TheEditorsCloseButtonDeletesItAndTheNextEditOpensANewOne)
{
    CuelistWindow window (*store, true);
    window.openScriptEditor ("Verse", "a", "Song B");
    // Closing deletes the editor window; a later open creates a new one with the given text.
    window.getScriptEditor()->closeButtonPressed();
    EXPECT_EQ (window.getScriptEditor(), nullptr);
    window.openScriptEditor ("Drop", "b", "Song A");
    ASSERT_NE (window.getScriptEditor(), nullptr);
    EXPECT_EQ (text (*window.getScriptEditor()), "b");
}

TEST_F (CuelistWindowGuiTest, TypingWhileACueScriptRunsIsNotHeldUpByTheEngine)
{
    ScriptEngine engine;
    CuelistWindow window (*store, true);
    window.onRunScript = [&] (const juce::String& script) { engine.runScriptNow (script); };

    // A script that runs until the engine's budget ends it holds the engine's Lua state meanwhile.
    window.getCueList().onRunScript ("local x = 0 while true do x = x + 1 end");
    // Gives the script time to start before typing begins.
    testsupport::pumpMessages (std::chrono::milliseconds (50));

    window.openScriptEditor ("Verse", storedScript ("Song B", 0), "Song B");
    auto& document = window.getScriptEditor()->getEditor().getDocument();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        document.insertText (0, "-");
    const auto took = std::chrono::steady_clock::now() - start;
    // Twenty edits must finish within a second while the engine is busy, and all of them must be
    // stored.
    EXPECT_LT (took, std::chrono::milliseconds (1000));
    EXPECT_TRUE (storedScript ("Song B", 0).startsWith ("--------------------"));
}

//==============================================================================
struct MainCuelistGuiTest : CueListGuiTest
{
    // Searches direct children only, matching by button text; returns nullptr if there is none.
    static juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }

    // Collects every top-level window that is a CuelistWindow.
    static std::vector<CuelistWindow*> openCuelistWindows()
    {
        std::vector<CuelistWindow*> windows;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<CuelistWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                windows.push_back (window);
        return windows;
    }
};

TEST_F (MainCuelistGuiTest, TheButtonOpensOneWindowRecordCueRefreshesItAndClosingRecompilesOnce)
{
    MainComponent content ({});
    auto* button = findButton (content, "Cuelist");
    ASSERT_NE (button, nullptr);

    button->triggerClick();
    // The window opens asynchronously, so messages are pumped for up to five seconds until exactly
    // one exists.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return openCuelistWindows().size() == 1; }, std::chrono::seconds (5)));
    auto* window = openCuelistWindows().front();
    // A second click must not open a second window; the same one stays the only one.
    button->triggerClick(); // to the front, no second window
    testsupport::deliverPostedMessages();
    EXPECT_EQ (openCuelistWindows(), std::vector<CuelistWindow*> { window });

    content.setTimecodeDeck (1);
    // With deck 1 as the timecode deck, recording adds a cue labelled with the timecode, and the
    // open window shows it at once.
    content.recordCue();
    EXPECT_EQ (window->getCueList().getNumRows(), 1);
    EXPECT_EQ (window->getCueList().getRowText (0, 1), "00:00:00:00");

    const auto passes = content.getCompilePassCount();
    window->closeButtonPressed();
    // Closing the window runs exactly one compile pass.
    EXPECT_EQ (content.getCompilePassCount(), passes + 1);
    EXPECT_TRUE (openCuelistWindows().empty());

    // Recording with no window open must still work.
    content.recordCue(); // no window to refresh
}
} // namespace
