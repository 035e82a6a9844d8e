/*
 * Drives ChatWindowComponent through its editors, button and send method while a UdpCapture bound
 * to the peer-message port stands in for the deck sender. Sent datagrams are opened with OpenSSL
 * AES-256-GCM under a fixed test key to check their text. The history editor, its historyLines and
 * the chat log file are checked after each send. The cases cover input limits, encryption and
 * socket failures, a log that runs out of room, the layout, the window wrapper and the history
 * font. The temporary home is cleared first, so each test starts with an empty log, and a
 * RecordingLogger collects JUCE log lines.
 */
#include "ui/ChatWindow.h"

#include "messaging/PeerMessage.h"
#include "support/TestSupport.h"
#include "support/UdpCapture.h"
#include "ui/GlyphFallback.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>

namespace
{
using Bytes = std::vector<uint8_t>;

struct RecordingLogger : juce::Logger
{
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

// Letters 'a' to 'z' repeated to fill the key; the window encrypts with this key and
// openChatDatagram decrypts with it.
ChatKey::Bytes testKey()
{
    ChatKey::Bytes key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t> ('a' + i % 26);
    return key;
}

// The text of a chat datagram of up to 99 bytes, opened with OpenSSL (tag checked).
std::optional<std::string> openChatDatagram (const Bytes& d)
{
    // Only the form with a one-byte length at d[8] is accepted: byte 7 must be 0xc4 (bin with a
    // one-byte length, as 0xc5 is bin with a two-byte length) and the datagram must be 65 bytes
    // longer than that length. For "hi" the length is 12 nonce + 2 text + 16 tag = 30, and the
    // datagram is 95 bytes.
    if (d.size() < 94 || d[7] != 0xc4 || d[8] + 65u != d.size())
        return std::nullopt;
    // The ciphertext length, which in GCM equals the plaintext length.
    const size_t n = d[8] - 28u;
    const uint8_t* bundle = d.data() + 9;
    // Sized past n so the final call has room to write; it is cut back below to the bytes actually
    // produced.
    std::string plain (n + 16, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0, finalLength = 0;
    Bytes tag (bundle + 12 + n, bundle + 28 + n);
    // The nonce is the bundle's first 12 bytes, the GCM default length. The tag must be set before
    // DecryptFinal, which fails on a mismatch, so a wrong key or any altered byte gives nullopt.
    const bool ok = EVP_DecryptInit_ex (ctx, EVP_aes_256_gcm(), nullptr, testKey().data(), bundle) == 1
                    && EVP_DecryptUpdate (ctx, reinterpret_cast<uint8_t*> (plain.data()), &length, bundle + 12, (int) n) == 1
                    && EVP_CIPHER_CTX_ctrl (ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1
                    && EVP_DecryptFinal_ex (ctx, reinterpret_cast<uint8_t*> (plain.data()) + length, &finalLength) == 1;
    // The context is freed on both the success and the failure path, before the result is looked
    // at.
    EVP_CIPHER_CTX_free (ctx);
    if (! ok)
        return std::nullopt;
    plain.resize ((size_t) (length + finalLength));
    return plain;
}

struct ChatWindowGuiTest : ::testing::Test
{
    ChatWindowGuiTest()
    {
        testsupport::clearTemporaryHome();
        // Lets tests look for lines such as the chat-log notice or an encryption failure; the
        // destructor removes the logger before the member is destroyed.
        juce::Logger::setCurrentLogger (&logger);
    }
    ~ChatWindowGuiTest() override { juce::Logger::setCurrentLogger (nullptr); }

    std::unique_ptr<ChatWindowComponent> makeChat (std::set<juce::String> senders = { "127.0.0.1" })
    {
        auto chat = std::make_unique<ChatWindowComponent> (testKey(), senders);
        // Selects the first destination without a change notification; with no senders the box is
        // empty and nothing gets selected.
        chat->destinationBox.setSelectedItemIndex (0, juce::dontSendNotification);
        return chat;
    }

    juce::String logText() const { return ChatLog::defaultFile().loadFileAsString(); }

    juce::ScopedJuceInitialiser_GUI gui;
    RecordingLogger logger;
    testsupport::UdpCapture deckSender { PeerMessage::port };
};

TEST_F (ChatWindowGuiTest, ReturnSendsHiEncryptedToTheDeckSenderAndRecordsIt)
{
    ASSERT_TRUE (deckSender.isBound());
    auto chat = makeChat();
    EXPECT_TRUE (logger.lines.contains ("Chat log file opened: " + ChatLog::defaultFile().getFullPathName()));

    chat->inputEditor.setText ("hi");
    chat->inputEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (testsupport::deliverPostedMessages()); // the button's click comes asynchronously

    const auto datagram = deckSender.next();
    ASSERT_TRUE (datagram.has_value());
    // 9 bytes of envelope before a 30-byte bundle, then 56 more: 95 in all.
    EXPECT_EQ (datagram->size(), 95u);
    EXPECT_EQ (openChatDatagram (*datagram), "hi");

    const auto history = chat->historyEditor.getText();
    EXPECT_TRUE (history.startsWith ("\n\n[")) << history;
    EXPECT_TRUE (history.endsWith ("] > hi")) << history;
    EXPECT_TRUE (chat->inputEditor.isEmpty());

    // The time is read back from the history so the log line can be compared exactly: on disk a
    // tab separates time and text.
    const auto time = history.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
    EXPECT_EQ (logText(), "[" + time + "]\thi\n"); // on disk at once, with the window still open
    EXPECT_TRUE (deckSender.drainUntilMarker().empty()); // one click, one datagram
}

TEST_F (ChatWindowGuiTest, TheHistoryDrawsJapaneseAndSymbolsNotEmptyBoxes)
{
    const auto japanese = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac \xe2\x9c\x93"); // 日本 ✓
    const auto noGlyph = juce::String::charToString (0x10ffff);                          // drawn as a box
    const auto boxes = noGlyph + noGlyph + " " + noGlyph;

    auto historyOf = [this] (const juce::String& text) {
        auto chat = makeChat();
        chat->setBounds (0, 0, 400, 500);
        chat->sendChatMessage (text.toStdString(), "127.0.0.1");
        // Only the top 60 pixels are captured, where the single entry is drawn.
        return std::make_pair (chat->historyEditor.getText(),
                               chat->historyEditor.createComponentSnapshot ({ 0, 0, 400, 60 }, false));
    };
    auto samePixels = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // Both lines must carry the same time text; a second may turn between them, then try again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto [text, shown] = historyOf (japanese);
        const auto [boxText, boxShown] = historyOf (boxes);
        const auto time = text.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
        if (! boxText.contains ("[" + time + "]"))
            continue;
        EXPECT_EQ (text, "\n\n[" + time + "] > " + japanese);
        // Both texts put their space in the same place, so matching pixels would mean the Japanese
        // and the check mark were drawn as boxes too.
        EXPECT_FALSE (samePixels (shown, boxShown));
        return;
    }
    FAIL() << "the clock turned a second between the two sends three times";
}

TEST_F (ChatWindowGuiTest, TheInputHoldsAtMostWhatOneDatagramCarries)
{
    // 65,535 less the IP and UDP headers; the text plus 96 bytes of envelope.
    ASSERT_EQ (ChatWindowComponent::maxInputBytes, 65411u);
    EXPECT_TRUE (makeChat()->inputEditor.getTooltip().contains ("At most 65411 bytes of UTF-8 text"))
        << makeChat()->inputEditor.getTooltip();
    // The bundle is the text plus 28 bytes of nonce and tag; at the input limit the datagram comes
    // out at exactly maxDatagramBytes.
    EXPECT_EQ (PeerMessage::datagramSize (ChatWindowComponent::maxInputBytes + 28, PeerMessage::DataForm::bin, 4),
               PeerMessage::maxDatagramBytes);

    struct Paste
    {
        const char* what;
        juce::String character;
        int count;
        int keptCharacters; // what the input holds afterwards
    };
    const auto japanese = juce::String::fromUTF8 ("\xe6\x97\xa5");   // 3 bytes
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"); // 4 bytes
    // Multibyte pastes keep whole characters only: 65411 / 3 gives 21803 three-byte characters
    // (65409 bytes), and 65411 / 4 gives 16352 four-byte ones (65408 bytes).
    const std::vector<Paste> pastes {
        { "70 KB of ASCII", "a", 70000, 65411 },
        { "exactly the limit", "a", 65411, 65411 },
        { "a short one", "a", 100, 100 },
        { "3-byte characters", japanese, 30000, 65411 / 3 },
        { "4-byte characters", emoji, 20000, 65411 / 4 },
    };
    for (const auto& p : pastes)
    {
        auto chat = makeChat();
        juce::String text;
        for (int i = 0; i < p.count; ++i)
            text << p.character;
        chat->inputEditor.insertTextAtCaret (text); // what a paste does with the clipboard's text
        const auto held = chat->inputEditor.getText();
        EXPECT_EQ (held.length(), p.keptCharacters) << p.what;
        EXPECT_LE (held.getNumBytesAsUTF8(), ChatWindowComponent::maxInputBytes) << p.what;
        EXPECT_TRUE (held.containsOnly (p.character)) << p.what; // cut between characters, never inside one
    }

    // At the limit nothing more goes in; text typed over a selection replaces it.
    auto chat = makeChat();
    // 70000 characters are cut to the limit, and the following "b" adds nothing because no room is
    // left.
    chat->inputEditor.insertTextAtCaret (juce::String::repeatedString ("a", 70000));
    chat->inputEditor.insertTextAtCaret ("b");
    EXPECT_EQ (chat->inputEditor.getText().length(), 65411);
    chat->inputEditor.setHighlightedRegion ({ 0, 10 });
    // Replacing 10 selected bytes with 3 frees room, so all three go in and the text becomes 65404
    // characters.
    chat->inputEditor.insertTextAtCaret ("xyz");
    EXPECT_EQ (chat->inputEditor.getText().length(), 65411 - 10 + 3);
    EXPECT_TRUE (chat->inputEditor.getText().startsWith ("xyza"));

    // The longest message fits one datagram and goes out.
    chat->inputEditor.setText (juce::String::repeatedString ("a", 65411));
    chat->onSendClicked();
    const auto datagram = deckSender.next();
    ASSERT_TRUE (datagram.has_value());
    EXPECT_EQ (datagram->size(), PeerMessage::maxDatagramBytes);
    EXPECT_EQ ((*datagram)[7], 0xc5); // "Data" as bin with a 2-byte length
    EXPECT_FALSE (chat->historyEditor.getText().endsWith ("(not sent)"));
    EXPECT_TRUE (chat->inputEditor.isEmpty());

    // One byte more, put in past the limit by the program itself, does not fit.
    chat->inputEditor.setText (juce::String::repeatedString ("a", 65412));
    chat->onSendClicked();
    EXPECT_TRUE (deckSender.drainUntilMarker().empty());
    EXPECT_TRUE (chat->historyEditor.getText().endsWith ("(not sent)"));
}

TEST_F (ChatWindowGuiTest, EachLineIsAddedToTheHistoryAsTheLinesJoined)
{
    auto chat = makeChat();
    const auto japanese = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac ok \xe2\x9c\x93"); // 日本 ok ✓
    juce::String mixed; // many changes of face in one line
    for (int i = 0; i < 200; ++i)
        mixed << juce::String::fromUTF8 ("\xe6\x97\xa5") << "a ";
    for (const auto& text : { juce::String ("one"), japanese, mixed, juce::String ("two") })
        chat->sendChatMessage (text.toStdString(), "127.0.0.1");
    EXPECT_EQ (chat->historyEditor.getText(), chat->historyLines.joinIntoString ("\n"));
    // The history holds one line before any send, plus one per message.
    EXPECT_EQ (chat->historyLines.size(), 5);

    // A word longer than a line is shown broken after every 32 characters.
    const auto word = juce::String::repeatedString ("0123456789", 7); // 70 characters
    chat->sendChatMessage (("see " + word).toStdString(), "127.0.0.1");
    EXPECT_TRUE (chat->historyEditor.getText().endsWith ("] > see " + word.substring (0, 32) + "\n"
                                                         + word.substring (32, 64) + "\n" + word.substring (64)))
        << chat->historyEditor.getText();
}

TEST_F (ChatWindowGuiTest, EachSendGoesOutOnceWithItsOwnNonce)
{
    auto chat = makeChat();
    for (int i = 0; i < 2; ++i)
    {
        chat->inputEditor.setText ("again");
        chat->sendButton.triggerClick();
        ASSERT_TRUE (testsupport::deliverPostedMessages());
    }
    const auto sent = deckSender.drainUntilMarker();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].size(), sent[1].size());
    // The text is the same both times, so only a fresh nonce per send can make the two datagrams
    // differ.
    EXPECT_NE (sent[0], sent[1]);
    EXPECT_EQ (openChatDatagram (sent[1]), "again");
    // The initial history line plus one per send; the log gets one line per send.
    EXPECT_EQ (chat->historyLines.size(), 3);
    EXPECT_EQ (juce::StringArray::fromLines (logText().trimEnd()).size(), 2);
}

TEST_F (ChatWindowGuiTest, NothingIsSentWithoutTextOrWithoutADestination)
{
    auto chat = makeChat();
    // Nothing goes out without text, with the selection cleared, or with no destinations at all:
    // no datagram, history entry or log line, and the typed text stays.
    chat->onSendClicked(); // empty text

    chat->inputEditor.setText ("hi");
    chat->destinationBox.setSelectedId (0, juce::dontSendNotification);
    chat->onSendClicked();

    auto noSenders = makeChat ({});
    EXPECT_EQ (noSenders->destinationBox.getNumItems(), 0);
    noSenders->inputEditor.setText ("hi");
    noSenders->onSendClicked();

    EXPECT_TRUE (deckSender.drainUntilMarker().empty());
    EXPECT_EQ (chat->historyEditor.getText(), "");
    EXPECT_EQ (chat->inputEditor.getText(), "hi");
    EXPECT_EQ (logText(), "");
}

TEST_F (ChatWindowGuiTest, AMessageThatCouldNotBeSentSaysSoAndStaysInTheInput)
{
    // The window's socket has broadcast off, so the system refuses a broadcast destination.
    auto chat = makeChat ({ "255.255.255.255" });
    chat->inputEditor.setText ("hi");
    chat->onSendClicked();

    EXPECT_TRUE (deckSender.drainUntilMarker().empty());
    EXPECT_TRUE (chat->historyEditor.getText().endsWith ("] > hi (not sent)")) << chat->historyEditor.getText();
    EXPECT_EQ (chat->inputEditor.getText(), "hi");
    // A failed send is still shown and logged, marked as not sent, and the text stays in the input
    // for another try.
    EXPECT_TRUE (logText().endsWith ("]\thi (not sent)\n")) << logText();

    chat->destinationBox.addItem ("127.0.0.1", 2); // the operator picks a sender that works, and sends again
    chat->destinationBox.setSelectedId (2, juce::dontSendNotification);
    chat->onSendClicked();
    const auto sent = deckSender.drainUntilMarker();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (openChatDatagram (sent[0]), "hi");
    EXPECT_TRUE (chat->inputEditor.isEmpty());
    // The log now holds both attempts, the refused one and the one that went out.
    EXPECT_EQ (juce::StringArray::fromLines (logText().trimEnd()).size(), 2);
}

TEST_F (ChatWindowGuiTest, WithoutANonceNothingIsSentShownOrLogged)
{
    auto chat = makeChat();
    // A nonce source that always fails stops encryption before anything is sent; the only trace is
    // the logger line, and the history keeps just its initial line.
    chat->drawNonce = [] (uint8_t*, size_t) { return false; };
    chat->inputEditor.setText ("secret plans");
    chat->onSendClicked();

    EXPECT_TRUE (deckSender.drainUntilMarker().empty());
    EXPECT_TRUE (logger.lines.contains ("GCM encryption failed"));
    EXPECT_EQ (chat->historyEditor.getText(), "");
    EXPECT_EQ (chat->historyLines.size(), 1);
    EXPECT_EQ (logText(), "");
}

TEST_F (ChatWindowGuiTest, DestinationsAndLayout)
{
    // The empty sender is dropped and the others are listed in the set's order, with item IDs
    // starting at 1.
    auto chat = makeChat ({ "127.0.0.1", "", "10.0.0.2" });
    ASSERT_EQ (chat->destinationBox.getNumItems(), 2);
    EXPECT_EQ (chat->destinationBox.getItemText (0), "10.0.0.2");
    EXPECT_EQ (chat->destinationBox.getItemId (0), 1);
    EXPECT_EQ (chat->destinationBox.getItemText (1), "127.0.0.1");
    EXPECT_EQ (chat->destinationBox.getItemId (1), 2);
    EXPECT_EQ (chat->destinationBox.getTextWhenNothingSelected(), "Destination IP");

    // The size is fixed at 400 by 500. The history fills the top 380 pixels, with the destination,
    // input and button rows below it inside 8-pixel margins.
    EXPECT_EQ (chat->getBounds(), juce::Rectangle<int> (0, 0, 400, 500));
    EXPECT_EQ (chat->historyEditor.getBounds(), juce::Rectangle<int> (0, 0, 400, 380));
    EXPECT_EQ (chat->destinationBox.getBounds(), juce::Rectangle<int> (8, 388, 384, 28));
    EXPECT_EQ (chat->inputEditor.getBounds(), juce::Rectangle<int> (8, 424, 384, 32));
    EXPECT_EQ (chat->sendButton.getBounds(), juce::Rectangle<int> (8, 464, 384, 28));
    EXPECT_TRUE (chat->historyEditor.isReadOnly());
    EXPECT_EQ (chat->sendButton.getButtonText(), "Send");
}

TEST_F (ChatWindowGuiTest, TheWindowShowsItsContentAndItsCloseButtonCallsOnClose)
{
    auto window = createChatWindow (juce::DocumentWindow::allButtons, testKey(), { "127.0.0.1" });
    EXPECT_EQ (window->getName(), "Chat Window");
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getContentComponent(), window->content.get());
    EXPECT_EQ (window->content->getWidth(), 400);
    EXPECT_EQ (window->content->getHeight(), 500);
    EXPECT_EQ (window->content->destinationBox.getNumItems(), 1);

