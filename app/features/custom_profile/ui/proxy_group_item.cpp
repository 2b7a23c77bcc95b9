/*
 * Draws a group's row from what the list passes in and sends taps back through its callbacks, so
 * the selection itself stays with the list. It watches the profile's issues on its own, and a new
 * check result therefore updates the row without the list's help.
 */
#include "app/features/custom_profile/ui/proxy_group_item.h"

#include "app/common/ui/target_icon.h"
#include "app/common/ui/form/custom_issue_views.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/controls/checkbox.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

std::unique_ptr<tk::StateBase> _ProxyGroupItem::createState() const { return std::make_unique<_ProxyGroupItemState>(); }

WidgetRef _ProxyGroupItemState::build(tk::BuildContext& context) {
  const _ProxyGroupItem& w = widget();
  const CustomProfileIssues issues = _watches.watch(context, customProfileIssuesProvider(w.profileId));
  // A group without an entry gives an empty list, which leaves out the issue button and the
  // emphasis.
  const QList<CustomIssue> own = issues.proxyGroups.value(w.group.id);

  auto oneLine = [](const QString& text, tk::TextStyle style) {
    auto t = tk::make<tk::Text>(text, style);
    t->maxLines = 1;
    t->overflow = tk::TextOverflow::ellipsis;
    return t;
  };
  auto row = tk::make<tavik::DecorationListItem>(
      tk::make<tavik::TooltipText>(oneLine(w.group.name, tavik::BuildContextExtension::listTitleStyle(context))));
  row->subtitle = oneLine(enumName(w.group.type), tavik::BuildContextExtension::listSubtitleStyle(context));
  // A group without an icon passes an empty string, along with a monogram made from its name.
  row->leading = tk::make<tk::SizedBox>(_ProxyGroupItem::kIconSize, _ProxyGroupItem::kIconSize,
                                        tk::make<CommonTargetIcon>(w.group.icon.value_or(QString()),
                                                                   tk::make<GroupMonogram>(w.group.name)));
  std::vector<WidgetRef> trailing;
  if (!own.isEmpty()) trailing.push_back(tk::make<CustomIssueButton>(own));
  // Copied because w refers to the current widget, which a rebuild may replace before the box is
  // tapped.
  auto toggle = w.onToggle;
  trailing.push_back(tk::make<tavik::Checkbox>(w.selected, [toggle](bool) {
    if (toggle) toggle();
  }));
  auto end = tk::make<tk::Row>(std::move(trailing));
  end->mainAxisSize = tk::MainAxisSize::min;
  WidgetRef tail = end;
  // Outside a SortableItem there is no sort handle to give way to, and the trailing part is used
  // as it is.
  if (const auto sortable = tavik::SortableItem::maybeOf(context)) tail = tk::make<tavik::SortableTrailing>(*sortable, tail);
  row->trailing = tail;
  row->selected = w.selected;
  row->emphasized = !own.isEmpty();
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  row->padding = tk::EdgeInsetsGeometry(tk::EdgeInsetsDirectional{insets.inner, 0, insets.outer - 15, 0});
  // The check box toggles in both modes, which is how a first group gets selected while a tap on
  // the row still opens it.
  row->onTap = w.selectionMode ? w.onToggle : w.onOpen;
  return row;
}

}  // namespace ov
