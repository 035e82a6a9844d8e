/*
 * Wraps a ChatWindowComponent in a secondary window titled "Chat Window" with a light grey
 * background, and shows it centred as soon as it is constructed.
 */
#include "ui/ChatWindow.h"

ChatWindow::ChatWindow (int titleBarButtons, const ChatKey::Bytes& key, const std::set<juce::String>& knownSources)
    : SecondaryWindow ("Chat Window", juce::Colour (0xffd3d3d3), titleBarButtons,
                       std::make_unique<ChatWindowComponent> (key, knownSources))
{
    showCentredWithCloseButtonOnly();
}

std::unique_ptr<ChatWindow> createChatWindow (int titleBarButtons, const ChatKey::Bytes& key,
                                              std::set<juce::String> knownSources)
{
    // knownSources is taken by value here and passed on by reference to the window's constructor.
    return std::make_unique<ChatWindow> (titleBarButtons, key, knownSources);
}