    int closes = 0;
    window->closeButtonPressed(); // no callback yet: nothing happens
    window->onClose = [&] { ++closes; };
    window->closeButtonPressed();
    EXPECT_EQ (closes, 1);
}

TEST_F (ChatWindowGuiTest, WithoutADataFolderTheChatWorksWithoutALog)
{
    // The log's folder does not exist, so the log never opens, yet sending and the history work as
    // usual.
    ChatWindowComponent chat (testKey(), { "127.0.0.1" }, testsupport::getTemporaryHome().getChildFile ("gone/chatlog.txt"));
    chat.destinationBox.setSelectedItemIndex (0, juce::dontSendNotification);
    EXPECT_FALSE (chat.chatLog.isOpen());
    chat.inputEditor.setText ("hi");
    chat.onSendClicked();
    const auto sent = deckSender.drainUntilMarker();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (openChatDatagram (sent[0]), "hi");
    EXPECT_TRUE (chat.historyEditor.getText().endsWith ("] > hi"));
}
} // namespace

TEST_F (ChatWindowGuiTest, ALineTheLogCouldNotTakeWholeSaysSoInTheHistory)
{
    auto chat = makeChat();
    chat->inputEditor.setText ("first");
    chat->onSendClicked();
    ASSERT_TRUE (chat->historyEditor.getText().endsWith ("] > first")) << chat->historyEditor.getText();

    {
        // The log may grow by a few bytes only: the next line is cut short, as on a full disk.
        testsupport::ScopedFileSizeLimit limit ((unsigned long long) ChatLog::defaultFile().getSize() + 5);
        chat->inputEditor.setText ("second");
        chat->onSendClicked();
    }
    EXPECT_TRUE (chat->historyEditor.getText().endsWith ("] > second (not written to the chat log)"))
        << chat->historyEditor.getText();
    EXPECT_EQ (deckSender.drainUntilMarker().size(), 2u); // sent all the same
    EXPECT_TRUE (chat->inputEditor.isEmpty());

    // With the limit lifted, the log takes whole lines again and the history no longer adds the
    // warning.
    chat->inputEditor.setText ("third");
    chat->onSendClicked();
    EXPECT_TRUE (chat->historyEditor.getText().endsWith ("] > third")) << chat->historyEditor.getText();
    const auto lines = juce::StringArray::fromLines (logText().trimEnd());
    ASSERT_EQ (lines.size(), 3) << logText();
    EXPECT_TRUE (lines[0].endsWith ("]\tfirst"));
    EXPECT_EQ (lines[1].length(), 5); // the part that fitted
    EXPECT_TRUE (lines[2].endsWith ("]\tthird")); // on a line of its own
}

TEST (ChatHistoryFont, IsAFaceThatDrawsItsOwnGlyphsWithRoomForDescenders)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Every descender character here must have a glyph in the face itself, and the descent must be
    // more than 15% of the font's height.
    const auto font = ChatWindowComponent::getHistoryFont();
    for (const auto character : juce::String ("gjpqyQ,;"))
        EXPECT_TRUE (GlyphFallback::hasGlyph (font, character)) << (char) character;
    // The face asked for by the name "bold" had a descent of 0: every line's descenders were cut off.
    EXPECT_GT (font.getDescent(), 0.15f * font.getHeight());
}
