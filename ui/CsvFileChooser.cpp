/*
 * Shows an asynchronous CSV file chooser, starting in the documents folder or else the home
 * folder, and passes the chosen file to a callback. launchExport turns the chosen file into an
 * export target and notes whether saving it succeeded. launchImport runs the import on an existing
 * file, prints why it failed, and reports through done whether anything was imported.
 */
#include "ui/CsvFileChooser.h"

#include "common/SaveFailures.h"

#include <cstdio>

juce::String CsvFileChooser::titleFor (Mode mode)
{
    return mode == Mode::save ? "Select a file to save" : "Select a file to open";
}

juce::File CsvFileChooser::startFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void CsvFileChooser::launch (Mode mode, std::function<void (const juce::File&)> onChosen)
{
    // A new chooser for each launch, titled for what it does; one still showing goes away with it.
    chooser = std::make_unique<juce::FileChooser> (titleFor (mode), startFolder(), "*.csv", true);

    const int flags = mode == Mode::save
                          ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                          : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // The callback is moved into the completion lambda; getResult gives an empty File when the
    // chooser is cancelled.
    chooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
    {
        if (onChosen)
            onChosen (finished.getResult());
    });
}

juce::File CsvFileChooser::exportTarget (const juce::File& chosen)
{
    // For example, a typed name "shows" becomes shows.csv, while data.txt keeps its extension.
    return chosen.getFileExtension().isEmpty() ? chosen.withFileExtension ("csv") : chosen;
}

void CsvFileChooser::launchExport (const juce::String& what, std::function<bool (const juce::File&)> save)
{
    launch (Mode::save, [what, save = std::move (save)] (const juce::File& file)
    {
        if (file == juce::File())
            return; // cancelled

        // The Import chooser lists *.csv files only: a name typed without an extension gets one.
        const auto target = exportTarget (file);
        // The save result goes to SaveFailures together with the target and the action word, so a
        // failed export is noted there.
        SaveFailures::note (target, save (target), what, "exported");
    });
}

void CsvFileChooser::launchImport (std::function<bool (const juce::File&, juce::String&)> importFile,
                                   std::function<void (bool)> done)
{
    launch (Mode::open, [importFile = std::move (importFile), done = std::move (done)] (const juce::File& file)
    {
        bool imported = false;
        // A cancelled chooser gives an empty File, which is not an existing file, so done then
        // gets false.
        if (file.existsAsFile())
        {
            juce::String error;
            imported = importFile (file, error);
            if (! imported)
                std::printf ("Error: %s\n", ("nothing imported from " + file.getFullPathName() + ": " + error).toRawUTF8());
        }
        if (done)
            done (imported);
    });
}
