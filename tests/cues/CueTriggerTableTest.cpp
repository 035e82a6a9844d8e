/*
 * Tests the table that decides which cue script fires as a playback position is reported step by
 * step. Triggers are added per track between beginRebuild and finishRebuild, selectTrack picks the
 * ones in force, and check compares each position with the one before to find a trigger crossed
 * going forward. Steps run in order on one table, since each result depends on earlier positions.
 */
#include "cues/CueTriggerTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct Step
{
    double position;
    int firedScriptId; // 0: nothing fires
    // The trigger's own time, not the position reported: a step to 10.03 that crosses 10 reports
    // 10.
    double firedTime = 0;
};

struct RuleCase
{
    const char* name;
    std::vector<CueTrigger> triggers;
    std::vector<Step> steps;
};

// Every trigger goes under "Track" and that track is selected, so check works on these triggers
// straight away.
CueTriggerTable makeTable (const std::vector<CueTrigger>& triggers)
{
    CueTriggerTable table;
    table.beginRebuild();
    for (const auto& trigger : triggers)
        table.add ("Track", trigger);
    table.finishRebuild();
    table.selectTrack ("Track");
    return table;
}
} // namespace

TEST (CueTriggerTable, TriggerRule)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A first check with no earlier position, as at 120, fires only the earliest cue. Two cues
    // crossed in one step fire just the earlier, and 10.02 never fires since it is already behind
    // at 10.03. After a jump back the cue that fired last stays silent until another cue has
    // fired; a NaN step fires nothing and later steps carry on.
    const RuleCase cases[] = {
        { "passing a cue fires it once", { { 10, 100 } }, { { 9.96, 0 }, { 10.0, 100, 10 }, { 10.04, 0 } } },
        { "a step that ends before the cue", { { 10, 100 } }, { { 9.96, 0 }, { 9.999, 0 } } },
        { "two cues in one step: only the first", { { 10.02, 101 }, { 10, 100 } },
          { { 9.99, 0 }, { 10.03, 100, 10 }, { 10.07, 0 } } },
        { "start at 120 s fires the first cue only", { { 10, 100 }, { 60, 101 } },
          { { 120, 100, 10 }, { 120.04, 0 } } },
        { "jumping back does not fire the last cue again", { { 10, 100 } },
          { { 9.96, 0 }, { 10, 100, 10 }, { 5, 0 }, { 9.96, 0 }, { 10, 0 }, { 10.04, 0 } } },
        { "a jump backwards fires nothing", { { 10, 100 }, { 20, 101 } },
          { { 9.96, 0 }, { 10, 100, 10 }, { 19.96, 0 }, { 20, 101, 20 }, { 15, 0 }, { 5, 0 } } },
        { "after another cue, the earlier one fires again", { { 10, 100 }, { 20, 101 } },
          { { 9.96, 0 }, { 10, 100, 10 }, { 19.96, 0 }, { 20, 101, 20 }, { 5, 0 }, { 9.96, 0 }, { 10, 100, 10 } } },
        // Two cues sharing one script are two triggers: the second is not taken for the first.
        { "a shared script fires at each of its cues", { { 10, 100 }, { 20, 100 } },
          { { 9.96, 0 }, { 10, 100, 10 }, { 19.96, 0 }, { 20, 100, 20 } } },
        { "a NaN position fires nothing", { { 10, 100 } }, { { nan, 0 }, { 9.96, 0 }, { 10, 100, 10 } } },
    };

    for (const auto& c : cases)
    {
        auto table = makeTable (c.triggers);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto& step = c.steps[i];
            const auto fired = table.check (step.position);
            if (step.firedScriptId == 0)
            {
                EXPECT_FALSE (fired.has_value()) << c.name << ", step " << i;
            }
            else
            {
                ASSERT_TRUE (fired.has_value()) << c.name << ", step " << i;
                EXPECT_EQ (fired->scriptId, step.firedScriptId) << c.name << ", step " << i;
                EXPECT_EQ (fired->time, step.firedTime) << c.name << ", step " << i;
            }
        }
    }
}

TEST (CueTriggerTable, TwoScriptsAtOnePositionFireOnlyOne)
{
    // Both triggers sit at 10 s; across all four steps only one fires, and which one is not
    // checked.
    auto table = makeTable ({ { 10, 100 }, { 10, 101 } });
    int firings = 0;
    for (double position : { 9.96, 10.0, 10.04, 10.08 })
        firings += table.check (position).has_value() ? 1 : 0;
    EXPECT_EQ (firings, 1);
}

TEST (CueTriggerTable, ActiveTriggersAreTheSelectedTracksSortedByTime)
{
    CueTriggerTable table;
    table.beginRebuild();
    table.add ("A", { 30, 102 });
    table.add ("B", { 5, 103 });
    table.add ("A", { 10, 100 });
    table.finishRebuild();

    table.selectTrack ("A");
    ASSERT_EQ (table.getActiveTriggers().size(), 2u);
    // Sorted by time though added 30 then 10, and track "B"'s trigger is left out.
    EXPECT_EQ (table.getActiveTriggers()[0], (CueTrigger { 10, 100 }));
    EXPECT_EQ (table.getActiveTriggers()[1], (CueTrigger { 30, 102 }));

    table.selectTrack ("a"); // titles compare exactly
    EXPECT_TRUE (table.getActiveTriggers().empty());
    EXPECT_FALSE (table.check (40).has_value());
}

// A compile pass replaces every trigger, and the selected track follows without a new selectTrack.
TEST (CueTriggerTable, RebuildRetiresMovedAndDeletedCues)
{
    auto table = makeTable ({ { 10, 100 }, { 20, 101 } });
    // This sets the previous position to 9.96, so without the rebuild the step to 10.0 would fire
    // the old 10 s cue.
    EXPECT_FALSE (table.check (9.96).has_value());

    // The 10 s cue moves to 30 s, the 20 s cue is deleted.
    table.beginRebuild();
    table.add ("Track", { 30, 100 });
    // Until the pass ends, the old triggers stay in force.
    ASSERT_EQ (table.getActiveTriggers().size(), 2u);
    table.finishRebuild();

    ASSERT_EQ (table.getActiveTriggers().size(), 1u);
    // None of the retired times fire, though these steps cross both 10 and 20.
    for (double position : { 10.0, 10.04, 19.96, 20.0, 20.04, 29.96 })
        EXPECT_FALSE (table.check (position).has_value()) << position;
    const auto fired = table.check (30.0);
    ASSERT_TRUE (fired.has_value());
    EXPECT_EQ (*fired, (CueTrigger { 30, 100 }));

    // A pass with no cues for the track leaves nothing to fire.
    table.beginRebuild();
    table.finishRebuild();
    EXPECT_TRUE (table.getActiveTriggers().empty());
}
