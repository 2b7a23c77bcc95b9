#pragma once
#include "toolkit/widgets/inherited.h"

namespace tavik {

// Where a row stands in its visual group: it decides which corners round and where separators go.
enum class ItemPosition { start, middle, end, startAndEnd };

// Tells the rows below their group position; dependants rebuild when it changes.
class ItemPositionProvider final : public tk::InheritedWidget {
 public:
  ItemPositionProvider(ItemPosition position, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::InheritedWidget(std::move(child), std::move(key)), position(position) {}
  ItemPosition position;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const ItemPositionProvider&>(old).position != position;
  }
  // The nearest position, or none outside any provider.
  static std::optional<ItemPosition> maybeOf(tk::BuildContext& context);
};

}  // namespace tavik
