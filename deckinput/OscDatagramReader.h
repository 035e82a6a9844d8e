#pragma once

#include <juce_osc/juce_osc.h>

#include <cstddef>
#include <optional>

/** Reads one OSC datagram, a message or a bundle, into JUCE's OSC types, checking every byte itself.
    JUCE's own reader is not used for outside datagrams: it can be crashed by a single datagram whose
    address pattern holds bytes that are not ASCII.

    Accepted: address patterns of printable ASCII that JUCE's address pattern accepts, at most
    maxAddressLength bytes long with at most maxBranchingWildcards of '*' and '{' and maxAlternatives
    commas (JUCE's pattern matcher backtracks without bound: one datagram of stars could otherwise hold
    the message thread for minutes); the argument
    types int32, float32, string, blob and colour; strings NUL-terminated and padded with zeros to a
    multiple of 4 bytes, and read as UTF-8 (ill-formed bytes become U+FFFD); bundles nested up to
    maxBundleDepth, every element exactly as long as its size says. Anything else gives no value. */
namespace OscDatagramReader
{
constexpr int maxBundleDepth = 16;
constexpr size_t maxAddressLength = 256;
constexpr int maxBranchingWildcards = 4;
constexpr int maxAlternatives = 16;
constexpr size_t maxDatagramSize = 65536;

/** Any thread (the OSC input's receive thread): no lock; allocates the values it reads. */
std::optional<juce::OSCBundle::Element> read (const void* data, size_t size);
} // namespace OscDatagramReader
