// Every test process gets a fresh temporary home: HOME and XDG_CONFIG_HOME point into it before
// anything runs, so no test reads or writes the real user's files. A test process that draws windows
// (HALVANE_TEST_OWN_DISPLAY=1) also gets an X server of its own, so what it reads back from the
// screen is its own window, never another test's drawn over it.
//
// The tests of one folder share an executable; the filter "@Name" selects the tests defined in
// Name.cpp, so that each file's tests are listed (and labelled) as its own.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A JUCE program installs its own X error handler; a test process is not one, and without a window
// manager some window hints fail harmlessly, which Xlib's default handler would turn into an exit.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

// An Xvfb started for this process alone: it picks a free display number and writes it to a pipe,
// and dies with the process, even one that crashes. Servers starting side by side can race for one
// display number, and the loser exits, so a failed start is tried again after a short random pause.
class OwnDisplay
{
public:
    bool start()
    {
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            if (startOnce())
                return true;
            usleep (static_cast<useconds_t> (50000 + (getpid() * 7919 + attempt * 104729) % 250000));
        }
        std::fprintf (stderr, "Xvfb said: %s\n", lastLog.c_str());
        return false;
    }

    ~OwnDisplay() { stop(); }

private:
    bool startOnce()
    {
        char logName[] = "/tmp/halvane-xvfb-XXXXXX";
        const int log = mkstemp (logName);
        if (log < 0)
            return false;
        unlink (logName);

        int fds[2];
        if (pipe (fds) != 0)
        {
            close (log);
            return false;
        }
        const pid_t parent = getpid();
        pid = fork();
        if (pid < 0)
        {
            close (log);
            close (fds[0]);
            close (fds[1]);
            return false;
        }
        if (pid == 0)
        {
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit (1);
            close (fds[0]);
            // Its output must not hold the test's pipes open, or ctest would wait for it.
            const int devNull = open ("/dev/null", O_RDWR);
            dup2 (devNull, 0);
            dup2 (log, 1);
            dup2 (log, 2);
            const std::string fd = std::to_string (fds[1]);
            execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                    static_cast<char*> (nullptr));
            _exit (127);
        }
        close (fds[1]);
        std::string number;
        char c = 0;
        while (read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (fds[0]);

        if (number.empty())
        {
            stop();
            lastLog = readAll (log);
            close (log);
            return false;
        }
        close (log);
        setenv ("DISPLAY", (":" + number).c_str(), 1);
        unsetenv ("XAUTHORITY");
        return true;
    }

    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    static std::string readAll (int fd)
    {
        std::string text;
        char buffer[4096];
        lseek (fd, 0, SEEK_SET);
        for (ssize_t n; (n = read (fd, buffer, sizeof buffer)) > 0;)
            text.append (buffer, static_cast<size_t> (n));
        return text;
    }

    pid_t pid = -1;
    std::string lastLog;
};

// "@Name" in place of a filter: the full names of the tests whose source file is Name.cpp.
void selectTestsOfSourceFile()
{
    const std::string filter = GTEST_FLAG_GET (filter);
    if (filter.empty() || filter[0] != '@')
        return;

    const std::string wanted = filter.substr (1);
    std::string names;
    const auto& unitTest = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unitTest.total_test_suite_count(); ++i)
    {
        const auto& suite = *unitTest.GetTestSuite (i);
        for (int j = 0; j < suite.total_test_count(); ++j)
        {
            const auto& test = *suite.GetTestInfo (j);
            if (std::filesystem::path (test.file()).stem().string() != wanted)
                continue;
            if (! names.empty())
                names += ':';
            names += std::string (suite.name()) + "." + test.name();
        }
    }
    GTEST_FLAG_SET (filter, names.empty() ? "-*" : names);
}
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXError);

    OwnDisplay display;
    const char* ownDisplay = std::getenv ("HALVANE_TEST_OWN_DISPLAY");
    if (ownDisplay != nullptr && std::string (ownDisplay) == "1" && ! display.start())
    {
        std::fprintf (stderr, "Could not start an X server of this test's own (Xvfb)\n");
        return 1;
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "halvane-test-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        return 1;

    const std::string config = pattern + "/.config";
    std::filesystem::create_directories (config);
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv ("HALVANE_TEST_HOME", pattern.c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    selectTestsOfSourceFile();
    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all (pattern, ignored);
    return result;
}
