#include "ui/CsvFileChooser.h"

CsvFileChooser::CsvFileChooser()
    : chooser ("Select a file to save", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.csv",
               true)
{
}

void CsvFileChooser::launch (Mode mode, std::function<void (const juce::File&)> onChosen)
{
    const int flags = mode == Mode::save
                          ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                          : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    chooser.launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
    {
        if (onChosen)
            onChosen (finished.getResult());
    });
}
