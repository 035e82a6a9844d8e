#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The editable text cell of the cue list and setlist tables: edited on a single or double click, and
    an edit is committed also when the cell loses the focus. The table reuses cells for other rows, so
    the cell keeps the row it shows now, and a finished edit goes to that row. While its editor is open
    the cell ignores what the table shows in it, so a refresh of the table never ends an edit; the
    table's model learns when an edit starts, to know which item it belongs to. Message thread. */
class TableCellLabel : public juce::Label
{
public:
    /** Called with the row and column the cell shows and the new text, after an edit changed it. */
    std::function<void (int row, int columnId, const juce::String& text)> onCommit;
    /** Called with the row and column the cell shows when its editor opens. */
    std::function<void (int row, int columnId)> onEditStarted;

    TableCellLabel();

    /** For refreshComponentForCell: the existing cell when it is one, else a new cell that commits
        through onCommit (anything else passed is deleted); pointed at the row with its text. */
    static TableCellLabel* forCell (juce::Component* existing, int row, int columnId, const juce::String& text,
                                    std::function<void (int, int, const juce::String&)> onCommit,
                                    std::function<void (int, int)> onEditStarted = {});

    /** Points the cell at a row and shows its text, without a notification; nothing while the cell is
        being edited, whose editor keeps its text. */
    void show (int rowToShow, int columnIdToShow, const juce::String& text);

    /** The row background of the cue list and setlist tables: black, grey when selected. */
    static void paintRowBackground (juce::Graphics& g, bool rowIsSelected);
    /** The text the tables paint under a cell, each character in a face that draws it. */
    static void paintCellText (juce::Graphics& g, const juce::String& text, int width, int height);

    int getRow() const { return row; }
    int getColumnId() const { return columnId; }

protected:
    /** The editor keeps every character of the text drawn, also as it is typed. */
    void editorShown (juce::TextEditor* editor) override;

private:
    int row = -1;
    int columnId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableCellLabel)
};
