/*
 * Exercises ChannelSourceMatrix, a grid with one column per channel and two rows, Timecode and
 * Metronome, built from a Routing map of channel index to source code. The cases cover how a map
 * becomes columns and ticks and comes back with one entry per column. They also cover where mouse
 * presses land, how the channel count may change, and that the row-name cells draw alike whatever
 * is ticked.
 */
#include "ui/ChannelSourceMatrix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Routing = ChannelSourceMatrix::Routing;

struct ChannelSourceMatrixTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;

    /** Each column as "T", "M" or "-". */
    static std::string ticks (const ChannelSourceMatrix& matrix)
    {
        std::string shown;
        for (int c = 0; c < matrix.getNumChannels(); ++c)
            shown += matrix.isTicked (0, c) ? (matrix.isTicked (1, c) ? '!' : 'T') : (matrix.isTicked (1, c) ? 'M' : '-');
        return shown;
    }

    /** A real mouse press at (x, y) in the matrix's own coordinates. */
    static void pressAt (ChannelSourceMatrix& matrix, float x, float y)
    {
        const juce::Point<float> at (x, y);
        const auto now = juce::Time::getCurrentTime();
        // The event is built by hand and passed straight to mouseDown, so no window or real
        // pointer is needed.
        matrix.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                            juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            &matrix, &matrix, now, at, now, 1, false));
    }
};
} // namespace

TEST_F (ChannelSourceMatrixTest, ARoutingMapShowsItsColumnsAndTicksAndComesBackOnePerColumn)
{
    struct Case
    {
        const char* name;
        Routing routing;
        std::string shown;
        Routing back;
    };
    // Columns run from 0 up to the highest index in the map, with missing channels filled in as 0:
    // { 5, 1 } gives six columns. The grid is an 80-pixel name column plus 60 per channel, over a
    // 24-pixel header and two 30-pixel rows.
    const std::vector<Case> cases {
        { "LTC on 1, clicks on 2", { { 0, 1 }, { 1, 2 } }, "TM", { { 0, 1 }, { 1, 2 } } },
        { "one entry on channel 6", { { 5, 1 } }, "-----T", { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 1 } } },
        { "an unknown code counts but ticks nothing", { { 2, 3 }, { 0, 2 } }, "M--", { { 0, 2 }, { 1, 0 }, { 2, 0 } } },
        { "empty", {}, "", {} },
        { "the highest channel index", { { 255, 2 } }, std::string (255, '-') + "M", {} },
    };

    for (const auto& c : cases)
    {
        ChannelSourceMatrix matrix (c.routing);
        EXPECT_EQ (ticks (matrix), c.shown) << c.name;
        EXPECT_EQ (matrix.getGridWidth(), 80 + 60 * (int) c.shown.size()) << c.name;
        EXPECT_EQ (matrix.getGridHeight(), 24 + 30 * 2) << c.name;
        // The 256-column case gives no map to compare, so only its size is checked.
        if (! c.back.empty() || c.routing.empty())
        {
            EXPECT_EQ (matrix.getRouting(), c.back) << c.name;
        }
        EXPECT_EQ (matrix.getRouting().size(), c.shown.size()) << c.name;
    }
}

TEST_F (ChannelSourceMatrixTest, ClicksTickMoveAndClearCellsAndMissTheHeadersAndTheOutside)
{
    ChannelSourceMatrix matrix ({ { 0, 1 }, { 2, 0 } });
    matrix.setSize (matrix.getGridWidth(), matrix.getGridHeight());
    ASSERT_EQ (ticks (matrix), "T--");

    struct Click
    {
        float x, y;
        const char* after;
    };
    // With three columns the cells span x 80 to 260 and y 24 to 84: x 110 is in column 1 (80 to
    // 140) and y 69 in the Metronome row (54 to 84). Presses on the edges, in the header or past
    // the grid change nothing.
    const std::vector<Click> clicks {
        { 110.0f, 69.0f, "M--" },  // the Metronome cell of column 1 takes the tick from Timecode
        { 110.0f, 69.0f, "---" },  // clicking a ticked cell clears it
        { 230.0f, 25.0f, "--T" },  // just inside Timecode of column 3
        { 80.0f, 50.0f, "--T" },   // the name column's edge
        { 200.0f, 24.0f, "--T" },  // the header row's edge
        { 150.0f, 10.0f, "--T" },  // a header cell
        { 150.0f, 84.5f, "--T" },  // below the last row
        { 260.5f, 40.0f, "--T" },  // right of the last column
        { 141.0f, 54.0f, "-MT" },  // column 2, Metronome
    };
    for (const auto& click : clicks)
    {
        pressAt (matrix, click.x, click.y);
        EXPECT_EQ (ticks (matrix), click.after) << click.x << ", " << click.y;
    }
    // Column 1 was cleared to 0, column 2 holds Metronome (2) and column 3 holds Timecode (1).
    EXPECT_EQ (matrix.getRouting(), (Routing { { 0, 0 }, { 1, 2 }, { 2, 1 } }));
}

TEST_F (ChannelSourceMatrixTest, TheChannelCountTakesOneTo256AndKeepsTheCellsThatRemain)
{
    ChannelSourceMatrix matrix ({ { 0, 1 }, { 3, 2 } });
    ASSERT_EQ (ticks (matrix), "T--M");

    // Counts outside 1 to 256 are ignored and leave every column and tick as it was.
    for (int ignored : { 0, -1, 257 })
    {
        matrix.setNumChannels (ignored);
        EXPECT_EQ (ticks (matrix), "T--M") << ignored;
    }

    // Shrinking to two drops column 4 with its tick, and growing back adds empty columns rather
    // than restoring it.
    matrix.setNumChannels (2);
    matrix.setNumChannels (4);
    EXPECT_EQ (ticks (matrix), "T---"); // column 4's tick went with it

    matrix.setNumChannels (256);
    EXPECT_EQ (matrix.getRouting().size(), 256u);
    EXPECT_EQ (matrix.getRouting().count (255), 1u);

    ChannelSourceMatrix empty ({});
    empty.setNumChannels (0);
    EXPECT_EQ (empty.getNumChannels(), 0);
    EXPECT_TRUE (empty.getRouting().empty());
}

TEST_F (ChannelSourceMatrixTest, TheRowNamesKeepTheirFaceWhateverIsTickedAboveThem)
{
    // The tick is drawn in a face of its own; the names after it must not take that face.
    auto nameCells = [] (const Routing& routing) {
        ChannelSourceMatrix matrix (routing);
        matrix.setSize (matrix.getGridWidth(), matrix.getGridHeight());
        // Only the row-name column below the header is captured: x 0 to 80, y 24 to 84.
        return matrix.createComponentSnapshot ({ 0, 24, 80, 60 }, false);
    };
    const auto plain = nameCells ({ { 0, 0 }, { 1, 0 } });
    // Each routing ticks a cell beside the names, and the name pixels must match those drawn with
    // nothing ticked.
    for (const auto& routing : { Routing { { 0, 1 }, { 1, 0 } }, Routing { { 0, 1 }, { 1, 2 } }, Routing { { 0, 2 }, { 1, 1 } } })
    {
        const auto shown = nameCells (routing);
        int differing = 0;
        for (int y = 0; y < plain.getHeight(); ++y)
            for (int x = 0; x < plain.getWidth(); ++x)
                differing += plain.getPixelAt (x, y) != shown.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}
