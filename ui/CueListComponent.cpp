#include "ui/CueListComponent.h"

#include "ui/ButtonStrip.h"
#include "ui/CellRefusal.h"
#include "ui/CellValues.h"
#include "ui/SymbolButtonLookAndFeel.h"
#include "ui/TableCellLabel.h"

namespace
{
const juce::Colour buttonColour (0xff000000);

/** How many "New Cue" numbers Add tries past the rows shown before it gives up. */
constexpr int newCueNumbersToTry = 1000;
} // namespace

/** The Exec cell: edit and run the script of the row the cell shows at the time of the click. */
class CueListComponent::ScriptButtons : public juce::Component
{
public:
    explicit ScriptButtons (CueListComponent& ownerToUse) : owner (ownerToUse)
    {
        setSize (100, 24);
        for (auto* button : { &editButton, &runButton })
        {
            button->setLookAndFeel (&symbolLook);
            button->setColour (juce::TextButton::buttonColourId, buttonColour);
            addAndMakeVisible (*button);
        }
        editButton.setBounds (0, 0, 40, 20);
        runButton.setBounds (52, 0, 40, 20);

        editButton.onClick = [this]
        {
            if (owner.onEditScript)
                owner.onEditScript (owner.getRowText (row, labelColumn), owner.getRowText (row, execColumn),
                                    owner.getRowText (row, trackColumn));
        };
        runButton.onClick = [this]
        {
            if (owner.onRunScript)
                owner.onRunScript (owner.getRowText (row, execColumn));
        };
    }

    ~ScriptButtons() override
    {
        editButton.setLookAndFeel (nullptr);
        runButton.setLookAndFeel (nullptr);
    }

    int row = -1;
    SymbolButtonLookAndFeel symbolLook; // before the buttons, which use it
    juce::TextButton editButton { juce::String::fromUTF8 ("\xe2\x9c\x8f\xef\xb8\x8f") }; // U+270F U+FE0F
    juce::TextButton runButton { juce::String::fromUTF8 ("\xe2\x96\xb6\xef\xb8\x8f") };  // U+25B6 U+FE0F

private:
    CueListComponent& owner;
};

CueListComponent::CueListComponent (CueStore& store, bool showTrackColumn, bool showExecColumn)
    : fileChooser (std::make_unique<CsvFileChooser>()),
      cueStore (store),
      oneTrackOnly (! showTrackColumn)
{
    auto& header = table.getHeader();
    header.addColumn ("Label", labelColumn, 200);
    header.addColumn ("Track", trackColumn, 200);
    header.addColumn ("Position", positionColumn, 100);
    header.addColumn ("Exec", execColumn, 100);
    header.setColumnVisible (trackColumn, showTrackColumn);
    header.setColumnVisible (execColumn, showExecColumn);
    table.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xff555555));
    // The header draws with its own colours, so it gets them too; white titles read on its grey.
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xff555555));
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colour (0xffffffff));
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff282828));
    table.setModel (this);
    addAndMakeVisible (table);

    const std::pair<juce::TextButton*, void (CueListComponent::*)()> buttons[] = {
        { &addButton, &CueListComponent::addNewCue },
        { &deleteButton, &CueListComponent::deleteRow },
        { &exportButton, &CueListComponent::exportCues },
        { &importButton, &CueListComponent::importCues },
    };
    for (const auto& [button, handler] : buttons)
    {
        button->setColour (juce::TextButton::buttonColourId, buttonColour);
        button->onClick = [this, handler = handler] { (this->*handler)(); };
        addAndMakeVisible (*button);
    }

    showAllCues();
}

CueListComponent::~CueListComponent()
{
    table.setModel (nullptr);
}

void CueListComponent::appendRows (const std::vector<Cue>& cues)
{
    for (const auto& cue : cues)
        rows.add (juce::StringArray (cue.label, cue.track, juce::String (cue.position), cue.exec));
}

void CueListComponent::refresh()
{
    // The selected cue stays selected wherever the store's order now puts it, so that Delete takes
    // the cue the operator chose.
    const int selected = table.getSelectedRow (0);
    const bool hadSelection = juce::isPositiveAndBelow (selected, rows.size());
    const auto selectedLabel = getRowText (selected, labelColumn), selectedTrack = getRowText (selected, trackColumn);

    if (trackFilter.isNotEmpty() || oneTrackOnly)
        showCuesForTrack (trackFilter);
    else
        showAllCues();
    table.updateContent();

    juce::SparseSet<int> stillSelected;
    for (int row = 0; hadSelection && row < rows.size(); ++row)
        if (getRowText (row, labelColumn) == selectedLabel && getRowText (row, trackColumn) == selectedTrack)
        {
            stillSelected.addRange ({ row, row + 1 });
            break;
        }
    table.setSelectedRows (stillSelected, juce::dontSendNotification);
}

void CueListComponent::appendTrackRows (const juce::String& trackName)
{
    // Exactly that title's cues, also for an empty one: a row of another track here would be edited
    // or deleted on that other track without the operator seeing which.
    for (const auto& cue : cueStore.getAllCues())
        if (cue.track == trackName)
            rows.add (juce::StringArray (cue.label, cue.track, juce::String (cue.position), cue.exec));
}

void CueListComponent::showAllCues()
{
    rows.clear();
    if (oneTrackOnly)
        appendTrackRows (trackFilter);
    else
        appendRows (cueStore.getAllCues());
}

