/*
 * Builds a list item as nested layers: a row that fills its height, inside a card, inside a
 * separator, with a rounding clip around it all for the dragged copy. The context supplies the
 * position in the list, insets, sorting and drag state, and these decide corners, taps, padding
 * and the separator. Card and separator share one states controller, so the separator can follow
 * the card's interaction. The render box at the end makes the row take the whole height its parent
 * allows.
 */
#include "app/tavik_ui/rows/decoration_list_item.h"

#include "app/tavik_ui/drag/proxy_decorator.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/rows/list_row.h"
#include "app/tavik_ui/rows/separators.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/sort/sortable.h"
#include "toolkit/widgets/basic.h"

namespace tavik {

std::unique_ptr<tk::StateBase> DecorationListItem::createState() const { return std::make_unique<DecorationListItemState>(); }

tk::WidgetRef DecorationListItemState::build(tk::BuildContext& context) {
  const DecorationListItem& w = widget();
  const ProxyDecoratorProvider* proxy = ProxyDecoratorProvider::of(context);
  const bool dragged = proxy != nullptr;
  const std::optional<ItemPosition> position = ItemPositionProvider::maybeOf(context);
  // Without a position the comparisons are false, so such an item does not count as last and can
  // keep its separator.
  const bool last = position == ItemPosition::end || position == ItemPosition::startAndEnd;
  const ListInsets insets = ListInsets::of(context);
  const std::optional<SortableItemRecord> sortable = SortableItem::maybeOf(context);
  const bool sorting = sortable && sortable->sorting;

  double height = w.minHeight ? *w.minHeight : listRowHeightOf(context);
  // A smaller minHeight from the widget is raised to the card's tap target.
  height = std::max(height, Card::tapTargetOf(context).height());
  // The title's declared line height, before any text scaling.
  const AppTextMetrics& title = AppTextStyleExt::metrics(ListTextScaleExt::titleStyle(ListTextScope::of(context)));
  // A title of size 16 with line height 1.5 gives 24 + 31 = 55; a very small title stops at 44.
  const double nominal = std::max(44.0, title.size * title.lineHeight + 31);
  const bool compact = w.minHeight && !w.subtitle && height < nominal;
  const bool drawSeparator = w.separated && !dragged && !last;

  tk::EdgeInsetsGeometry padding;
  if (w.padding) {
    padding = *w.padding;
  } else {
    padding.start = insets.inner;
    padding.end = w.trailing ? insets.outer : insets.inner;
  }

  auto row = tk::make<ListRow>(tk::make<ListRowSeparatorStart>(w.title));
  auto& r = static_cast<ListRow&>(*row);
  r.leading = w.leading && sorting ? tk::make<tk::IgnorePointer>(true, w.leading) : w.leading;
  r.subtitle = w.subtitle;
  r.subtitleDescribes = w.subtitleDescribes;
  r.trailing = sortable ? tk::make<SortableTrailing>(*sortable, w.trailing) : w.trailing;
  r.padding = padding;
  r.gap = w.gap;
  // An explicit padding wins. In a compact row each side gives up half of the missing height:
  // nominal 55 and height 47 leave 15.5 - 4 = 11.5, so the 24 high title still fits exactly. The
  // lower bound of 0 keeps very low rows from negative padding.
  if (w.minVerticalPadding) r.minVerticalPadding = w.minVerticalPadding;
  else if (compact) r.minVerticalPadding = std::max(0.0, 15.5 - (nominal - height) / 2);
  r.minHeight = height;

  auto card = tk::make<Card>(tk::make<FillsBoundedHeight>(row));
  auto& c = static_cast<Card&>(*card);
  // In sort mode the card keeps its colours and press feedback but acts on no tap.
  if (!dragged) c.onPressed = sorting ? std::function<void()>([] {}) : w.onTap;
  // The row carries the padding itself, so the card must add none.
  c.padding = tk::EdgeInsets{};
  c.shape = AppShape::of(listItemRadiusOf(position));
  c.error = w.emphasized;
  c.statesController = &_states;
  c.selected = w.selected;

  auto separator = tk::make<ListRowSeparator>(card, &_states);
  auto& s = static_cast<ListRowSeparator&>(*separator);
  s.separated = drawSeparator;
  s.emphasized = w.emphasized;
  s.endIndent = insets.inner;
  if (!dragged) return separator;
  // The lifted copy rounds its corners as it lifts.
  return tk::ClipRSuperellipse(tk::BorderRadius::circular(kListItemRadius * proxy->progress), separator);
}

// A maximum of 80 makes the child exactly 80 high. An unbounded height is passed on unchanged,
// since a child cannot be stretched to infinity.
tk::BoxConstraints RenderFillsBoundedHeight::childConstraints(const tk::BoxConstraints& c) {
  return c.hasBoundedHeight() ? c.tighten(std::nullopt, c.maxHeight) : c;
}

void RenderFillsBoundedHeight::performLayout() {
  const tk::BoxConstraints& c = boxConstraints();
  if (!_child) {
    setSize(c.smallest());
    return;
  }
  _child->layoutBox(childConstraints(c), true);
  setSize(_child->size());
}

// Uses the same child constraints as performLayout(), so that a measured size agrees with the one
// laid out later.
QSizeF RenderFillsBoundedHeight::computeDryLayout(const tk::BoxConstraints& c) {
  return _child ? _child->getDryLayout(childConstraints(c)) : c.smallest();
}

}  // namespace tavik
