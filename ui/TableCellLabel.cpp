#include "ui/TableCellLabel.h"

TableCellLabel::TableCellLabel()
{
    setEditable (true, true, false);
    onTextChange = [this]
    {
        if (onCommit)
            onCommit (row, columnId, getText());
    };
}

void TableCellLabel::show (int rowToShow, int columnIdToShow, const juce::String& text)
{
    row = rowToShow;
    columnId = columnIdToShow;
    setText (text, juce::dontSendNotification);
}
