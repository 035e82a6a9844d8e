/*
 * Checks TimecodeEngine, which turns a deck position plus deck and main offsets at a frame rate
 * into a frame index. It publishes that index's label to a CurrentTimecode and queues the labels
 * of frames passed over since the previous update on an SpscQueue. Each test wires an engine to
 * its own published value and queue, calls update with chosen times, then reads back the label,
 * the queue and the last frame index. LabelCounter counts labels the slow way, with carries and
 * drop-frame skips, as an independent reference for the long run. Further tests pin which updates
 * are refused and the deck time published with each message.
 */
#include "timecode/TimecodeEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Renders a queued record through TimecodeLabel, so queued and published labels compare as the
// same text.
std::string text (const SMPTETimecode& record)
{
    return TimecodeLabel { record.hours, record.mins, record.secs, record.frame }.toString().toStdString();
}

std::string text (const CurrentTimecode& current)
{
    return current.load().toString().toStdString();
}

/** Counts labels one by one the way a timecode reader does, independently of the frame index arithmetic. */
struct LabelCounter
{
    int labelsPerSecond;
    bool dropFrame;
    int hours = 0, minutes = 0, seconds = 0, frames = 0;

    // Steps one label, carrying from frames to seconds, minutes and hours and wrapping the day at
    // 24 hours. With drop-frame counting, each new minute not divisible by ten starts at frame 2.
    // So 00:00:59:29 is followed by 00:01:00:02, but 00:09:59:29 is followed by 00:10:00:00.
    void advance()
    {
        if (++frames < labelsPerSecond)
            return;
        frames = 0;
        if (++seconds < 60)
            return;
        seconds = 0;
        if (++minutes == 60)
        {
            minutes = 0;
            hours = (hours + 1) % 24;
        }
        if (dropFrame && minutes % 10 != 0)
            frames = 2;
    }

    TimecodeLabel label() const { return { uint8_t (hours), uint8_t (minutes), uint8_t (seconds), uint8_t (frames) }; }
    std::string text() const { return label().toString().toStdString(); }
};

class TimecodeEngineTest : public ::testing::Test
{
protected:
    /** A position well inside frame index, so rounding never moves it to a neighbour. */
    static double insideFrame (int64_t index, double fps) { return (static_cast<double> (index) + 0.5) / fps; }

    // Index 500 at 25 fps gives 500.5 / 25 = 20.02 s with no offsets, so the engine should land on
    // index 500.
    bool updateToFrame (int64_t index, double fps) { return engine.update (insideFrame (index, fps), 0.0f, 0.0, fps); }

    // Drains the queued labels in order, leaving the queue empty for the next check.
    std::vector<std::string> takeQueued()
    {
        std::vector<std::string> labels;
        SMPTETimecode record {};
        while (ltcQueue.tryDequeue (record))
            labels.push_back (text (record));
        return labels;
    }

    std::string published() const { return text (current); }

    CurrentTimecode current;
    // The tests here expect at most seven labels waiting in a queue built with 7.
    SpscQueue<SMPTETimecode> ltcQueue { 7 };
    // Declared after current and ltcQueue, so both already exist when the engine is built from
    // them.
    TimecodeEngine engine { current, ltcQueue };
};
} // namespace

