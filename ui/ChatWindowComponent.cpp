#include "ui/ChatWindowComponent.h"

#include "ui/GlyphFallback.h"

namespace
{
/** Cuts what is typed or pasted so that the input never holds more UTF-8 bytes than the limit; a
    paste is cut before the editor lays it out. */
class Utf8ByteLimit : public juce::TextEditor::InputFilter
{
public:
    explicit Utf8ByteLimit (std::size_t limit) : maxBytes (limit) {}

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
    {
        // The new text replaces the selection.
        const auto kept = editor.getText().getNumBytesAsUTF8() - editor.getHighlightedText().getNumBytesAsUTF8();
        std::size_t room = kept < maxBytes ? maxBytes - kept : 0;

        auto end = newInput.getCharPointer();
        for (; ! end.isEmpty(); ++end)
        {
            const auto bytes = juce::CharPointer_UTF8::getBytesRequiredFor (*end);
            if (bytes > room)
                break;
            room -= bytes;
        }
        return juce::String (newInput.getCharPointer(), end);
    }

private:
    const std::size_t maxBytes;
};

/** The text with a line feed after every run of that many characters without white space. The editor
    breaks lines only at white space and lays out a longer word anew for every line it fills: a 65 KB
    word took minutes. */
juce::String breakLongWords (const juce::String& text, int longest)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + (size_t) (text.length() / longest) + 1);
    int unbroken = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto character = *p;
        unbroken = juce::CharacterFunctions::isWhitespace (character) ? 0 : unbroken + 1;
        if (unbroken > longest)
        {
            result << '\n';
            unbroken = 1;
        }
        result << juce::String::charToString (character);
    }
    return result;
}

constexpr int longestHistoryWord = 32;

// A line in more pieces than this goes in whole, in the one face that draws most of it: each piece
// is laid out with the whole history.
constexpr size_t maxPiecesPerLine = 8;
} // namespace

ChatWindowComponent::ChatWindowComponent (const ChatKey::Bytes& keyToUse, const std::set<juce::String>& knownSources,
                                          const juce::File& logFile)
    : key (keyToUse), chatLog (logFile)
{
    setSize (400, 500);

    destinationBox.setTextWhenNothingSelected ("Destination IP");
    int itemId = 0;
    for (const auto& source : knownSources)
        if (source.isNotEmpty())
            destinationBox.addItem (source, ++itemId);
    destinationBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
    addAndMakeVisible (destinationBox);

    historyEditor.setMultiLine (true, true);
    historyEditor.setReadOnly (true);
    historyEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff000000));
    historyEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xfffac80a));
    historyEditor.setFont (historyFont);
    addAndMakeVisible (historyEditor);

    inputEditor.setMultiLine (false);
    inputEditor.setTextToShowWhenEmpty ("Type your message here", juce::Colour (0xff808080));
    inputEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff000000));
    inputEditor.onReturnKey = [this] { sendButton.triggerClick(); };
    inputEditor.setInputFilter (new Utf8ByteLimit (maxInputBytes), true);
    inputEditor.setTooltip (inputLimitHint());
    GlyphFallback::keepEveryGlyphDrawn (inputEditor, inputEditor.getFont());
    addAndMakeVisible (inputEditor);

    sendButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff148214));
    sendButton.onClick = [this] { onSendClicked(); };
    addAndMakeVisible (sendButton);

    historyLines.add ("\n");

    if (chatLog.isOpen())
        juce::Logger::writeToLog ("Chat log file opened: " + chatLog.getFile().getFullPathName());
}

ChatWindowComponent::~ChatWindowComponent() = default;

juce::String ChatWindowComponent::inputLimitHint()
{
    return "At most " + juce::String ((int) maxInputBytes)
           + " bytes of UTF-8 text (as many ASCII characters, fewer of others): what one message carries; "
             "what is typed or pasted past it is left out";
}

void ChatWindowComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void ChatWindowComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int innerWidth = w < 17 ? 0 : w - 16;
    historyEditor.setBounds (0, 0, w, juce::jmax (0, h - 120));
    destinationBox.setBounds (8, h - 112, innerWidth, 28);
    inputEditor.setBounds (8, h - 76, innerWidth, 32);
    sendButton.setBounds (8, h - 36, innerWidth, 28);
}

void ChatWindowComponent::showNewHistoryLines()
{
    // The editor shows the lines joined with line feeds.
    historyEditor.moveCaretToEnd();
    for (; shownHistoryLines < historyLines.size(); ++shownHistoryLines)
    {
        const auto text = breakLongWords ((shownHistoryLines > 0 ? "\n" : "") + historyLines[shownHistoryLines],
                                          longestHistoryWord);

        // A character the history's face lacks (a symbol, Japanese) goes in as a piece of text in a
        // face that has it, or the editor would draw an empty box.
        auto runs = GlyphFallback::drawsWhole (text, historyFont) ? std::vector<GlyphFallback::Run> { { historyFont, text } }
                                                               : GlyphFallback::fallbackRuns (text, historyFont);
        if (runs.size() > maxPiecesPerLine)
            runs = { { GlyphFallback::wholeTextFont (text, historyFont), text } };

        for (const auto& run : runs)
        {
            historyEditor.setFont (run.font);
            historyEditor.insertTextAtCaret (run.text);
        }
    }
    historyEditor.setFont (historyFont);
}

void ChatWindowComponent::onSendClicked()
{
    const auto text = inputEditor.getText();
    if (text.isEmpty())
        return;
    if (destinationBox.getSelectedId() == 0)
        return;

    sendChatMessage (text.toStdString(), destinationBox.getText().toStdString());
}

void ChatWindowComponent::sendChatMessage (const std::string& text, const std::string& destination)
{
    const auto bundle = encryptMessage (std::vector<uint8_t> (text.begin(), text.end()), key, drawNonce);
    if (bundle.empty())
    {
        juce::Logger::writeToLog ("GCM encryption failed");
        return;
    }

    const auto datagram = PeerMessage::chat (bundle).toDatagram();
    const int written = socket.write (juce::String::fromUTF8 (destination.data(), (int) destination.size()),
                                      PeerMessage::port, datagram.data(), (int) datagram.size());
    const bool sent = written == (int) datagram.size();

    const auto time = ChatLog::timeText (juce::Time::getCurrentTime());
    const auto shownText = juce::String::fromUTF8 (text.data(), (int) text.size());

    // Logged first, so that the history can say when the log did not take the line whole.
    const bool logged = ! chatLog.isOpen() || chatLog.append (ChatLog::logLine (time, shownText, sent));
    historyLines.add (ChatLog::historyLine (time, shownText, sent, logged));
    showNewHistoryLines();

    // A message that did not go out stays in the input, so it can be sent again.
    if (sent)
        inputEditor.clear();

    historyEditor.moveCaretToEnd();
}
