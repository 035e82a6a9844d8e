#include "platform/PrivateFiles.h"
#include "platform/QuitSignals.h"
#include "support/TestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

// A file-size limit must make a write fail, which the program reports, and not end the show.
TEST (QuitSignals, AWritePastAFileSizeLimitFailsInsteadOfEndingTheProgram)
{
    juce::ScopedJuceInitialiser_GUI gui;
    platform::watchForQuitSignals ([] {});

    struct sigaction current {};
    ASSERT_EQ (sigaction (SIGXFSZ, nullptr, &current), 0);
    EXPECT_EQ (current.sa_handler, SIG_IGN);

    const auto file = testsupport::getTemporaryHome().getChildFile ("limited.txt");
    rlimit previous {};
    getrlimit (RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    limit.rlim_cur = 4;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);
    platform::AppendOnlyFile out (file);
    const auto written = out.append ("longer than four bytes", 22);
    const auto more = out.append ("more", 4);
    setrlimit (RLIMIT_FSIZE, &previous);
    EXPECT_EQ (written, 4u); // and the process is still here
    EXPECT_EQ (more, 0u);

    platform::stopWatchingForQuitSignals();
}
