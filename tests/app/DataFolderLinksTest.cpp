// A link where a file the program keeps (or its cache folder) should be: the program writes through it
// with nothing, changes the mode of nothing it points to, leaves the link itself in place, and names it
// in one line however often it tries.
#include "app/Settings.h"
#include "cues/CueStore.h"
#include "cues/OffsetStore.h"
#include "deckinput/DeckAssignments.h"
#include "deckinput/DeckDatagramHandler.h"
#include "deckinput/DeckReceiverState.h"
#include "deckinput/RecordingDeckOutputs.h"
#include "deckinput/WaveformCache.h"
#include "messaging/ChatLog.h"
#include "platform/DataFolder.h"
#include "platform/SecretProtection.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"
#include "tools/deck-sim/DeckSimMessages.h"
#include "tools/deck-sim/DeckSimWaveform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string linkTarget (const juce::File& link)
{
    char buffer[4096];
    const auto n = ::readlink (link.getFullPathName().toRawUTF8(), buffer, sizeof (buffer));
    return n > 0 ? std::string (buffer, (size_t) n) : std::string();
}

int countOf (const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
        ++n;
    return n;
}

Settings defaultSettings()
{
    Settings settings;
    settings.setDefaults();
    return settings;
}

// A finished waveform file from an assigned sender, as the receiver writes it into the cache folder.
void receiveWaveform (const std::string& key)
{
    DeckReceiverState state;
    RecordingDeckOutputs outputs;
    WaveformCache cache (platform::getDataFolder().getChildFile ("cache"), {});
    DeckDatagramHandler::Config config;
    config.waveformCache = &cache;
    DeckDatagramHandler handler (state.share(), config, outputs);
    state.deckAssignments.assign (0, "127.0.0.1");
    const auto live = decksim::mixerMessage ({});
    handler.handle (live.data(), live.size(), "127.0.0.1", 0);
    const std::string file = "waveform bytes";
    const auto piece = decksim::waveformPiece (key, (int64_t) file.size(), 0, reinterpret_cast<const uint8_t*> (file.data()),
                                               file.size());
    handler.handle (piece.data(), piece.size(), "127.0.0.1", 0);
}
} // namespace

TEST (DataFolderLinks, ALinkInAKeptFilesPlaceIsLeftAloneAndNamedOnce)
{
    struct Case
    {
        const char* name; // inside the data folder
        std::string pointedTo; // what the file the link points to holds ("" for a folder)
        std::function<void()> write;
    };
    const std::string key (32, 'k');
    const std::vector<Case> cases {
        { "settings.json", "{ \"fps\": 30 }", [] { defaultSettings().save (Settings::getDefaultFile(), {}); } },
        { "deck_assignments.json", "{}",
          []
          {
              DeckAssignments assignments;
              assignments.assign (1, "127.0.0.1");
              assignments.save (DeckAssignments::getDefaultFile());
          } },
        { "last_cues.csv", "Cue,Song,1,\n", [] { CueStore::writeCues (CueStore::getDefaultFile(), { Cue { "", 2.0f, "Song", "Cue 2" } }); } },
        { "last_offsets.csv", "Song,1\n",
          []
          {
              OffsetStore store; // reads through the link, which is only read
              store.setOffset ("Another", 3.0f);
              store.saveToDefaultFile();
          } },
        { "chatlog.txt", "[1:00:00pm]\tsomeone else's line\n", [] { EXPECT_FALSE (ChatLog (ChatLog::defaultFile()).isOpen()); } },
        // A key, and a file that is not one (which would be replaced if it were the key file itself).
        { "secret.key", std::string (32, 'K'),
          []
          {
              auto settings = defaultSettings();
              settings.secret = juce::String::repeatedString ("s", 32);
              settings.save (Settings::getDefaultFile(), {});
              EXPECT_TRUE (platform::SecretProtection::protect ("secret").isEmpty());
          } },
        { "cache", "", [key] { receiveWaveform (key); } },
        { "cache/kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", "an old waveform", [key] { receiveWaveform (key); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testsupport::clearTemporaryHome();
        const auto data = platform::getDataFolder();
        const auto link = data.getChildFile (c.name);
        ASSERT_TRUE (link.getParentDirectory().createDirectory());

        // What the link points to: outside the data folder, readable by others, as another's file may be.
        const auto pointedTo = testsupport::getTemporaryHome().getChildFile ("elsewhere").getChildFile (link.getFileName());
        ASSERT_TRUE (pointedTo.getParentDirectory().createDirectory());
        if (c.pointedTo.empty())
            ASSERT_TRUE (pointedTo.createDirectory());
        else
            ASSERT_TRUE (pointedTo.replaceWithText (c.pointedTo, false, false, nullptr));
        ::chmod (pointedTo.getFullPathName().toRawUTF8(), c.pointedTo.empty() ? 0755 : 0644);
        ASSERT_EQ (::symlink (pointedTo.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        testsupport::StdoutCapture output;
        c.write();
        c.write(); // as the autosave tries again
        const auto text = output.getText();

        EXPECT_EQ (linkTarget (link), pointedTo.getFullPathName().toStdString());
        EXPECT_EQ (testsupport::permissionsOf (pointedTo), c.pointedTo.empty() ? 0755u : 0644u);
        if (c.pointedTo.empty())
            EXPECT_EQ (pointedTo.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
        else
            EXPECT_EQ (pointedTo.loadFileAsString().toStdString(), c.pointedTo);
        EXPECT_EQ (countOf (text, "Error: " + link.getFullPathName().toStdString() + " is a link"), 1) << text;

        // Nothing was left beside it either (no temporary file, no copy).
        for (const auto& child : link.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            EXPECT_TRUE (child == link || ! child.getFileName().startsWith ("." + link.getFileName())) << child.getFullPathName();
    }
}
