#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace fuzzsupport
{
/** Call once from LLVMFuzzerInitialize: points HOME and XDG_CONFIG_HOME at a fresh folder (in memory
    where the system has one, so saves cost little) that is removed at exit, and makes every JUCE
    assertion an abort, so the fuzzer reports it like a crash. */
void initialise();

/** The folder HOME points at. */
juce::File getHome();

/** A file in a scratch folder inside the home holding exactly these bytes. */
juce::File writeScratchFile (const juce::String& name, const uint8_t* data, size_t size);

/** Reports a broken expectation and aborts, which the fuzzer records as a crash. */
[[noreturn]] void fail (const char* what);
} // namespace fuzzsupport

/** Aborts through fuzzsupport::fail when the condition does not hold (kept in every build type). */
#define FUZZ_EXPECT(condition) \
    do \
    { \
        if (! (condition)) \
            fuzzsupport::fail (#condition); \
    } while (false)
