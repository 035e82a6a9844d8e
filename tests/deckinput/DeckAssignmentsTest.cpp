/*
 * Tests DeckAssignments, a table of five keys (control, then deck1 to deck4) that each hold one
 * sender address and live in a JSON file in the data folder. Each test starts from a cleared
 * temporary home, so the default file is fresh and absent. load is fed missing, malformed, hostile
 * and oversized files and must assign nothing it cannot read. assign, lookUp and accepts decide
 * which sender a key takes, and save writes every key so that load can read them back.
 */
#include "deckinput/DeckAssignments.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
class DeckAssignmentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        // Taken after the home is cleared, so the path points into the fresh temporary data
        // folder.
        file = DeckAssignments::getDefaultFile();
    }

    juce::File file;
};
} // namespace

TEST_F (DeckAssignmentsTest, FileLivesInTheDataFolder)
{
    EXPECT_EQ (file, testsupport::getExpectedDataFolder().getChildFile ("deck_assignments.json"));
}

TEST_F (DeckAssignmentsTest, LoadsOnlyTheNonEmptyEntriesOfAnObject)
{
    struct Case
    {
        const char* what;
        const char* text;  // nullptr: no file
        // Indexed by key number, with 0 as control; entries left out of a brace list are nullptr,
        // so {} expects every key absent.
        const char* expected[DeckAssignments::numKeys]; // nullptr: absent
    };

    // The number case shows a non-string scalar kept as its text, 42 becoming "42"; in the
    // every-key case deck5 lies past the last key and loads nowhere.
    const Case cases[] = {
        { "no file", nullptr, {} },
        { "only deck2", R"({"deck2": "192.168.1.20"})", { nullptr, nullptr, "192.168.1.20" } },
        { "empty control", R"({"control": "", "deck3": "10.0.0.3"})", { nullptr, nullptr, nullptr, "10.0.0.3" } },
        { "number", R"({"deck1": 42})", { nullptr, "42" } },
        { "every key", R"({"control": "a", "deck1": "b", "deck2": "c", "deck3": "d", "deck4": "e", "deck5": "f"})",
          { "a", "b", "c", "d", "e" } },
        { "flags and nested values are not addresses", R"({"deck1": true, "deck2": [1], "deck3": {"a": 1}})",
          { nullptr, "1" } },
        { "array", R"(["10.0.0.1"])", {} },
        { "bare string", R"("10.0.0.1")", {} },
        { "broken JSON", R"({"deck1": "10.0.0.1")", {} },
    };

    for (const auto& c : cases)
    {
        // Deleted before every case, so a case without text runs against an absent file rather
        // than the last case's file.
        file.deleteFile();
        if (c.text != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.text));
        }

        const auto loaded = DeckAssignments::load (file);
        for (int key = 0; key < DeckAssignments::numKeys; ++key)
        {
            // lookUp gives an optional; value_or puts a wrong but present value into the failure
            // message.
            const auto address = loaded.lookUp (key);
            if (c.expected[key] == nullptr)
                EXPECT_FALSE (address.has_value()) << c.what << " key " << key;
            else
                EXPECT_EQ (address.value_or ("(absent)"), c.expected[key]) << c.what << " key " << key;
        }
    }
}

TEST_F (DeckAssignmentsTest, HostileFilesAssignNothing)
{
    // A directory in the file's place, nesting deep enough to exhaust a recursive parser, a file too large.
    file.createDirectory();
    // Key 1 (deck1) stands for the whole table in these hostile cases.
    EXPECT_FALSE (DeckAssignments::load (file).lookUp (1));
    file.deleteRecursively();

    // 200000 opening brackets with no closing ones.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("[", 200000)));
    EXPECT_FALSE (DeckAssignments::load (file).lookUp (1));

    // A valid deck1 entry is followed by a pad of 2 << 20, that is 2097152, x characters, so an
    // empty result here comes from the file's size and not from its content.
    ASSERT_TRUE (file.replaceWithText (R"({"deck1": "10.0.0.1", "pad": ")" + juce::String::repeatedString ("x", 2 << 20) + "\"}"));
    EXPECT_FALSE (DeckAssignments::load (file).lookUp (1));
}

TEST_F (DeckAssignmentsTest, AcceptsOnlyTheAssignedSender)
{
    DeckAssignments a;
    a.assign (0, "10.0.0.1");
    a.assign (2, "");
    // Key 5 is out of range and must be ignored rather than stored.
    a.assign (5, "10.0.0.5"); // only keys 0 to 4 exist

    EXPECT_TRUE (a.accepts (0, "10.0.0.1"));
    EXPECT_FALSE (a.accepts (0, "10.0.0.10"));
    EXPECT_FALSE (a.accepts (1, "10.0.0.1"));  // absent
    EXPECT_FALSE (a.accepts (2, ""));          // empty assigns nothing
    EXPECT_FALSE (a.lookUp (5));
    EXPECT_FALSE (a.lookUp (1));               // looking up adds nothing
    // The empty assignment is still stored: lookUp finds it, even though accepts refused it above.
    EXPECT_EQ (a.lookUp (2).value_or ("(absent)"), "");
}

TEST_F (DeckAssignmentsTest, SaveWritesAllFiveKeysInOrderAndLoadsBack)
{
    DeckAssignments a;
    a.assign (2, "192.168.1.20");
    a.assign (0, "192.168.1.10");
    // Key 2 is assigned before key 0, yet the text below lists the keys by index, and the
    // unassigned ones are written as empty strings.
    ASSERT_TRUE (a.save (file));

    const auto text = file.loadFileAsString();
    // JUCE's multi-line form, with its CR LF line ends.
    EXPECT_EQ (text, "{\r\n  \"control\": \"192.168.1.10\",\r\n  \"deck1\": \"\",\r\n  \"deck2\": \"192.168.1.20\",\r\n"
                     "  \"deck3\": \"\",\r\n  \"deck4\": \"\"\r\n}");

    const auto loaded = DeckAssignments::load (file);
    EXPECT_TRUE (loaded.accepts (0, "192.168.1.10"));
    EXPECT_TRUE (loaded.accepts (2, "192.168.1.20"));
    // deck1 was saved as an empty string, so it loads back absent, like the empty control case in
    // the load test.
    EXPECT_FALSE (loaded.lookUp (1));
}
