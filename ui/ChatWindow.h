#pragma once

#include "messaging/ChatKey.h"
#include "ui/ChatWindowComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>

/** The chat window around its content. Message thread. */
class ChatWindow : public juce::DocumentWindow
{
public:
    ChatWindow (int titleBarButtons, const ChatKey::Bytes& key, const std::set<juce::String>& knownSources);
    ~ChatWindow() override;

    /** Calls onClose when it is set, as the last thing it does: the owner's callback deletes the window. */
    void closeButtonPressed() override;

    std::function<void()> onClose;
    std::unique_ptr<ChatWindowComponent> content;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChatWindow)
};

/** A new chat window, shown, owned by the caller. */
std::unique_ptr<ChatWindow> createChatWindow (int titleBarButtons, const ChatKey::Bytes& key,
                                              std::set<juce::String> knownSources);
