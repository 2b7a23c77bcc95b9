/*
 * Shows a DNS policy map as a row with its entry count and lets the user edit it in a nested
 * sheet. The build method reads the map from the model through selectModel and hands it to the
 * editor as pairs. The tap handler turns the saved pairs back into a map and writes it through the
 * same kind of model, so the row keeps no copy beyond what a build captures in the handler.
 */
#include "app/features/dns/ui/dns_policy_item.h"

#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/form/edit_view_logic.h"
#include "app/common/ui/form/map_edit_view.h"
#include "app/common/ui/overrides/override_watch.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "toolkit/widgets/text.h"

namespace ov {

OverrideRow DnsPolicyField::build(std::shared_ptr<const OverrideModel<Dns>> model, OverrideRow remove,
                                  OverrideText label) const {
  return tk::make<DnsPolicyItem>(std::move(model), std::move(label), description, std::move(remove), read, write);
}

std::unique_ptr<tk::StateBase> DnsPolicyItem::createState() const { return std::make_unique<DnsPolicyItemState>(); }

tk::WidgetRef DnsPolicyItemState::build(tk::BuildContext& context) {
  const DnsPolicyItem& w = widget();
  const DnsPolicy current = selectModel(_watches, context, w.model, w.read);
  const AppLocalizations messages = AppLocalizations::of(context);
  const QString title = w.label(messages);
  QList<InputPair> pairs;
  for (const auto& [pattern, servers] : current) pairs.append({pattern, servers});

  auto view = tk::make<MapEditView>(title, pairs);
  if (w.description) view->description = w.description(messages);
  auto row = tk::make<ListItem>(tk::make<tk::Text>(title));
  row->subtitle = tk::make<tk::Text>(current.isEmpty() ? messages.none() : messages.itemsCount(current.size()));
  row->leading = w.remove;
  row->trailing = tk::make<tavik::GlyphIcon>(forwardChevronGlyph());
  // The editor and the comparison both use the map of this build, the one shown when the row was
  // tapped.
  row->onTap = [this, view, current] {
    _guard.then(showNestedExtend<QList<InputPair>>(this->context(), [view](tk::BuildContext&) -> tk::WidgetRef { return view; }),
                [this, current](const std::optional<QList<InputPair>>& saved) {
                  // No value means nothing was saved. An empty list is a value and goes on to
                  // clear the map.
                  if (!saved) return;
                  DnsPolicy next;
                  for (const InputPair& pair : *saved) next.insert(pair.first, pair.second);
                  // Entry by entry, in order: a reordered map is a change.
                  if (next.entries() == current.entries()) return;
                  // Read again here, since the widget may have been replaced while the sheet was
                  // open.
                  const DnsPolicyItem& item = widget();
                  item.model->updateModel(StateScope::containerOf(this->context()),
                                          [&](const Dns& dns) { return item.write(dns, next); });
                });
  };
  return row;
}

}  // namespace ov
