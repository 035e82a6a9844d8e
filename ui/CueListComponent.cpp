#include "ui/CueListComponent.h"

#include "cues/CueCsv.h"
#include "ui/ButtonStrip.h"
#include "ui/SymbolButtonLookAndFeel.h"
#include "ui/TableCellLabel.h"

namespace
{
const juce::Colour buttonColour (0xff000000);

/** A typed position in either form the show files use: hours:minutes:seconds:frames at 30 fps, or
    seconds. Anything else counts as its leading decimal number: 1:30 gives 1, text without one 0. */
float parsePosition (const juce::String& text)
{
    if (const auto time = CueCsv::parseTime (text))
        return *time;
    return (float) text.getDoubleValue();
}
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
      cueStore (store)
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
    if (trackFilter.isNotEmpty())
        showCuesForTrack (trackFilter);
    else
        showAllCues();
    table.updateContent();
}

void CueListComponent::showAllCues()
{
    rows.clear();
    appendRows (cueStore.getAllCues());
}

void CueListComponent::showCuesForTrack (const juce::String& trackName)
{
    trackFilter = trackName;
    rows.clear();
    if (const auto cues = cueStore.getCuesForTrack (trackName))
        appendRows (*cues);
    table.updateContent();
}

juce::String CueListComponent::getRowText (int row, int columnId) const
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return {};
    return rows.getReference (row)[columnId - 1]; // a missing string reads empty
}

void CueListComponent::commitCellEdit (int row, int columnId, const juce::String& text)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    auto& strings = rows.getReference (row);
    while (strings.size() < 3)
        strings.add ({});

    // A change the store refuses puts the row's value back into the cell, so the row never shows a
    // label or a track that the store does not hold.
    auto putBack = [this, row, columnId] (const juce::String& value)
    {
        if (auto* cell = dynamic_cast<TableCellLabel*> (table.getCellComponent (columnId, row)))
            cell->setText (value, juce::dontSendNotification);
    };

    switch (columnId)
    {
        case labelColumn:
            if (cueStore.renameCue (strings[0], text, strings[1]))
                strings.set (0, text);
            else
                putBack (strings[0]);
            break;

        case trackColumn:
            if (cueStore.setCueTrack (strings[0], strings[1], text))
                strings.set (1, text);
            else
                putBack (strings[1]);
            break;

        case positionColumn:
            cueStore.setCuePosition (strings[0], parsePosition (text), strings[1]);
            strings.set (2, text);
            break;

        default:
            return;
    }

    if (onCuesChanged)
        onCuesChanged();
}

void CueListComponent::addNewCue()
{
    const auto label = "New Cue " + juce::String (rows.size());
    if (! cueStore.addCue (label, 0.0f, {}, {}))
        return;

    rows.add (juce::StringArray (label, juce::String(), "0.0"));
    table.updateContent();
}

void CueListComponent::deleteRow()
{
    const int row = table.getSelectedRow (0);
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    cueStore.removeCue (getRowText (row, labelColumn), getRowText (row, trackColumn));
    rows.remove (row);
    table.updateContent();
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
                                   // All cues until the next refresh applies the filter again.
                                   showAllCues();
                                   table.updateContent();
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

    return TableCellLabel::forCell (existingComponentToUpdate, rowNumber, columnId, getRowText (rowNumber, columnId),
                                    [this] (int row, int column, const juce::String& text) { commitCellEdit (row, column, text); });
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
