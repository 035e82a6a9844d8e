#include "ui/TableCellLabel.h"

#include "ui/ShowFonts.h"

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

TableCellLabel* TableCellLabel::forCell (juce::Component* existing, int row, int columnId, const juce::String& text,
                                         std::function<void (int, int, const juce::String&)> commit)
{
    auto* cell = dynamic_cast<TableCellLabel*> (existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new TableCellLabel();
        cell->onCommit = std::move (commit);
    }
    cell->show (row, columnId, text);
    return cell;
}

void TableCellLabel::editorShown (juce::TextEditor* editor)
{
    Label::editorShown (editor);
    if (editor != nullptr)
        ShowFonts::keepEveryGlyphDrawn (*editor, editor->getFont());
}

void TableCellLabel::paintRowBackground (juce::Graphics& g, bool rowIsSelected)
{
    g.fillAll (juce::Colour (rowIsSelected ? 0xff555555 : 0xff000000));
}

void TableCellLabel::paintCellText (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (juce::Colour (0xff000000));
    ShowFonts::drawText (g, text, { 2.0f, 0.0f, (float) width - 4.0f, (float) height }, juce::Justification::centredLeft,
                         juce::Font (14.0f), 1.0f);
}
