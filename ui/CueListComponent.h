#pragma once

#include "cues/CueStore.h"
#include "ui/CellRefusal.h"
#include "ui/CsvFileChooser.h"
#include "ui/DesktopTooltips.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

/** The table of cues with its Add, Delete, Import and Export buttons. The cue list window shows all
    four columns (label, track, position, script buttons); a deck view shows only label and position
    of its track's cues. Cells edit the store in place, and after every change the rows are rebuilt
    from the store, so what the cells show is what the store holds. A refresh leaves a cell that is
    being edited open, and its edit goes to the cue it was opened on. Message thread only. */
class CueListComponent : public juce::Component,
                         public juce::TableListBoxModel
{
public:
    enum ColumnIds
    {
        labelColumn = 1,
        trackColumn = 2,
        positionColumn = 3,
        execColumn = 4
    };

    /** Fired after every committed cell edit, accepted or not, and after Add, Delete and Import. */
    std::function<void()> onCuesChanged;
    /** A row's edit button: the cue's label, script and track. */
    std::function<void (const juce::String& label, const juce::String& script, const juce::String& track)> onEditScript;
    /** A row's run button: the cue's script. */
    std::function<void (const juce::String& script)> onRunScript;
    /** A cell edit gave a cue another label or track: its key before and after. */
    std::function<void (const juce::String& oldLabel, const juce::String& oldTrack, const juce::String& newLabel,
                        const juce::String& newTrack)> onCueRenamed;

    /** The cue list window passes true for both, a deck view false for both. A list without the track
        column shows exactly one track's cues (the filter's, an empty title included), never all. The
        store must outlive this component. */
    CueListComponent (CueStore& cueStore, bool showTrackColumn, bool showExecColumn);
    ~CueListComponent() override;

    /** The filtered track's cues when a filter is set, else all cues; then the table is updated. A
        selected cue stays selected. */
    void refresh();
    /** Rows from every cue in the store's order; keeps the filter and leaves the table to the caller. */
    void showAllCues();
    /** Sets the filter and shows that track's cues (all cues for an empty name); updates the table. */
    void showCuesForTrack (const juce::String& trackName);

    void addNewCue();
    void deleteRow();
    void exportCues();
    void importCues();

    /** A cell's editor opened on the given row and column: the edit belongs to that row's cue. */
    void startCellEdit (int row, int columnId);
    /** A finished cell edit of the given row and column (1 to 3) with the cell's new text: for the
        cue the cell was opened on. A position is seconds or hours:minutes:seconds:frames
        (CellValues); anything else, like a label or track the store refuses, changes nothing. */
    void commitCellEdit (int row, int columnId, const juce::String& text);

    /** For tests: the chooser Export and Import use, and what the table shows. */
    void setFileChooser (std::unique_ptr<CsvFileChooser> chooser) { fileChooser = std::move (chooser); }
    juce::TableListBox& getTable() { return table; }
    /** The row's string for a column (1 to 4); empty outside the rows. */
    juce::String getRowText (int row, int columnId) const;
    /** Why the last edit was refused, empty when it was not. */
    juce::String getRefusal() const { return refusal ? refusal->why : juce::String(); }

    //==============================================================================
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class ScriptButtons;

    juce::TableListBox table;
    juce::TextButton addButton { "Add" }, deleteButton { "Delete" }, exportButton { "Export" },
        importButton { "Import" };
    juce::Array<juce::StringArray> rows; // label, track, position text, script
    std::unique_ptr<CsvFileChooser> fileChooser;
    juce::String trackFilter; // empty: all cues
    CueStore& cueStore;

    struct EditedCue
    {
        juce::String label, track;
        int columnId;
    };
    std::optional<EditedCue> editedCue; // the cue of the cell whose editor is open
    // Without a track column (a deck view's list) only the filter's track shows, an empty one included.
    const bool oneTrackOnly;
    std::optional<CellRefusal> refusal; // why the last edit was refused, shown on its cell
    juce::SharedResourcePointer<DesktopTooltips> tooltips;

    void appendRows (const std::vector<Cue>& cues);
    void appendTrackRows (const juce::String& trackName);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListComponent)
};
