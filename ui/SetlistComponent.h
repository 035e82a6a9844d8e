#pragma once

#include "cues/OffsetStore.h"
#include "ui/CellRefusal.h"
#include "ui/CsvFileChooser.h"
#include "ui/DesktopTooltips.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

/** One shown row of the setlist. */
struct SetlistRow
{
    juce::String track;
    juce::StringArray hms; // hours, minutes, seconds as decimal texts
};

/** The setlist table: each track's offset as hours, minutes and seconds (with their fraction), in the
    order of the offsets, with Add, Delete, Export and Import. Cells edit the store in place, and after
    every change the rows are rebuilt from the store, so what the cells show is what it holds. A
    refresh leaves a cell that is being edited open. Message thread only. */
class SetlistComponent : public juce::Component,
                         public juce::TableListBoxModel
{
public:
    enum ColumnIds
    {
        trackColumn = 1,
        hourColumn = 2,
        minuteColumn = 3,
        secondColumn = 4
    };

    /** A row selected (its track), or the empty area below the rows clicked (an empty name). */
    std::function<void (const juce::String& track)> onTrackSelected;

    /** The store must outlive this component. */
    explicit SetlistComponent (OffsetStore& offsetStore);
    ~SetlistComponent() override;

    /** Rebuilds the rows from the store and updates the table; a selected track stays selected. */
    void refresh();

    void addNewEntry();
    void deleteRow();
    void exportOffsets();
    void importOffsets();

    /** A cell's editor opened on the given row: the edit belongs to that row's track. */
    void startCellEdit (int row, int columnId);
    /** A finished cell edit of the given row and column with the cell's new text, for the track the
        cell was opened on. A rename onto a title the setlist holds is refused with one line, and the
        cell's tooltip says why until the next edit. Hours are whole numbers 0 to maxHours, minutes 0 to 59, seconds 0 to below
        60 with a fraction; any other text changes nothing and the cell shows the stored value again. */
    void commitCellEdit (int row, int columnId, const juce::String& text);

    /** The most hours a time cell takes: timecode hours run 0 to 23. */
    static constexpr int maxHours = 23;

    /** The hours, minutes and seconds shown for an offset in seconds: whole hours and minutes, the
        seconds with their fraction ("%g"), a negative offset with a minus before its hours. */
    static juce::StringArray splitOffset (float seconds);
    /** The stored offset with one part (hours, minutes or seconds column) replaced by the typed text,
        keeping its sign; no value when the text is not a value of that part. */
    static std::optional<float> offsetWithPart (float stored, int columnId, const juce::String& text);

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
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::TableListBox table;
    juce::TextButton addButton { "Add" }, deleteButton { "Delete" }, exportButton { "Export" },
        importButton { "Import" };
    std::unique_ptr<CsvFileChooser> fileChooser;
    juce::Array<SetlistRow> rows;
    OffsetStore& offsetStore;
    std::optional<juce::String> editedTrack; // the track of the cell whose editor is open
    std::optional<CellRefusal> refusal;      // why the last edit was refused, shown on its cell
    juce::SharedResourcePointer<DesktopTooltips> tooltips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetlistComponent)
};
