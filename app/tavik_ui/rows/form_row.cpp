/*
 * Builds a form row by handing a list item card a title that holds both the label and the value.
 * That title is composed during layout, because the label's width cap depends on how much width
 * the title slot gets. The leading part, tap callback and error flag go straight to the card.
 */
#include "app/tavik_ui/rows/form_row.h"

#include "app/tavik_ui/fields/field_label.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace tavik {

tk::WidgetRef FormRow::build(tk::BuildContext& context) const {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  QColor iconColor = scheme.onSurface;
  iconColor.setAlphaF(0.6f);
  const double iconSize = 16 * AdaptiveSizeExt::mAp(1, context);
  const double rowHeight = listRowHeightOf(context);
  // The fields are copied into the closure, so it does not reach back into this FormRow when it
  // runs at layout time.
  auto title = tk::make<tk::LayoutBuilder>([=, label = label, labelStyle = labelStyle, value = value](
                                               tk::BuildContext& at, const tk::BoxConstraints& c) -> tk::WidgetRef {
    auto text = tk::make<TooltipLabel>(label, labelStyle, 2);
    std::vector<tk::WidgetRef> children;
    if (!value) {
      children.push_back(tk::make<tk::Flexible>(text));
    } else {
      // With a value the label takes at most half the row less half the gap.
      const double half = std::max(0.0, (c.maxWidth - kGap) * 0.5);
      // At 316 wide the cap is (316 - 16) / 2 = 150; a shorter label keeps its own width and
      // leaves the rest to the value.
      children.push_back(tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, half, 0, tk::kInfinity), text));
      const tk::DefaultTextStyle* ambient = tk::DefaultTextStyle::of(at);
      auto oneLine = tk::make<tk::DefaultTextStyle>(ambient ? ambient->style : tk::TextStyle{},
                                                    tk::make<FieldLabel>(label, value));
      oneLine->maxLines = 1;
      oneLine->overflow = tk::TextOverflow::ellipsis;
      IconThemeData icons;
      icons.size = iconSize;
      icons.color = iconColor;
      auto end = tk::make<tk::SizedBox>(std::nullopt, rowHeight,
                                        tk::make<tk::Align>(tk::Alignment::centerRight(), tk::make<IconTheme>(icons, oneLine)));
      children.push_back(tk::make<tk::Flexible>(end));
    }
    auto row = tk::make<tk::Row>(std::move(children));
    row->mainAxisAlignment = tk::MainAxisAlignment::spaceBetween;
    row->crossAxisAlignment = tk::CrossAxisAlignment::center;
    row->spacing = kGap;
    return row;
  });
  auto item = tk::make<DecorationListItem>(title);
  item->leading = leading;
  item->onTap = onTap;
  item->emphasized = hasError;
  item->separated = true;
  // The value's box is already a full row height tall, so vertical padding around it would push
  // the row past that height.
  if (value) item->minVerticalPadding = 0;
  return item;
}

}  // namespace tavik
