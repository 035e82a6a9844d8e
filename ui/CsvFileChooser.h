#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The chooser that the cue list and the setlist share for their Export and Import: "Select a file to
    save" or "Select a file to open", starting in the user's documents folder, "*.csv", the native
    dialog. Tests replace launch, so no dialog is needed to drive Export and Import. Message thread. */
class CsvFileChooser
{
public:
    enum class Mode
    {
        save, // a single file, without an overwrite warning
        open  // a single existing file
    };

    CsvFileChooser() = default;
    virtual ~CsvFileChooser() = default;

    /** The chooser's title: what it is for. */
    static juce::String titleFor (Mode mode);

    /** Where it starts: the documents folder, or the home folder while there is no documents folder
        (a chooser given a folder that does not exist offers its name as the file's). */
    static juce::File startFolder();

    /** Shows the chooser; onChosen gets the chosen file later, an empty File when it was cancelled.
        A chooser already showing is replaced. */
    virtual void launch (Mode mode, std::function<void (const juce::File&)> onChosen);

    /** Export: save writes the chosen file (whole, moved over the old one), with ".csv" added to a name
        without an extension. A cancelled chooser writes nothing; a failed save prints one line naming
        what and the file (see SaveFailures). */
    void launchExport (const juce::String& what, std::function<bool (const juce::File&)> save);

    /** The file an export of the chosen one writes. */
    static juce::File exportTarget (const juce::File& chosen);

    /** Import: importFile reads the chosen existing file and changes nothing when it cannot take it
        whole (one line then). done (imported) follows, also after a cancel or a folder. */
    void launchImport (std::function<bool (const juce::File&, juce::String& error)> importFile,
                       std::function<void (bool imported)> done);

private:
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE (CsvFileChooser)
};
