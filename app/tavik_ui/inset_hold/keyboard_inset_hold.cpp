/*
 * Keeps an inactive page's bottom insets from growing when the keyboard opens elsewhere. On each
 * build the state finds the focus node above it, reads the media data, asks nextHeld() for the
 * pair to hold, and passes on the data with that pair or unchanged. The node must be found first,
 * since nextHeld() tests the focus against it.
 */
#include "app/tavik_ui/inset_hold/keyboard_inset_hold.h"

#include "app/tavik_ui/goo/page_activity.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"

namespace tavik {

std::unique_ptr<tk::StateBase> KeyboardInsetHold::createState() const { return std::make_unique<KeyboardInsetHoldState>(); }

void KeyboardInsetHoldState::initState() {
  _listener = tk::FocusManager::instance().addFocusChangedListener([this](tk::FocusNode*, tk::FocusNode*) {
    // This rebuild is what ends a hold when the focus enters the page.
    if (_held && focusInside()) setState();
  });
}

void KeyboardInsetHoldState::dispose() { tk::FocusManager::instance().removeFocusChangedListener(_listener); }

bool KeyboardInsetHoldState::focusInside() const {
  const tk::FocusNode* primary = tk::FocusManager::instance().primaryFocus();
  return primary && !primary->isScope() && _node && primary->isDescendantOf(_node);
}

std::optional<KeyboardInsetHoldState::Pair> KeyboardInsetHoldState::nextHeld(tk::BuildContext& context,
                                                                              const Pair& current) const {
  if (focusInside()) return std::nullopt;
  const tk::ModalRoute* route = tk::ModalRoute::of(context);
  const bool active = (!route || route->isCurrent()) && PageActivityScope::isActiveOf(context);
  // A hold outlasts the page's return to active while the keyboard is taller. With 120 held, an
  // inset of 300 still gives 120; one of 80 is held as 80 if the page is inactive and ends the
  // hold if it is active.
  const std::optional<Pair> base = _held ? _held : !active ? _last : std::nullopt;
  if (base && current.inset > base->inset) return base;
  if (!active) return current;
  return std::nullopt;
}

tk::WidgetRef KeyboardInsetHoldState::build(tk::BuildContext& context) {
  tk::FocusNode* node = tk::Focus::maybeOf(context);
  _node = node && !node->isScope() ? node : nullptr;
  const tk::MediaQueryData* media = tk::MediaQuery::maybeOf(context);
  tk::MediaQueryData data = media ? *media : tk::MediaQueryData{};
  const Pair current{data.padding.bottom, data.viewInsets.bottom};
  _held = nextHeld(context, current);
  _last = _held ? _held : current;
  if (_held) {
    data.viewInsets.bottom = _held->inset;
    data.padding.bottom = _held->padding;
  }
  // Always under a media scope of its own, so the page keeps its place in the tree.
  return tk::make<tk::MediaQuery>(std::move(data), widget().child);
}

}  // namespace tavik
