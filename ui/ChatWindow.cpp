#include "ui/ChatWindow.h"

#include "ui/CloseOnlyWindow.h"

ChatWindow::ChatWindow (int titleBarButtons, const ChatKey::Bytes& key, const std::set<juce::String>& knownSources)
    : juce::DocumentWindow ("Chat Window", juce::Colour (0xffd3d3d3), titleBarButtons, true),
      content (std::make_unique<ChatWindowComponent> (key, knownSources))
{
    CloseOnlyWindow::show (*this, *content);
}

ChatWindow::~ChatWindow()
{
    clearContentComponent();
}

void ChatWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

std::unique_ptr<ChatWindow> createChatWindow (int titleBarButtons, const ChatKey::Bytes& key,
                                              std::set<juce::String> knownSources)
{
    return std::make_unique<ChatWindow> (titleBarButtons, key, knownSources);
}
