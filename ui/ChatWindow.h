#pragma once

#include "messaging/ChatKey.h"
#include "ui/ChatWindowComponent.h"
#include "ui/SecondaryWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>

/** The chat window around its content. Message thread. */
class ChatWindow : public SecondaryWindow<ChatWindowComponent>
{
public:
    ChatWindow (int titleBarButtons, const ChatKey::Bytes& key, const std::set<juce::String>& knownSources);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChatWindow)
};

/** A new chat window, shown, owned by the caller. */
std::unique_ptr<ChatWindow> createChatWindow (int titleBarButtons, const ChatKey::Bytes& key,
                                              std::set<juce::String> knownSources);
