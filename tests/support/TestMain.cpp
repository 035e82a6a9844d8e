// Every test process gets a fresh temporary home: HOME and XDG_CONFIG_HOME point into it before
// anything runs, so no test reads or writes the real user's files.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// A JUCE program installs its own X error handler; a test process is not one, and without a window
// manager some window hints fail harmlessly, which Xlib's default handler would turn into an exit.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXError);

    std::string pattern = (std::filesystem::temp_directory_path() / "halvane-test-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        return 1;

    const std::string config = pattern + "/.config";
    std::filesystem::create_directories (config);
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv ("HALVANE_TEST_HOME", pattern.c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all (pattern, ignored);
    return result;
}
