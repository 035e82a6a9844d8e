// Any bytes as extensions.lua (a precompiled chunk is refused): the script engine starts with it
// (compiling it to check it) and shuts down again without fault.
#include "cues/ScriptEngine.h"
#include "platform/DataFolder.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = platform::getDataFolder().getChildFile ("extensions.lua");
    if (! file.replaceWithData (data, size) && size > 0)
        fuzzsupport::fail ("extensions.lua not written");

    ScriptEngine engine;
    engine.beginCompilePass();
    FUZZ_EXPECT (engine.compileCueScript ("sendMidiNote(1, 60, 100)", 1.0, "Track") != 0);
    engine.endCompilePass();
    return 0;
}
