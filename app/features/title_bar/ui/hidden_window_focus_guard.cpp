/*
 * Follows the window's shown state. On hiding, it remembers the focused node if that lies under
 * its own and bars the subtree from focus; on showing, it lifts the bar by a rebuild and then
 * gives the focus back.
 */
#include "app/features/title_bar/ui/hidden_window_focus_guard.h"

#include <algorithm>

#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/focus_widgets.h"

namespace ov {

std::unique_ptr<tk::StateBase> HiddenWindowFocusGuard::createState() const { return std::make_unique<HiddenWindowFocusGuardState>(); }

void HiddenWindowFocusGuardState::initState() { listenTo(widget().isShown.get()); }

void HiddenWindowFocusGuardState::didUpdateWidget(const tk::Widget& old) {
  if (static_cast<const HiddenWindowFocusGuard&>(old).isShown != widget().isShown) listenTo(widget().isShown.get());
}

void HiddenWindowFocusGuardState::dispose() {
  _guard.close();
  _listener = {};
  _remembered = nullptr;
}

void HiddenWindowFocusGuardState::listenTo(tk::ValueListenable<bool>* shown) {
  // Assigning the handle ends the former subscription; with a null `shown` none replaces it.
  _listener = shown ? tk::ListenerHandle(shown, shown->addListener([this] { changed(); })) : tk::ListenerHandle();
}

void HiddenWindowFocusGuardState::changed() {
  if (!widget().isShown->value()) {
    // Read before setState below, as the rebuild makes the subtree unfocusable.
    tk::FocusNode* focused = tk::FocusManager::instance().primaryFocus();
    _remembered = focused && focused->isDescendantOf(&_node) ? focused : nullptr;
  } else {
    // The subtree can take focus again only after the rebuild that setState asks for, so the
    // request waits for the end of that frame.
    tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) {
      tk::FocusNode* node = std::exchange(_remembered, nullptr);
      if (!node || !widget().isShown->value()) return;
      // A node removed meanwhile is no longer under the guard: nothing gets the focus then.
      const auto nodes = _node.descendants();
      // Only the address is compared until it is found, since the node may have been destroyed.
      if (std::find(nodes.begin(), nodes.end(), node) != nodes.end()) node->requestFocus();
    }));
  }
  setState();
}

tk::WidgetRef HiddenWindowFocusGuardState::build(tk::BuildContext&) {
  const bool shown = widget().isShown->value();
  auto focus = tk::make<tk::Focus>(widget().child, &_node);
  focus->canRequestFocus = false;
  focus->skipTraversal = true;
  focus->descendantsAreFocusable = shown;
  focus->descendantsAreTraversable = shown;
  return focus;
}

}  // namespace ov