// Each case gets a fresh engine and a published value preset to 09:09:09:09, so a label matches
// only if update published it. Position and both offsets add up: 3.0 + 12.5 s is 15.5 s, frame 387
// at 25 fps, which is 00:00:15:12. At 25 fps, 25 hours plus 0.02 s wraps to 01:00:00:00. At 30
// fps, 1e9 s leaves 6400 s after whole days, giving 01:46:40:00. A sum below zero shows
// 00:00:00:00.
TEST_F (TimecodeEngineTest, PublishesTheLabelOfTheFrameIndex)
{
    struct Case
    {
        double fps;
        double seconds;
        float deckOffset;
        double mainOffset;
        const char* label;
    };
    // At 29.97 fps, index 1800 is the first frame of minute 1, labelled 00:01:00:02, and index
    // 17982 is 00:10:00:00. At 23.976 fps, 1.0 s is index 23, the last label of second 0.
    for (const auto& c : {
             Case { 25.0, 1.40, 0.0f, 0.0, "00:00:01:10" }, // the frame 35 starts exactly at 1.40 s
             Case { 25.0, 3.0, 12.5f, 0.0, "00:00:15:12" },
             Case { 25.0, 3.0, 0.5f, -1.0, "00:00:02:12" },
             Case { 25.0, 25 * 3600.0 + 0.02, 0.0f, 0.0, "01:00:00:00" },
             Case { 30.0, 1e9 + 0.01, 0.0f, 0.0, "01:46:40:00" },
             Case { 29.97, 1800.5 / 29.97, 0.0f, 0.0, "00:01:00:02" },
             Case { 29.97, 17982.5 / 29.97, 0.0f, 0.0, "00:10:00:00" },
             Case { 23.976, 1.0, 0.0f, 0.0, "00:00:00:23" },
             Case { 23.976, 1.01, 0.0f, 0.0, "00:00:01:00" },
             Case { 27.0, 1.0, 0.0f, 0.0, "00:00:01:00" },
             Case { 25.0, 3.0, -10.0f, 0.0, "00:00:00:00" },
             Case { 25.0, 1.0, 0.0f, -1e12, "00:00:00:00" },
         })
    {
        CurrentTimecode published;
        published.publish ({ 9, 9, 9, 9 });
        SpscQueue<SMPTETimecode> queue (7);
        TimecodeEngine fresh (published, queue);
        EXPECT_TRUE (fresh.update (c.seconds, c.deckOffset, c.mainOffset, c.fps)) << c.label;
        EXPECT_EQ (text (published), c.label) << c.fps << " fps at " << c.seconds << " s";
    }
}

// 2.01 s and 2.03 s are both frame 50 at 25 fps, so the second update returns false and leaves the
// hand-reset label as it is.
TEST_F (TimecodeEngineTest, SameFrameTwicePublishesNothingTheSecondTime)
{
    EXPECT_TRUE (engine.update (2.01, 0.0f, 0.0, 25.0));
    current.publish ({});
    EXPECT_FALSE (engine.update (2.03, 0.0f, 0.0, 25.0));
    EXPECT_EQ (published(), "00:00:00:00");
}

// Queuing needs a previous frame and a forward step. The first update and a step back only
// publish, while one frame forward queues that frame's label.
TEST_F (TimecodeEngineTest, FirstChangeAndStepsBackQueueNothing)
{
    EXPECT_TRUE (updateToFrame (500, 25.0));
    EXPECT_EQ (published(), "00:00:20:00");
    EXPECT_TRUE (takeQueued().empty()) << "first frame change";

    EXPECT_TRUE (updateToFrame (100, 25.0));
    EXPECT_EQ (published(), "00:00:04:00");
    EXPECT_TRUE (takeQueued().empty()) << "went backwards";

    EXPECT_TRUE (updateToFrame (101, 25.0));
    EXPECT_EQ (takeQueued(), std::vector<std::string> { "00:00:04:01" });
}

// The labels of each frame after from, up to and including to, are queued across second,
// drop-frame minute and midnight carries. 24 * 86400 frames at 24 fps is exactly one day, so the
// frame after 23:59:59:23 shows 00:00:00:00.
TEST_F (TimecodeEngineTest, FramesSkippedBetweenMessagesAreQueuedInOrder)
{
    struct Case
    {
        double fps;
        int64_t from, to;
        std::vector<std::string> queued;
    };
    for (const auto& c : std::vector<Case> {
             { 25.0, 98, 102, { "00:00:03:24", "00:00:04:00", "00:00:04:01", "00:00:04:02" } },
             { 29.97, 1797, 1801, { "00:00:59:28", "00:00:59:29", "00:01:00:02", "00:01:00:03" } },
             { 29.97, 17980, 17982, { "00:09:59:29", "00:10:00:00" } },
             { 24.0, 24 * 86400 - 2, 24 * 86400 + 1, { "23:59:59:23", "00:00:00:00", "00:00:00:01" } },
         })
    {
        CurrentTimecode published;
        SpscQueue<SMPTETimecode> queue (7);
        TimecodeEngine fresh (published, queue);
        fresh.update (insideFrame (c.from, c.fps), 0.0f, 0.0, c.fps);
        fresh.update (insideFrame (c.to, c.fps), 0.0f, 0.0, c.fps);

        std::vector<std::string> queued;
        SMPTETimecode record {};
        while (queue.tryDequeue (record))
            queued.push_back (text (record));
        EXPECT_EQ (queued, c.queued) << c.fps << " fps, " << c.from << " to " << c.to;
    }
}

