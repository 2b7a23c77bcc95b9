/*
 * Turns one proxy and the flags given by the page into a list row; it keeps no state, so a changed
 * selection shows only once the page builds the row anew.
 */
#include "app/features/custom_profile/ui/custom_proxies_item.h"

#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/form/custom_issue_views.h"
#include "app/tavik_ui/controls/checkbox.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

WidgetRef CustomProxyItem::build(tk::BuildContext& context) const {
  const QString name = proxy.name();
  auto title = tk::make<tavik::EmojiText>(name.isEmpty() ? QStringLiteral("-") : name,
                                          tavik::BuildContextExtension::listTitleStyle(context));
  title->maxLines = 1;
  title->overflow = tk::TextOverflow::ellipsis;
  auto subtitle = tk::make<tk::Text>(proxy.type());
  subtitle->style = tavik::BuildContextExtension::listSubtitleStyle(context);
  subtitle->maxLines = 1;
  subtitle->overflow = tk::TextOverflow::ellipsis;

  std::vector<WidgetRef> trailing;
  if (!issues.isEmpty()) trailing.push_back(tk::make<CustomIssueButton>(issues));
  // The value reported by the box is ignored: the page flips the id in its own set, and the next
  // build passes the result back as `selected`. An empty `onToggle` makes a tap on the box do
  // nothing.
  trailing.push_back(tk::make<tavik::Checkbox>(selected, [toggle = onToggle](bool) {
    if (toggle) toggle();
  }));
  auto end = tk::make<tk::Row>(std::move(trailing));
  end->mainAxisSize = tk::MainAxisSize::min;

  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  auto row = tk::make<tavik::DecorationListItem>(title);
  row->subtitle = subtitle;
  row->trailing = end;
  row->selected = selected;
  row->emphasized = !issues.isEmpty();
  row->separated = true;
  // The end side gives up 15 of the outer inset, so an outer inset of 16 leaves 1; one below 15
  // would make the padding negative.
  row->padding = tk::EdgeInsetsGeometry(tk::EdgeInsetsDirectional{insets.inner, 0, insets.outer - 15, 0});
  row->onTap = selecting ? onToggle : onEdit;
  return row;
}

}  // namespace ov
