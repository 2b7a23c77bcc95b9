/*
 * Finds an item's place in its group and rounds the corners that place puts on the group's
 * outside.
 */
#include "app/tavik_ui/lists/item_positions.h"

namespace tavik {

QString toString(ItemPosition p) {
  switch (p) {
    case ItemPosition::start: return QStringLiteral("ItemPosition.start");
    case ItemPosition::middle: return QStringLiteral("ItemPosition.middle");
    case ItemPosition::end: return QStringLiteral("ItemPosition.end");
    case ItemPosition::startAndEnd: return QStringLiteral("ItemPosition.startAndEnd");
  }
  return {};
}

ItemPosition itemPositionOf(int index, int count) {
  // A lone item is first and last at once, so this test must precede the one for the end. Of three
  // items, 0 is start, 1 middle and 2 end; a count of 0 with index 0 falls through to start.
  if (count == 1) return ItemPosition::startAndEnd;
  if (index == count - 1) return ItemPosition::end;
  if (index != 0) return ItemPosition::middle;
  return ItemPosition::start;
}

tk::BorderRadius listItemRadiusOf(std::optional<ItemPosition> position) {
  if (!position) return {};
  const bool top = *position == ItemPosition::start || *position == ItemPosition::startAndEnd;
  const bool bottom = *position == ItemPosition::end || *position == ItemPosition::startAndEnd;
  const tk::Radius round = tk::Radius::circular(kListItemRadius);
  return tk::BorderRadius::vertical(top ? round : tk::Radius{}, bottom ? round : tk::Radius{});
}

}  // namespace tavik