// A jump of a million frames queues only the seven labels straight after the old index, frames 101
// to 107; the rest are not queued.
TEST_F (TimecodeEngineTest, JumpsForwardQueueOnlyWhatFitsRightAfterTheOldIndex)
{
    updateToFrame (100, 25.0);
    updateToFrame (1'000'100, 25.0);
    EXPECT_EQ (takeQueued(), (std::vector<std::string> { "00:00:04:01", "00:00:04:02", "00:00:04:03", "00:00:04:04",
                                                         "00:00:04:05", "00:00:04:06", "00:00:04:07" }));

    // A jump near the end of the index range is just as cheap: it must return, not walk 10^18 frames.
    ASSERT_TRUE (engine.update (3e17, 0.0f, 0.0, 30.0));
    // 3e17 s at 30 fps is index 9e18, still below 2^63, and the update still queues just seven
    // labels.
    EXPECT_EQ (engine.getLastFrameIndex(), static_cast<int64_t> (9e18));
    EXPECT_EQ (takeQueued().size(), 7u);

    // With a part-filled queue only the free slots are used.
    updateToFrame (1000, 25.0);
    updateToFrame (1003, 25.0);
    updateToFrame (1100, 25.0);
    EXPECT_EQ (takeQueued(), (std::vector<std::string> { "00:00:40:01", "00:00:40:02", "00:00:40:03", "00:00:40:04",
                                                         "00:00:40:05", "00:00:40:06", "00:00:40:07" }));
}

// Frame 250 at 25 fps, 00:00:10:00, is the baseline. Each case below must return false and leave
// the label, the last index and the queue unchanged. 9.3e18 / 25 s at 25 fps is index 9.3e18,
// which is past the int64_t range.
TEST_F (TimecodeEngineTest, UnusableTimesAndRatesChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        double position;
        float deckOffset;
        double mainOffset;
        double fps;
    };

    ASSERT_TRUE (updateToFrame (250, 25.0));
    for (const auto& c : {
             Case { "NaN position", nan, 0.0f, 0.0, 25.0 },
             Case { "infinite position", inf, 0.0f, 0.0, 25.0 },
             Case { "negative infinite position", -inf, 0.0f, 0.0, 25.0 },
             Case { "position 1e300", 1e300, 0.0f, 0.0, 25.0 },
             Case { "position -1e308 overflowing to -inf", -1e308, 0.0f, 0.0, 25.0 },
             Case { "index just past 2^63", 9.3e18 / 25.0, 0.0f, 0.0, 25.0 },
             Case { "NaN deck offset", 10.0, std::numeric_limits<float>::quiet_NaN(), 0.0, 25.0 },
             Case { "infinite main offset", 10.0, 0.0f, inf, 25.0 },
             Case { "fps 0", 10.0, 0.0f, 0.0, 0.0 },
             Case { "fps 0.5", 10.0, 0.0f, 0.0, 0.5 },
             Case { "fps -25", 10.0, 0.0f, 0.0, -25.0 },
             Case { "fps NaN", 10.0, 0.0f, 0.0, nan },
             Case { "fps infinite", 10.0, 0.0f, 0.0, inf },
         })
    {
        EXPECT_FALSE (engine.update (c.position, c.deckOffset, c.mainOffset, c.fps)) << c.what;
        EXPECT_EQ (published(), "00:00:10:00") << c.what;
        EXPECT_EQ (engine.getLastFrameIndex(), 250) << c.what;
    }
    EXPECT_TRUE (takeQueued().empty());

    // The next frame queues only its own label, which shows the refused updates did not move the
    // index the engine steps from.
    EXPECT_TRUE (updateToFrame (251, 25.0));
    EXPECT_EQ (takeQueued(), std::vector<std::string> { "00:00:10:01" });
}

