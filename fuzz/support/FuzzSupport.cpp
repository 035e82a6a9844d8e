#include "support/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzsupport
{
namespace
{
std::string homePath;

// JUCE's own checks, logged as "JUCE Assertion failure in FILE:LINE", end the run. They matter:
// the one in String::fromUTF8, for one, marks ill-formed UTF-8 that later overruns string buffers.
class FatalAssertionLogger : public juce::Logger
{
    // JUCE's JSON reader asserts on malformed text (an empty key, a sign without digits) and then
    // refuses it itself: those are its input checks.
    static bool isInputCheck (const juce::String& message)
    {
        return message.contains ("juce_JSON.cpp:") || message.endsWith ("juce_Identifier.cpp:49");
    }

public:
    void logMessage (const juce::String& message) override
    {
        if (isInputCheck (message))
            return;
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (message.startsWith ("JUCE Assertion failure"))
            fail ("JUCE assertion");
    }
};

void removeHome()
{
    std::error_code ignored;
    std::filesystem::remove_all (homePath, ignored);
}
} // namespace

void initialise()
{
    // Never destroyed: a logger's destructor asserts that it is no longer the current one.
    juce::Logger::setCurrentLogger (new FatalAssertionLogger());

    const std::filesystem::path base = std::filesystem::is_directory ("/dev/shm")
                                           ? std::filesystem::path ("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "halvane-fuzz-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::abort();
    }
    homePath = pattern;
    std::filesystem::create_directories (homePath + "/.config");
    std::filesystem::create_directories (homePath + "/scratch");
    setenv ("HOME", homePath.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (homePath + "/.config").c_str(), 1);
    std::atexit (removeHome);
}

juce::File getHome()
{
    return juce::File (juce::String::fromUTF8 (homePath.c_str()));
}

juce::File writeScratchFile (const juce::String& name, const uint8_t* data, size_t size)
{
    const auto file = getHome().getChildFile ("scratch").getChildFile (name);
    if (! file.replaceWithData (data, size) && size > 0)
        fail ("scratch file not written");
    return file;
}

void fail (const char* what)
{
    std::fprintf (stderr, "fuzz expectation failed: %s\n", what);
    std::fflush (stderr);
    std::abort();
}
} // namespace fuzzsupport
