#include "common/MidiOutputSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** A stand-in for a MIDI device: counts what it plays and every send after it was closed. */
struct StandInOutput : MidiOutputSink::Output
{
    void sendMessageNow (const juce::MidiMessage&) override
    {
        if (closed.load())
            sentWhileClosed.fetch_add (1);
        else
            sent.fetch_add (1);
    }

    std::atomic<bool> closed { false };
    std::atomic<int> sent { 0 }, sentWhileClosed { 0 };
};
} // namespace

// The order the settings window keeps around the selector's change of the default output: the sink
// lets go of the old output, the old one closes, the new one opens, the sink takes it. A sender
// plays all the while; no message may reach a closed output (and ThreadSanitizer watches the lock).
TEST (MidiOutputSink, AHandoverWhileASenderPlaysNeverReachesAClosedOutput)
{
    MidiOutputSink sink;
    StandInOutput outputs[2];
    sink.setOutput (&outputs[0]);

    std::atomic<bool> sending { true };
    std::thread sender ([&] {
        const auto quarterFrame = juce::MidiMessage::quarterFrame (1, 2);
        while (sending.load())
        {
            sink.sendMessageNow (quarterFrame);
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        auto& oldOutput = outputs[round % 2];
        auto& newOutput = outputs[(round + 1) % 2];
        const int before = oldOutput.sent.load();
        while (oldOutput.sent.load() < before + 5) // the sender plays on the old output up to the handover
            std::this_thread::yield();

        sink.setOutput (nullptr);  // beginOutputChange
        oldOutput.closed = true;   // the manager closes the old device...
        newOutput.closed = false;  // ...and opens the new one
        sink.setOutput (&newOutput); // endOutputChange
    }

    sending = false;
    sender.join();

    EXPECT_EQ (outputs[0].sentWhileClosed.load() + outputs[1].sentWhileClosed.load(), 0);
    EXPECT_GT (outputs[0].sent.load(), 0);
    EXPECT_GT (outputs[1].sent.load(), 0);
}

// No second open: the sink plays on the manager's own default output and has none while the manager
// has none (these machines have no MIDI devices, so the manager's default is always none).
TEST (MidiOutputSink, FollowsTheManagersOwnDefaultOutputAndHasNoneDuringAChange)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioDeviceManager manager;
    StandInOutput standIn;

    MidiOutputSink sink;
    sink.setOutput (&standIn);
    sink.followDefaultOutputOf (manager);
    EXPECT_FALSE (sink.hasOutput());

    sink.setOutput (&standIn);
    sink.beginOutputChange();
    EXPECT_FALSE (sink.hasOutput());
    sink.sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (standIn.sent.load(), 0);

    // A change the manager reports during an announced change does not bring an output back early.
    manager.sendSynchronousChangeMessage();
    EXPECT_FALSE (sink.hasOutput());
    sink.endOutputChange();
    EXPECT_EQ (sink.hasOutput(), manager.getDefaultMidiOutput() != nullptr);
}
