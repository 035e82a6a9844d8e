#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The chooser that the cue list and the setlist share for their Export and Import: "Select a file to
    save", starting in the user's documents folder, "*.csv", the native dialog. Tests replace launch,
    so no dialog is needed to drive Export and Import. Message thread. */
class CsvFileChooser
{
public:
    enum class Mode
    {
        save, // a single file, without an overwrite warning
        open  // a single existing file
    };

    CsvFileChooser();
    virtual ~CsvFileChooser() = default;

    /** Shows the chooser; onChosen gets the chosen file later, an empty File when it was cancelled.
        A chooser already showing is replaced. */
    virtual void launch (Mode mode, std::function<void (const juce::File&)> onChosen);

private:
    juce::FileChooser chooser;

    JUCE_DECLARE_NON_COPYABLE (CsvFileChooser)
};
