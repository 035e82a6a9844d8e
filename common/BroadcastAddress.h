#pragma once

#include <juce_core/juce_core.h>

/** The broadcast form of an IPv4 address: the last dotted piece becomes 255 ("192.168.1.20" gives
    "192.168.1.255"). "127.0.0.1" stays as it is; nothing is validated, so a text without a dot,
    or an empty one, gives "255". */
juce::String toBroadcastAddress (const juce::String& address);
