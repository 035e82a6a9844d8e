// The program's threads together: deck datagrams of every type flow into the receiver while the audio
// thread renders and the message thread saves the settings and stops and starts the network. Run with
// ThreadSanitizer (label threads) this shows any state the threads share without its lock or atomic.
#include "deckinput/DeckAssignments.h"
#include "app/MainComponent.h"
#include "support/TestSupport.h"
#include "tools/deck-sim/DeckSimMessages.h"
#include "tools/deck-sim/DeckSimWaveform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Four decks playing, with track changes, events and waveform files, as fast as the socket takes them.
class BusyDeckSender
{
public:
    BusyDeckSender() : thread ([this] { run(); }) {}

    ~BusyDeckSender()
    {
        stop = true;
        thread.join();
    }

    int getRounds() const { return rounds.load(); }

private:
    void send (juce::DatagramSocket& socket, const decksim::Datagram& d)
    {
        socket.write ("127.0.0.1", 3650, d.data(), (int) d.size());
    }

    // Sender thread.
    void run()
    {
        juce::DatagramSocket socket;
        socket.bindToPort (0, "127.0.0.1");
        decksim::WaveformShape shape;
        shape.pointCount = 2000;
        const auto waveform = decksim::generateWaveformFile (shape);

        for (int round = 0; ! stop; ++round)
        {
            decksim::Mixer mixer;
            mixer.crossfader = (round % 100) / 100.0;
            send (socket, decksim::mixerMessage (mixer));
            for (int deck = 1; deck <= 4; ++deck)
            {
                decksim::Deck d;
                d.deck = deck;
                d.position = round * 0.02;
                d.position2 = d.position * 2;
                d.beat = round % 4 + 1;
                send (socket, decksim::deckStateMessage (d));
                if (round % 50 == deck)
                    send (socket,
                          decksim::trackInfoMessage ({ deck, "Track " + std::to_string (round), "Artist", "", "" }));
            }
            if (round % 20 == 0)
                send (socket, decksim::deckEventMessage ("Play", round));
            if (round % 200 == 0)
                for (const auto& piece : decksim::waveformPieces ("track" + std::to_string (round % 3), waveform, 4000))
                    send (socket, piece);
            rounds = round;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::thread thread;
};

// The audio device's callback, played by a thread of the test: there is no sound card.
class AudioThread
{
public:
    explicit AudioThread (MainComponent& m) : main (m), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    // Audio thread.
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        while (! stop)
        {
            // Under the lock JUCE's device callback holds, which a settings save takes too.
            const juce::ScopedLock lock (main.deviceManager.getAudioCallbackLock());
            main.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    MainComponent& main;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace

TEST (MainComponentUnderLoad, SettingsSavesAndNetworkRestartsWhileDataFlowsAndAudioRenders)
{
    testsupport::clearTemporaryHome();
    DeckAssignments assignments;
    for (int key = 0; key < DeckAssignments::numKeys; ++key)
        assignments.assign (key, "127.0.0.1");
    ASSERT_TRUE (assignments.save (DeckAssignments::getDefaultFile()));

    juce::ScopedJuceInitialiser_GUI gui;
    auto main = std::make_unique<MainComponent> ([] {});
    main->prepareToPlay (256, 48000.0);
    main->setTimecodeDeck (1);
    main->toggleLive();

    BusyDeckSender sender;
    AudioThread audio (*main);

    auto edited = main->getSettings();
    for (int i = 0; i < 20; ++i)
    {
        edited.fps = i % 2 == 0 ? 30.0 : 25.0;
        edited.sendOSC = i % 3 == 0;
        edited.mainOffset = i * 0.5;
        main->saveSettings (edited);
        testsupport::pumpMessages (std::chrono::milliseconds (20));

        if (i % 5 == 4)
        {
            main->stopNetwork();
            EXPECT_TRUE (main->startNetwork());
        }
    }

    // The receiver still takes datagrams after all of it: a new sender becomes known.
    juce::DatagramSocket newSender;
    const uint8_t unknownType = 9;
    ASSERT_TRUE (newSender.bindToPort (0, "127.0.0.9"));
    ASSERT_EQ (newSender.write ("127.0.0.1", 3650, &unknownType, 1), 1);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return main->getKnownSources().count ("127.0.0.9") > 0; },
                                                 std::chrono::seconds (10)));
    EXPECT_GT (sender.getRounds(), 0);
}
