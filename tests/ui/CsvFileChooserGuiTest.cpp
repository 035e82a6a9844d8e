/*
 * Shows the real CsvFileChooser dialog and checks its title, its start folder and what a cancel
 * returns. This runs once with the user's Documents folder missing and once with it created. The
 * fixture finds the dialog among the top-level windows and finds its file browser by searching the
 * children depth first.
 */
#include "support/TestSupport.h"
#include "ui/CsvFileChooser.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
struct CsvFileChooserGuiTest : ::testing::Test
{
    // Each test starts from an empty temporary home, so Documents is absent in the first pass and
    // startFolder falls back to home.
    CsvFileChooserGuiTest() { testsupport::clearTemporaryHome(); }

    /** The chooser's dialog while it shows. */
    static juce::FileChooserDialogBox* findDialog()
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return box;
        return nullptr;
    }

    static juce::FileBrowserComponent* findBrowser (juce::Component& parent)
    {
        // Depth first: the first browser found among the children wins; returns nullptr if there
        // is none.
        if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&parent))
            return browser;
        for (auto* child : parent.getChildren())
            if (auto* browser = findBrowser (*child))
                return browser;
        return nullptr;
    }

    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (CsvFileChooserGuiTest, EachChooserSaysWhatItIsForAndStartsInAFolderThatIsThere)
{
    struct Case
    {
        CsvFileChooser::Mode mode;
        const char* title;
    };
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    for (const bool withDocuments : { false, true })
    {
        if (withDocuments)
        {
            ASSERT_TRUE (documents.createDirectory());
        }
        const auto start = withDocuments ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        EXPECT_EQ (CsvFileChooser::startFolder(), start);

        for (const auto& c : { Case { CsvFileChooser::Mode::open, "Select a file to open" },
                               Case { CsvFileChooser::Mode::save, "Select a file to save" } })
        {
            SCOPED_TRACE (c.title);
            EXPECT_EQ (CsvFileChooser::titleFor (c.mode), c.title);

            CsvFileChooser chooser;
            std::optional<juce::File> chosen;
            chooser.launch (c.mode, [&] (const juce::File& file) { chosen = file; });
            // The dialog appears asynchronously, so messages are pumped until it is found, for up
            // to ten seconds.
            ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return findDialog() != nullptr; }, std::chrono::seconds (10)));

            auto* dialog = findDialog();
            EXPECT_EQ (dialog->getName(), c.title);
            auto* browser = findBrowser (*dialog);
            ASSERT_NE (browser, nullptr);
            EXPECT_EQ (browser->getRoot(), start);
            // No file name offered where the documents folder is missing ("Documents" was).
            for (auto* child : browser->getChildren())
            {
                if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                {
                    EXPECT_NE (editor->getText(), "Documents");
                }
            }

            // Closing with result 0 is a cancel, and the callback must then receive an empty File.
            dialog->exitModalState (0); // cancelled
            ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return chosen.has_value(); }, std::chrono::seconds (10)));
            EXPECT_EQ (*chosen, juce::File());
        }
    }
}
