#pragma once

#include "messaging/ChatEncryption.h"
#include "messaging/ChatKey.h"
#include "messaging/ChatLog.h"
#include "messaging/PeerMessage.h"
#include "ui/DesktopTooltips.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <string>

/** The chat window's content: a history of what was sent, the message being typed, the deck sender
    to send to and "Send". Each message goes out encrypted under the chat key and into chatlog.txt.
    Message thread. */
class ChatWindowComponent : public juce::Component
{
public:
    ChatWindowComponent (const ChatKey::Bytes& key, const std::set<juce::String>& knownSources,
                         const juce::File& logFile = ChatLog::defaultFile());
    ~ChatWindowComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Sends the typed text to the chosen deck sender; nothing without text or without a destination. */
    void onSendClicked();

    /** Encrypts, sends and records one message (text and destination in UTF-8). A message that could
        not be sent is recorded as such and stays in the input; one that could not be encrypted is not
        sent, shown or logged. */
    void sendChatMessage (const std::string& text, const std::string& destination);

    juce::TextEditor historyEditor;
    juce::TextEditor inputEditor;
    juce::ComboBox destinationBox;
    juce::TextButton sendButton { "Send" };
    ChatKey::Bytes key;
    juce::StringArray historyLines;
    juce::DatagramSocket socket { false };
    ChatLog chatLog;

    /** Where nonces come from: the system's random source (tests put a failing one here). */
    NonceSource drawNonce = systemNonceSource();

    /** What the input holds at most: the longest text one message datagram carries, in UTF-8 bytes. */
    static constexpr std::size_t maxInputBytes = PeerMessage::maxChatTextBytes();

    /** The input's tooltip: the limit in words, since what is typed or pasted past it is dropped. */
    static juce::String inputLimitHint();

    /** The history's face: a bold sans-serif face of the system. A face asked for by the name "bold"
        is none: JUCE then takes every glyph from its fallback face but lays the lines out as for a
        face without descent, and the descenders of each line were cut off. */
    static juce::Font getHistoryFont()
    {
        return { juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold };
    }

private:
    /** Adds the history lines not shown yet to the end of the history editor, each character in a
        face that draws it, a word of more than 32 characters broken over lines. Only the new text is
        laid out: rebuilding the whole history at every send took seconds once it held a few thousand
        characters in other faces. */
    void showNewHistoryLines();

    int shownHistoryLines = 0;

    const juce::Font historyFont = getHistoryFont();

    juce::SharedResourcePointer<DesktopTooltips> tooltips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChatWindowComponent)
};
