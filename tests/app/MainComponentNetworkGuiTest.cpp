/*
 * Checks MainComponent's UDP deck-input receiver: that it hears datagrams from the start, on which
 * port and address, and how saveSettings restarts it. A receiver counts as hearing a datagram once
 * getKnownSources contains the sending address. Loopback addresses in 127.0.0.x act as distinct
 * senders on one machine. The suite shares a single JUCE GUI initialiser, and SetUp calls
 * clearTemporaryHome before each test.
 */
#include "app/MainComponent.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class MainComponentNetworkTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceInit.reset(); }

    void SetUp() override { testsupport::clearTemporaryHome(); }

    /** Sends one datagram from the address and waits until the receiver has recorded its sender. */
    static bool reaches (MainComponent& main, const juce::String& from, int port, const char* to = "127.0.0.1")
    {
        juce::DatagramSocket sender;
        const uint8_t unknownType = 9;
        // Port 0 lets the system choose the sending port, and binding to from makes it the
        // datagram's source address.
        if (! sender.bindToPort (0, from) || sender.write (to, port, &unknownType, 1) != 1)
            return false;

        // Polls every 5 ms for up to 3000 ms without pumping messages, so the receiver must record
        // senders while the message loop is not running.
        const auto deadline = juce::Time::getMillisecondCounter() + 3000;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (main.getKnownSources().count (from) > 0)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return false;
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
};
} // namespace

TEST_F (MainComponentNetworkTest, TheReceiverRunsFromStartAndEverySaveRestartsItWithTheNewPortAndMode)
{
    const auto main = std::make_unique<MainComponent> ([] {});
    EXPECT_TRUE (reaches (*main, "127.0.0.2", 3650));

    auto edited = main->getSettings();
    edited.port = 4000;
    main->saveSettings (edited);
    {
        juce::DatagramSocket toOldPort;
        const uint8_t unknownType = 9;
        ASSERT_TRUE (toOldPort.bindToPort (0, "127.0.0.4"));
        toOldPort.write ("127.0.0.1", 3650, &unknownType, 1);
    }
    EXPECT_TRUE (reaches (*main, "127.0.0.3", 4000));
    EXPECT_EQ (main->getKnownSources().count ("127.0.0.4"), 0u); // nothing listens on 3650 any more

    edited.listenMulticast = true;
    main->saveSettings (edited);
    // With multicast on, a datagram sent to the group address on the same port must reach the
    // receiver.
    EXPECT_TRUE (reaches (*main, "127.0.0.5", 4000, "239.0.0.1"));

    // A receiver that cannot bind leaves the program running without deck input.
    edited.listenMulticast = false;
    edited.ipAddress = "192.0.2.1";
    main->saveSettings (edited);
    EXPECT_FALSE (main->startNetwork());
}

TEST_F (MainComponentNetworkTest, ASecondCopyOnTheSamePortSaysItIsInUseTakesNothingAndTriesAgainAtTheNextSave)
{
    auto first = std::make_unique<MainComponent> ([] {});
    ASSERT_TRUE (reaches (*first, "127.0.0.2", 3650));

    // Stdout is captured only around the second construction, which is where the failed bind is
    // reported.
    testing::internal::CaptureStdout();
    const auto second = std::make_unique<MainComponent> ([] {});
    const auto printed = testing::internal::GetCapturedStdout();
    EXPECT_NE (printed.find ("Error: port 3650 is in use: no deck input until the settings are saved again\n"),
               std::string::npos)
        << printed;
    // The status label is only refreshed on a timer tick, so the tick is called directly here.
    second->timerCallback();
    EXPECT_EQ (second->getRefreshedLabels().status.getText(), "port 3650 is in use");

    // The first copy keeps its input.
    EXPECT_TRUE (reaches (*first, "127.0.0.3", 3650));
    EXPECT_EQ (second->getKnownSources().count ("127.0.0.3"), 0u);

    // On another port both copies work.
    auto edited = second->getSettings();
    edited.port = 4000;
    second->saveSettings (edited);
    second->timerCallback();
    EXPECT_EQ (second->getRefreshedLabels().status.getText(), "Disconnected");
    EXPECT_TRUE (reaches (*second, "127.0.0.4", 4000));
    EXPECT_TRUE (reaches (*first, "127.0.0.5", 3650));

    // Once the first copy is gone, the next save takes the port.
    edited.port = 3650;
    second->saveSettings (edited);
    // While the first copy still holds 3650, this save cannot take the port.
    EXPECT_FALSE (reaches (*second, "127.0.0.6", 3650));
    first.reset();
    second->saveSettings (edited);
    EXPECT_TRUE (reaches (*second, "127.0.0.7", 3650));
}