void CueListComponent::showCuesForTrack (const juce::String& trackName)
{
    trackFilter = trackName;
    rows.clear();
    if (oneTrackOnly)
        appendTrackRows (trackName);
    else if (const auto cues = cueStore.getCuesForTrack (trackName))
        appendRows (*cues);
    table.updateContent();
}

juce::String CueListComponent::getRowText (int row, int columnId) const
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return {};
    return rows.getReference (row)[columnId - 1]; // a missing string reads empty
}

void CueListComponent::startCellEdit (int row, int columnId)
{
    editedCue = EditedCue { getRowText (row, labelColumn), getRowText (row, trackColumn), columnId };
}

void CueListComponent::commitCellEdit (int row, int columnId, const juce::String& text)
{
    // The cue whose cell was opened, even when a refresh has since shown another cue in that row.
    juce::String label, track;
    if (editedCue.has_value() && editedCue->columnId == columnId)
    {
        label = editedCue->label;
        track = editedCue->track;
    }
    else if (juce::isPositiveAndBelow (row, rows.size()))
    {
        label = getRowText (row, labelColumn);
        track = getRowText (row, trackColumn);
    }
    else
    {
        return;
    }
    editedCue.reset();

    // A change the store refuses, or a text that is no position, changes nothing. A label or track
    // another cue holds is refused with one line and the cell's tooltip, never merged.
    bool renamed = false;
    refusal.reset();
    const auto item = label + "\n" + track;
    switch (columnId)
    {
        case labelColumn:
            renamed = cueStore.renameCue (label, text, track);
            if (! renamed && label.trim() != text.trim() && cueStore.hasCue (text, track))
                refusal = CellRefusal::refuse (item, columnId,
                                               "the track \"" + track + "\" has a cue labelled \"" + text.trim()
                                                   + "\" already: the cue \"" + label + "\" keeps its label");
            break;

        case trackColumn:
            renamed = cueStore.setCueTrack (label, track, text);
            if (! renamed && cueStore.hasCue (label, text))
                refusal = CellRefusal::refuse (item, columnId,
                                               "the track \"" + text + "\" has a cue labelled \"" + label.trim()
                                                   + "\" already: the cue stays on \"" + track + "\"");
            break;

        case positionColumn:
            if (const auto position = CellValues::parseCuePosition (text))
                cueStore.setCuePosition (label, *position, track);
            break;

        default:
            return;
    }

    // The cells then show what the store holds, in its order.
    refresh();

    if (renamed && onCueRenamed)
        onCueRenamed (label, track, columnId == labelColumn ? text : label, columnId == trackColumn ? text : track);
    if (onCuesChanged)
        onCuesChanged();
}

void CueListComponent::addNewCue()
{
    // In a list of one track (a deck view's) the new cue belongs to that track, so it stays in view.
    bool added = false;
    for (int number = rows.size(); ! added && number < rows.size() + newCueNumbersToTry; ++number)
        added = cueStore.addCue ("New Cue " + juce::String (number), 0.0f, trackFilter, {});
    if (! added)
        return;

    refresh();
    if (onCuesChanged)
        onCuesChanged();
}

void CueListComponent::deleteRow()
{
    const int row = table.getSelectedRow (0);
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    cueStore.removeCue (getRowText (row, labelColumn), getRowText (row, trackColumn));
    refresh();
    if (onCuesChanged)
        onCuesChanged();
}

void CueListComponent::exportCues()
{
    fileChooser->launchExport ("the cue list", [this] (const juce::File& file) { return cueStore.saveToFile (file); });
}

void CueListComponent::importCues()
{
    fileChooser->launchImport ([this] (const juce::File& file, juce::String& error) { return cueStore.importFromFile (file, error); },
                               [this] (bool imported)
                               {
                                   if (! imported)
                                       return;
                                   // Each cue went to the track its record names; the list still shows
                                   // what it showed before, its own track's cues in a deck view.
                                   refresh();
                                   if (onCuesChanged)
                                       onCuesChanged();
                               });
}

//==============================================================================
int CueListComponent::getNumRows()
{
    return rows.size();
}

void CueListComponent::paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    TableCellLabel::paintRowBackground (g, rowIsSelected);
}

void CueListComponent::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    if (columnId < labelColumn || columnId > positionColumn)
        return;

    TableCellLabel::paintCellText (g, getRowText (rowNumber, columnId), width, height);
}

juce::Component* CueListComponent::refreshComponentForCell (int rowNumber, int columnId, bool,
                                                            juce::Component* existingComponentToUpdate)
{
    if (columnId == execColumn)
    {
        auto* buttons = dynamic_cast<ScriptButtons*> (existingComponentToUpdate);
        if (buttons == nullptr)
        {
            delete existingComponentToUpdate;
            buttons = new ScriptButtons (*this);
        }
        buttons->row = rowNumber;
        return buttons;
    }

    auto* cell = TableCellLabel::forCell (existingComponentToUpdate, rowNumber, columnId, getRowText (rowNumber, columnId),
                                          [this] (int row, int column, const juce::String& text) { commitCellEdit (row, column, text); },
                                          [this] (int row, int column) { startCellEdit (row, column); });
    cell->setTooltip (CellRefusal::tooltipFor (
        refusal, getRowText (rowNumber, labelColumn) + "\n" + getRowText (rowNumber, trackColumn), columnId));
    return cell;
}

void CueListComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void CueListComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    table.setBounds (0, 0, w, h - 30);
    layOutButtonStrip ({ &addButton, &deleteButton, &importButton, &exportButton }, w, h);
}
