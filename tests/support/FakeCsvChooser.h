#pragma once

#include "ui/CsvFileChooser.h"

#include <vector>

namespace testsupport
{
/** Answers every Export and Import at once with a set file (an empty File is a cancelled chooser),
    and keeps the modes it was launched in. */
struct FakeCsvChooser : CsvFileChooser
{
    juce::File answer;
    std::vector<Mode> launches;

    void launch (Mode mode, std::function<void (const juce::File&)> onChosen) override
    {
        launches.push_back (mode);
        onChosen (answer);
    }

    /** Puts a fake chooser into a component with setFileChooser and returns it. */
    template <typename Component>
    static FakeCsvChooser& installIn (Component& component)
    {
        auto chooser = std::make_unique<FakeCsvChooser>();
        auto& fake = *chooser;
        component.setFileChooser (std::move (chooser));
        return fake;
    }
};
} // namespace testsupport
