// MainComponent on a real output device: a JACK server with the dummy back end stands in for a sound card.
#include "app/MainComponent.h"
#include "app/Settings.h"
#include "support/JackServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace
{
TEST (JackOutput, MainComponentOpensTwoOutputChannelsAndIsPrepared)
{
    testsupport::JackServer server ("halvanetest");
    ASSERT_TRUE (server.waitUntilReady()) << server.jackd.readOutput();

    // JUCE's JACK client connects to the default server name.
    setenv ("JACK_DEFAULT_SERVER", "halvanetest", 1);
    // The JACK device by name, whatever other devices the machine offers first.
    Settings saved;
    saved.setDefaults();
    ASSERT_TRUE (saved.save (Settings::getDefaultFile(), { testsupport::jackDeviceState(), {} }));
    juce::ScopedJuceInitialiser_GUI gui;
    {
        MainComponent content ({});

        auto* device = content.deviceManager.getCurrentAudioDevice();
        juce::String types;
        for (auto* type : content.deviceManager.getAvailableDeviceTypes())
            types << type->getTypeName() << ": " << type->getDeviceNames (false).joinIntoString (", ") << "; ";
        ASSERT_NE (device, nullptr) << "no device opened; " << types;
        EXPECT_EQ (device->getTypeName(), "JACK");
        // JUCE counts a JACK port active once the server reports it connected, on the message thread.
        testsupport::pumpMessagesUntil ([device] { return device->getActiveOutputChannels().countNumberOfSetBits() == 2; },
                                        10s);
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);

        for (int i = 0; i < 200 && content.getPreparedSampleRate() == 0.0; ++i)
            std::this_thread::sleep_for (10ms);
        EXPECT_EQ (content.getPreparedSampleRate(), 48000.0);
    }
    unsetenv ("JACK_DEFAULT_SERVER");
}
} // namespace
