/*
 * Checks how SourceChoosers refills five combo boxes from a set of sender addresses. Items are
 * listed in the set's string order with ids from 1, and each box keeps the address it had
 * selected. A box whose address disappears gets its onChange later, through the message loop, not
 * during rebuild. No handler runs once the choosers are destroyed. A rebuild while a box's popup
 * is open waits until the popup closes. The fixture records every onChange as the box index, its
 * text and its selected id.
 */
#include "support/TestSupport.h"
#include "ui/SourceChoosers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct SourceChoosersGuiTest : ::testing::Test
{
    SourceChoosersGuiTest()
    {
        // Each box's handler records which box changed and what it shows at that moment.
        for (size_t i = 0; i < SourceChoosers::count; ++i)
            boxes[i].onChange = [this, i] { calls.push_back ({ i, boxes[i].getText(), boxes[i].getSelectedId() }); };
    }

    /** Puts the address in the box as its only item and selects it. */
    void show (size_t box, const juce::String& address)
    {
        // Selecting without notification means show never adds to calls. Only changes made by
        // SourceChoosers are recorded.
        boxes[box].addItem (address, 1);
        boxes[box].setSelectedId (1, juce::dontSendNotification);
    }

    std::vector<juce::String> itemsOf (size_t box)
    {
        std::vector<juce::String> items;
        for (int i = 0; i < boxes[box].getNumItems(); ++i)
        {
            // Also checks that item ids run 1, 2, 3 in list order.
            EXPECT_EQ (boxes[box].getItemId (i), i + 1);
            items.push_back (boxes[box].getItemText (i));
        }
        return items;
    }

    struct Call
    {
        size_t box;
        juce::String text;
        int selectedId;
        bool operator== (const Call& o) const { return box == o.box && text == o.text && selectedId == o.selectedId; }
    };

    // Declared first so JUCE is initialised before the combo boxes are built. The boxes come
    // before choosers, so the pointers passed to it already refer to constructed boxes.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::ComboBox boxes[SourceChoosers::count];
    SourceChoosers choosers { { &boxes[0], &boxes[1], &boxes[2], &boxes[3], &boxes[4] } };
    std::vector<Call> calls;
};

TEST_F (SourceChoosersGuiTest, RefillsInAscendingOrderKeepsSelectionsAndCallsOnlyTheHandlerOfABoxThatLostItsAddress)
{
    show (0, "127.0.0.3");
    show (2, "10.0.0.9"); // a sender no longer known
    show (4, "127.0.0.2");

    choosers.rebuild ({ "127.0.0.3", "192.168.1.20", "10.0.0.5", "127.0.0.2" });

    const std::vector<juce::String> ascending { "10.0.0.5", "127.0.0.2", "127.0.0.3", "192.168.1.20" };
    for (size_t box = 0; box < SourceChoosers::count; ++box)
        EXPECT_EQ (itemsOf (box), ascending) << "box " << box;
    EXPECT_EQ (boxes[0].getText(), "127.0.0.3");
    EXPECT_EQ (boxes[0].getSelectedId(), 3);
    EXPECT_EQ (boxes[4].getSelectedId(), 2);

    EXPECT_TRUE (calls.empty()); // the handlers run from the message loop, after the rebuild
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_EQ (calls, (std::vector<Call> { { 2, "", 0 } }));

    // A list that only grew or shrank leaves every choice as it was: no handler runs.
    for (const std::set<juce::String>& next : { std::set<juce::String> { "127.0.0.3", "192.168.1.20", "10.0.0.5", "127.0.0.2" },
                                                std::set<juce::String> { "127.0.0.1", "127.0.0.2", "127.0.0.3" } })
    {
        calls.clear();
        choosers.rebuild (next);
        ASSERT_TRUE (testsupport::deliverPostedMessages());
        EXPECT_TRUE (calls.empty());
        EXPECT_EQ (boxes[0].getText(), "127.0.0.3");
        EXPECT_EQ (boxes[4].getText(), "127.0.0.2");
    }
}

TEST_F (SourceChoosersGuiTest, NoHandlerRunsOnceTheChoosersAreGone)
{
    {
        // The choosers are destroyed right after a rebuild that would clear boxes 0 and 4. Any
        // message that rebuild posted must then deliver nothing.
        SourceChoosers shortLived { { &boxes[0], &boxes[1], &boxes[2], &boxes[3], &boxes[4] } };
        shortLived.rebuild ({ "127.0.0.2" });
    }
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_TRUE (calls.empty());
}

TEST_F (SourceChoosersGuiTest, AClickInAListOpenDuringARebuildSelectsTheAddressItShowed)
{
    juce::Component window;
    window.setBounds (100, 100, 400, 200);
    boxes[1].setBounds (10, 10, 200, 24);
    window.addAndMakeVisible (boxes[1]);
    // The window is put on the desktop and shown so showPopup can open a real popup list.
    window.addToDesktop (0);
    window.setVisible (true);

    choosers.rebuild ({ "127.0.0.2", "127.0.0.3" });
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    calls.clear();

    boxes[1].showPopup();
    ASSERT_TRUE (boxes[1].isPopupActive());
    // The popup is taken as the newest desktop component. The check on the next line makes sure it
    // is not the window itself.
    auto* popup = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
    ASSERT_NE (popup, &window);

    // A new sender sorts before both while the list is open: its items would all move down by one.
    choosers.rebuild ({ "127.0.0.1", "127.0.0.2", "127.0.0.3" });
    EXPECT_EQ (boxes[1].getNumItems(), 2); // not yet

    // The operator picks the second line of the open list: 127.0.0.3.
    popup->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    popup->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    popup->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Waits until the deferred refill has landed (three items) and at least one handler has run.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return boxes[1].getNumItems() == 3 && ! calls.empty(); },
                                                 std::chrono::seconds (5)));
    ASSERT_TRUE (testsupport::deliverPostedMessages());

    // Box 1 ends on the address that was shown, even though its id moved from 2 to 3 in the new
    // list.
    EXPECT_EQ (boxes[1].getText(), "127.0.0.3");
    EXPECT_EQ (itemsOf (1), (std::vector<juce::String> { "127.0.0.1", "127.0.0.2", "127.0.0.3" }));
    for (const auto& call : calls)
    {
        if (call.box == 1)
        {
            EXPECT_EQ (call.text, "127.0.0.3");
        }
    }
    // Box 1 is a fixture member that outlives this local window, so it is detached before the
    // window is destroyed.
    window.removeChildComponent (&boxes[1]);
}
} // namespace
