#include "ui/SetlistComponent.h"

#include "ui/ButtonStrip.h"
#include "ui/TableCellLabel.h"

#include <cmath>

SetlistComponent::SetlistComponent (OffsetStore& store)
    : fileChooser (std::make_unique<CsvFileChooser>()),
      offsetStore (store)
{
    auto& header = table.getHeader();
    header.addColumn ("Track", trackColumn, 220);
    header.addColumn ("Hour", hourColumn, 60);
    header.addColumn ("Min", minuteColumn, 60);
    header.addColumn ("Sec", secondColumn, 60);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff282828));
    table.setModel (this);
    addAndMakeVisible (table);

    const std::pair<juce::TextButton*, void (SetlistComponent::*)()> buttons[] = {
        { &addButton, &SetlistComponent::addNewEntry },
        { &deleteButton, &SetlistComponent::deleteRow },
        { &exportButton, &SetlistComponent::exportOffsets },
        { &importButton, &SetlistComponent::importOffsets },
    };
    for (const auto& [button, handler] : buttons)
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
        button->onClick = [this, handler = handler] { (this->*handler)(); };
        addAndMakeVisible (*button);
    }

    refresh();
}

SetlistComponent::~SetlistComponent()
{
    table.setModel (nullptr);
}

uint8_t SetlistComponent::lowEightBits (double value)
{
    // Exact for any finite value, where a conversion to int would overflow for large ones.
    if (! std::isfinite (value))
        return 0;
    auto remainder = std::fmod (std::trunc (value), 256.0);
    if (remainder < 0)
        remainder += 256.0;
    return (uint8_t) remainder;
}

juce::StringArray SetlistComponent::splitOffset (float t)
{
    // Single precision throughout, as the offsets are kept.
    const auto hours = lowEightBits (t / 3600.0f);
    const float rest = t - 3600.0f * (float) hours;
    const auto minutes = lowEightBits (rest / 60.0f);
    const auto seconds = lowEightBits (rest - 60.0f * (float) minutes);
    return { juce::String (hours), juce::String (minutes), juce::String (seconds) };
}

void SetlistComponent::refresh()
{
    rows.clear();
    for (const auto& entry : offsetStore.getSortedEntries())
        rows.add ({ entry.track, splitOffset (entry.offset) });
}

juce::String SetlistComponent::getRowText (int row, int columnId) const
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return {};
    const auto& shown = rows.getReference (row);
    return columnId == trackColumn ? shown.track : shown.hms[columnId - hourColumn];
}

void SetlistComponent::commitCellEdit (int row, int columnId, const juce::String& text)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    auto& shown = rows.getReference (row);
    if (columnId == trackColumn)
    {
        offsetStore.renameTrack (shown.track, text);
        shown.track = text;
        return;
    }
    if (columnId < hourColumn || columnId > secondColumn)
        return;

    // The leading decimal number of each time text (0 without one), cut to its low 8 bits.
    while (shown.hms.size() < 3)
        shown.hms.add ("0");
    shown.hms.set (columnId - hourColumn, text);
    offsetStore.setOffsetHms (shown.track, lowEightBits (shown.hms[0].getDoubleValue()),
                              lowEightBits (shown.hms[1].getDoubleValue()), lowEightBits (shown.hms[2].getDoubleValue()));
}

void SetlistComponent::addNewEntry()
{
    // The store gets an entry only when a cell of the row is committed.
    rows.add ({ "New String", { "0", "0", "0" } });
    table.updateContent();
}

void SetlistComponent::deleteRow()
{
    const int row = table.getSelectedRow (0);
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    offsetStore.removeTrack (rows.getReference (row).track);
    rows.remove (row);
    table.updateContent();
}

void SetlistComponent::exportOffsets()
{
    // Never deleted or cut first: a failed export leaves the old file.
    fileChooser->launchExport ("the setlist", [this] (const juce::File& file) { return offsetStore.saveToFile (file); });
}

void SetlistComponent::importOffsets()
{
    // The table reloads from the store whatever came of it, a cancelled chooser included.
    fileChooser->launchImport ([this] (const juce::File& file, juce::String& error) { return offsetStore.importFromFile (file, error); },
                               [this] (bool)
                               {
                                   refresh();
                                   table.updateContent();
                               });
}

//==============================================================================
int SetlistComponent::getNumRows()
{
    return rows.size();
}

void SetlistComponent::paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    TableCellLabel::paintRowBackground (g, rowIsSelected);
}

void SetlistComponent::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    TableCellLabel::paintCellText (g, getRowText (rowNumber, columnId), width, height);
}

juce::Component* SetlistComponent::refreshComponentForCell (int rowNumber, int columnId, bool,
                                                            juce::Component* existingComponentToUpdate)
{
    return TableCellLabel::forCell (existingComponentToUpdate, rowNumber, columnId, getRowText (rowNumber, columnId),
                                    [this] (int row, int column, const juce::String& text) { commitCellEdit (row, column, text); });
}

void SetlistComponent::backgroundClicked (const juce::MouseEvent&)
{
    if (onTrackSelected)
        onTrackSelected ({});
    table.setSelectedRows ({}, juce::dontSendNotification);
}

void SetlistComponent::selectedRowsChanged (int)
{
    const int row = table.getSelectedRow (0);
    if (juce::isPositiveAndBelow (row, rows.size()) && onTrackSelected)
        onTrackSelected (rows.getReference (row).track);
}

void SetlistComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void SetlistComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    table.setBounds (0, 0, w, h - 30);
    layOutButtonStrip ({ &addButton, &deleteButton, &exportButton, &importButton }, w, h);
}
