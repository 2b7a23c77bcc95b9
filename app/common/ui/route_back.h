#pragma once

// The ways back from a pushed page: the bar's back button, Escape (no modifier), Alt+Left and
// the mouse's back button. The button asks the page's own navigator; the keys and the mouse
// button ask the root navigator, and only once nothing below has handled them (a field keeps
// its Escape, the key recorder every key).

#include <functional>

#include "app/models/glyph.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/widgets/component.h"

namespace tk {
class ModalRoute;
class NavigatorState;
}

namespace ov {

// An arrow pointing to the start side.
const Glyph& backGlyph();

// Whether the page of `route` has somewhere to go back to: a route below it. The local history
// entries on the program's routes are the back layers' (an open search, a selection mode), and
// those are no reason for a back button: a back request still closes them first.
bool impliesAppBarDismissal(const tk::ModalRoute* route);

// The bar's back button for the page at `context`: none when its route has nothing to go back
// to. The press pops that route if it agrees.
tk::WidgetRef pageBackButton(tk::BuildContext& context);

// Escape without modifiers, or Alt+Left; key repeats included.
bool isBackKey(const tk::KeyEvent& event);
// A press of the mouse's back button.
bool isBackPress(const tk::PointerEvent& event);

// Wraps the window's content: a back key bubbling up to it, or a back press anywhere on it,
// asks the navigator `navigator` answers (none: nothing happens) to pop its top route if that
// route allows it.
class RouteBackScope final : public tk::StatelessWidget {
 public:
  RouteBackScope(std::function<tk::NavigatorState*()> navigator, tk::WidgetRef child)
      : navigator(std::move(navigator)), child(std::move(child)) {}
  std::function<tk::NavigatorState*()> navigator;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
