#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

// Outside bytes (files, datagrams, scripts) as text. JUCE keeps ill-formed UTF-8 as it is and then
// reads it leniently: an overlong form passes for the character it spells out (so "\xc0\xaf" is a
// "/" when JUCE tidies a path), and copies of such a string can write past their buffer. So every
// outside text goes through here first.

/** The bytes with every ill-formed UTF-8 sequence (a stray continuation byte, an overlong form, a
    surrogate, a value past U+10FFFF, a sequence cut short) replaced by U+FFFD. A NUL is kept (a
    juce::String ends there, which is safe). */
std::string wellFormedUtf8 (const void* data, size_t size);

/** The same as a juce::String. */
juce::String stringFromUtf8Bytes (const void* data, size_t size);

/** True when the bytes are well-formed UTF-8, so wellFormedUtf8 would keep them as they are. */
bool isWellFormedUtf8 (const void* data, size_t size);
