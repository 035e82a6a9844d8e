#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>

/** How MainComponent keeps its secondary windows: at most one of each kind, owned by a member. A
    window's button opens it or brings the open one to the front; the window's close button calls its
    onClose, which closes it through closeWindow. Every window type has a std::function<void()>
    onClose, which it calls from its close button and after which it touches nothing of its own
    (SecondaryWindow gives the program's windows theirs). Message thread. */
namespace WindowOpener
{
/** The close steps: the member is cleared first, so nothing reaches the window through it while it
    goes, then the window is deleted. */
template <typename WindowType>
void closeWindow (std::unique_ptr<WindowType>& member)
{
    std::unique_ptr<WindowType> closing (std::move (member));
    closing.reset();
}

/** When the member holds a window: brings it to the front with the keyboard focus, and nothing more.
    Otherwise create() makes the window (its constructor shows it; a null result makes none), the
    member keeps it, its onClose is set to closeWindow on the member, and setUp (WindowType&) then
    sets its other callbacks (and may replace onClose by a handler that ends in closeWindow). Returns
    the window made, or null. */
template <typename WindowType, typename Create, typename SetUp>
WindowType* openWindow (std::unique_ptr<WindowType>& member, Create&& create, SetUp&& setUp)
{
    if (member != nullptr)
    {
        member->toFront (true);
        return nullptr;
    }

    member = create();
    if (member == nullptr)
        return nullptr;

    auto* window = member.get();
    window->onClose = [&member] { closeWindow (member); };
    setUp (*window);
    return window;
}
} // namespace WindowOpener
