#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Outside bytes (files, datagrams) as text. Every ill-formed UTF-8 sequence (a stray continuation
    byte, an overlong form, a surrogate, a value past U+10FFFF, a sequence cut short) and every NUL
    becomes U+FFFD. juce::String::fromUTF8 keeps ill-formed bytes as they are, and JUCE's string
    code then miscounts them: copies of such a string can write past their buffer. */
juce::String stringFromUtf8Bytes (const void* data, size_t size);
