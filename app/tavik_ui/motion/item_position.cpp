/*
 * Looks up the nearest enclosing group position and subscribes the calling context to its changes.
 */
#include "app/tavik_ui/motion/item_position.h"

namespace tavik {

std::optional<ItemPosition> ItemPositionProvider::maybeOf(tk::BuildContext& context) {
  const auto* p = context.dependOnInheritedWidgetOfExactType<ItemPositionProvider>();
  if (!p) return std::nullopt;
  return p->position;
}

}  // namespace tavik