// Over a whole day and past its end, at every rate the outputs know: each label once and in order,
// both as published and as queued, compared with a reader's own count.
TEST_F (TimecodeEngineTest, LongRunLabelsEveryFrameOnceInOrder)
{
    // fps drives the engine; labelsPerSecond and dropFrame drive the counter, which uses 30 with
    // drop-frame counting for 29.97.
    struct Rate
    {
        double fps;
        int labelsPerSecond;
        bool dropFrame;
    };
    for (const auto& rate : { Rate { 24.0, 24, false }, Rate { 25.0, 25, false }, Rate { 29.97, 30, true },
                              Rate { 30.0, 30, false } })
    {
        CurrentTimecode published;
        SpscQueue<SMPTETimecode> queue (7);
        TimecodeEngine fresh (published, queue);
        LabelCounter counter { rate.labelsPerSecond, rate.dropFrame };

        // A drop-frame day holds 144 ten-minute blocks of 17982 labels, 6 * 24 * 17982 = 2589408
        // frames. Other rates have 86400 whole seconds, for example 2160000 frames at 25.
        const int64_t framesPerDay = rate.dropFrame ? 6 * 24 * 17982 : int64_t { 86400 } * rate.labelsPerSecond;
        ASSERT_TRUE (fresh.update (insideFrame (0, rate.fps), 0.0f, 0.0, rate.fps));
        ASSERT_EQ (text (published), counter.text());

        int64_t index = 0, mismatches = 0;
        // Runs past one day plus a minute of labels, so the count wraps through midnight and ends
        // in minute 1 of the next day, as the final check expects.
        for (int step = 0; index < framesPerDay + 60 * rate.labelsPerSecond; ++step)
        {
            // Messages a frame, two or three apart, as a deck sender's timing gives them.
            const int64_t skip = 1 + step % 3;
            index += skip;
            fresh.update (insideFrame (index, rate.fps), 0.0f, 0.0, rate.fps);

            SMPTETimecode record {};
            // Each of the skip frames passed must come off the queue in order and match the
            // counter, one label per counted step.
            for (int64_t i = 0; i < skip; ++i)
            {
                counter.advance();
                if (! queue.tryDequeue (record)
                    || TimecodeLabel { record.hours, record.mins, record.secs, record.frame } != counter.label())
                    ++mismatches;
            }
            // After those labels the queue must be empty, and the published label must be the
            // counter's current one.
            if (queue.tryDequeue (record) || published.load() != counter.label())
                ++mismatches;
            if (mismatches > 0)
            {
                ADD_FAILURE() << rate.fps << " fps: first mismatch at index " << index << ", expected "
                              << counter.text() << ", published " << text (published);
                // Stops at the first mismatch so that one error does not flood the output.
                break;
            }
        }
        EXPECT_TRUE (counter.hours == 0 && counter.minutes == 1) << rate.fps << " fps ended at " << counter.text();
    }
}

// Every accepted update publishes the deck time, which is the position plus both offsets, with a
// negative sum shown as 0 (1.0 - 3.0 + 0.5 gives 0.0). It also publishes a message count and the
// arrival time passed in. A refused update leaves all three as they were.
TEST_F (TimecodeEngineTest, EveryMessagePublishesTheDecksTimeAndWhenItArrived)
{
    uint32_t count = 0;
    double seconds = -1.0, arrival = -1.0;
    // Before any update, loadDeckTime returns false.
    EXPECT_FALSE (current.loadDeckTime (count, seconds, arrival)) << "nothing published yet";

    struct Step
    {
        double position;
        float deckOffset;
        double expectedSeconds; // main offset 0.5 s
        double fps;
    };
    // The second message stays in the same frame, the third lies before zero, the fourth is at another rate
    // (the time is the same in any rate), the last is refused.
    const Step steps[] = { { 10.0, 0.0f, 10.5, 25.0 }, { 10.01, 0.0f, 10.51, 25.0 }, { 1.0, -3.0f, 0.0, 25.0 },
                           { 20.0, 0.0f, 20.5, 30.0 }, { std::nan (""), 0.0f, 20.5, 30.0 } };
    uint32_t lastCount = 0;
    // Each step arrives 0.1 s after the one before, passed as the fifth argument of update.
    double arrivedAt = 1000.0;
    for (const auto& step : steps)
    {
        arrivedAt += 0.1;
        engine.update (step.position, step.deckOffset, 0.5, step.fps, arrivedAt);
        ASSERT_TRUE (current.loadDeckTime (count, seconds, arrival));
        EXPECT_NEAR (seconds, step.expectedSeconds, 1e-9) << step.position;
        // Only the NaN step is refused, so its time stays at 20.5 s from the step before.
        if (std::isfinite (step.position))
        {
            EXPECT_GT (count, lastCount) << "each message counts";
            EXPECT_EQ (arrival, arrivedAt);
        }
        else
        {
            EXPECT_EQ (count, lastCount) << "a refused message publishes nothing";
        }
        lastCount = count;
    }
}
