/*
 * A table cell label that the table reuses across rows: forCell recycles or replaces the component
 * the table holds, show points it at a row unless it is being edited, and the commit and
 * edit-start callbacks report the row and column it shows at that moment.
 */
#include "ui/TableCellLabel.h"

#include "ui/GlyphFallback.h"

TableCellLabel::TableCellLabel()
{
    // Opens on a single or a double click; losing the focus commits the edit rather than
    // discarding it.
    setEditable (true, true, false);
    onTextChange = [this]
    {
        // A copy: the commit may rebuild the table, which can delete this cell.
        if (auto commit = onCommit)
            commit (row, columnId, getText());
    };
}

void TableCellLabel::show (int rowToShow, int columnIdToShow, const juce::String& text)
{
    // setText would close the editor and throw the typed text away.
    if (isBeingEdited())
        return;

    row = rowToShow;
    columnId = columnIdToShow;
    setText (text, juce::dontSendNotification);
}

TableCellLabel* TableCellLabel::forCell (juce::Component* existing, int row, int columnId, const juce::String& text,
                                         std::function<void (int, int, const juce::String&)> commit,
                                         std::function<void (int, int)> editStarted)
{
    auto* cell = dynamic_cast<TableCellLabel*> (existing);
    if (cell == nullptr)
    {
        // Any other kind of component held there is replaced; the callbacks are set only on a new
        // cell, so a reused cell keeps the ones it was made with.
        delete existing;
        cell = new TableCellLabel();
        cell->onCommit = std::move (commit);
        cell->onEditStarted = std::move (editStarted);
    }
    cell->show (row, columnId, text);
    return cell;
}

void TableCellLabel::editorShown (juce::TextEditor* editor)
{
    Label::editorShown (editor);
    if (editor != nullptr)
        GlyphFallback::keepEveryGlyphDrawn (*editor, editor->getFont());
    if (onEditStarted)
        onEditStarted (row, columnId);
}

void TableCellLabel::paintRowBackground (juce::Graphics& g, bool rowIsSelected)
{
    g.fillAll (juce::Colour (rowIsSelected ? 0xff555555 : 0xff000000));
}

void TableCellLabel::paintCellText (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (juce::Colour (0xff000000));
    // Two pixels of padding on each side, in a plain 14-point font.
    GlyphFallback::drawText (g, text, { 2.0f, 0.0f, (float) width - 4.0f, (float) height }, juce::Justification::centredLeft,
                         juce::Font (14.0f), 1.0f);
}
