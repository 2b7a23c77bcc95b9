#pragma once
#include "app/tavik_ui/motion/item_position.h"
#include "toolkit/painting/geometry.h"

#include <QString>
#include <optional>

namespace tavik {

// "ItemPosition." and the value's name.
QString toString(ItemPosition p);
// The place of item `index` in a group of `count`.
ItemPosition itemPositionOf(int index, int count);
// 26 on the group's outer corners (top for start, bottom for end, all four alone), square
// elsewhere and outside any group.
tk::BorderRadius listItemRadiusOf(std::optional<ItemPosition> position);
inline constexpr double kListItemRadius = 26;

}  // namespace tavik
