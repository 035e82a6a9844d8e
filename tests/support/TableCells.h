#pragma once

#include "ui/TableCellLabel.h"

#include <gtest/gtest.h>

namespace testsupport
{
/** Types into a table cell as the operator does: the cell's editor opens, takes the text and is
    closed, which commits a changed text. Returns the cell. */
inline TableCellLabel& typeIntoCell (juce::TableListBox& table, int row, int columnId, const juce::String& text)
{
    auto* cell = dynamic_cast<TableCellLabel*> (table.getCellComponent (columnId, row));
    if (cell == nullptr)
    {
        ADD_FAILURE() << "no text cell at row " << row << ", column " << columnId;
        static TableCellLabel none;
        return none;
    }
    cell->showEditor();
    cell->getCurrentTextEditor()->setText (text);
    cell->hideEditor (false);
    return *cell;
}
} // namespace testsupport
