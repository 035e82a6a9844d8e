#include "ui/SetlistComponent.h"

#include "cues/CueCsv.h"
#include "ui/ButtonStrip.h"
#include "ui/CellRefusal.h"
#include "ui/CellValues.h"
#include "ui/TableCellLabel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** The name Add gives a new entry, then numbered while the setlist holds it already. */
const juce::String newEntryName ("New String");
constexpr int newEntryNumbersToTry = 1000;

/** An offset split for the cells: whole hours and minutes and the seconds left, fraction included. */
struct OffsetParts
{
    bool negative;
    double hours, minutes, seconds;
};

OffsetParts splitSeconds (float offset)
{
    // In double, exact for every float: the parts add up to the stored offset.
    const double t = std::abs ((double) offset);
    const double hours = std::floor (t / 3600.0);
    const double minutes = std::floor ((t - hours * 3600.0) / 60.0);
    return { offset < 0, hours, minutes, t - hours * 3600.0 - minutes * 60.0 };
}
} // namespace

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

juce::StringArray SetlistComponent::splitOffset (float t)
{
    // Never wrapped: a negative offset (only an imported file makes one) carries its sign on the hours.
    if (! std::isfinite (t))
        return { "0", "0", "0" };
    const auto parts = splitSeconds (t);

    // Only the decimals the float can tell apart at this size: 1 h 0.1 s shows 0.1, not 0.100098.
    const double step = (double) std::nextafter (std::abs (t), std::numeric_limits<float>::infinity()) - std::abs ((double) t);
    const int decimals = juce::jlimit (0, 6, (int) std::floor (-std::log10 (step)));
    const double scale = std::pow (10.0, decimals);
    const double seconds = std::min (std::round (parts.seconds * scale) / scale, 59.0 + (scale - 1.0) / scale);

    return { (parts.negative ? "-" : "") + CueCsv::formatNumber (parts.hours), CueCsv::formatNumber (parts.minutes),
             CueCsv::formatNumber (seconds) };
}

void SetlistComponent::refresh()
{
    // The selected track stays selected wherever its offset now puts it, so that Delete takes the
    // entry the operator chose; the cue list's filter is not touched.
    const int selected = table.getSelectedRow (0);
    const bool hadSelection = juce::isPositiveAndBelow (selected, rows.size());
    const auto selectedTrack = getRowText (selected, trackColumn);

    rows.clear();
    for (const auto& entry : offsetStore.getSortedEntries())
        rows.add ({ entry.track, splitOffset (entry.offset) });
    table.updateContent();

    juce::SparseSet<int> stillSelected;
    for (int row = 0; hadSelection && row < rows.size(); ++row)
        if (rows.getReference (row).track == selectedTrack)
        {
            stillSelected.addRange ({ row, row + 1 });
            break;
        }
    table.setSelectedRows (stillSelected, juce::dontSendNotification);
}

juce::String SetlistComponent::getRowText (int row, int columnId) const
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return {};
    const auto& shown = rows.getReference (row);
    return columnId == trackColumn ? shown.track : shown.hms[columnId - hourColumn];
}

std::optional<float> SetlistComponent::offsetWithPart (float stored, int columnId, const juce::String& text)
{
    auto parts = splitSeconds (stored);
    switch (columnId)
    {
        case hourColumn:
            if (const auto hours = CellValues::parseWholeNumber (text, 0, maxHours))
                parts.hours = *hours;
            else
                return std::nullopt;
            break;
        case minuteColumn:
            if (const auto minutes = CellValues::parseWholeNumber (text, 0, 59))
                parts.minutes = *minutes;
            else
                return std::nullopt;
            break;
        case secondColumn:
            if (const auto seconds = CellValues::parseDecimal (text); seconds && *seconds < 60.0)
                parts.seconds = *seconds;
            else
                return std::nullopt;
            break;
        default:
            return std::nullopt;
    }

    const double magnitude = parts.hours * 3600.0 + parts.minutes * 60.0 + parts.seconds;
    return (float) (parts.negative ? -magnitude : magnitude);
}

void SetlistComponent::startCellEdit (int row, int)
{
    editedTrack = getRowText (row, trackColumn);
}

void SetlistComponent::commitCellEdit (int row, int columnId, const juce::String& text)
{
    // The track whose cell was opened, even when a refresh has since shown another in that row.
    juce::String track;
    if (editedTrack.has_value())
        track = *editedTrack;
    else if (juce::isPositiveAndBelow (row, rows.size()))
        track = rows.getReference (row).track;
    else
        return;
    editedTrack.reset();

    refusal.reset();
    if (columnId == trackColumn)
    {
        // Onto a title the setlist holds, a rename would throw that title's offset away.
        if (! offsetStore.renameTrack (track, text))
            refusal = CellRefusal::refuse (track, columnId,
                                           "the setlist holds \"" + text + "\" already: \"" + track + "\" keeps its name");
    }
    else if (const auto offset = offsetWithPart (offsetStore.getOffset (track), columnId, text))
    {
        // The other parts come from the store, so the edit changes only the part typed.
        offsetStore.setOffset (track, *offset);
    }

    // A value out of range, or no number, changes nothing: the cells show what the store holds.
    refresh();
    table.updateContent();
}

void SetlistComponent::addNewEntry()
{
    // Stored at once with no offset, so that every row is an entry of the setlist.
    auto name = newEntryName;
    for (int number = 2; offsetStore.hasOffset (name) && number < newEntryNumbersToTry; ++number)
        name = newEntryName + " " + juce::String (number);
    offsetStore.addOffset (name, 0.0f);
    refresh();
    table.updateContent();
}

void SetlistComponent::deleteRow()
{
    const int row = table.getSelectedRow (0);
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    offsetStore.removeTrack (rows.getReference (row).track);
    refresh();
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
    auto* cell = TableCellLabel::forCell (existingComponentToUpdate, rowNumber, columnId, getRowText (rowNumber, columnId),
                                          [this] (int row, int column, const juce::String& text) { commitCellEdit (row, column, text); },
                                          [this] (int row, int column) { startCellEdit (row, column); });
    cell->setTooltip (CellRefusal::tooltipFor (refusal, getRowText (rowNumber, trackColumn), columnId));
    return cell;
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
