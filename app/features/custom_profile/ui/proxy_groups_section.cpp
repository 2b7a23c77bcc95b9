/*
 * Shows a profile's proxy groups as one scrolling page with a header above and an optional widget
 * at either end. Groups are read from the provider, and changes go to its notifier's copy, so the
 * list is redrawn through the watch in build(). The section itself holds only the selected ids and
 * the sort flag. Selection mode is not stored: it follows from at least one selected id belonging
 * to a present group, and it decides the header's buttons, the row menus and what going back does.
 */
#include "app/features/custom_profile/ui/proxy_groups_section.h"

#include "app/common/snowflake.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/duplicate_names.h"
#include "app/features/custom_profile/ui/edit_proxy_group_view.h"
#include "app/features/custom_profile/ui/proxy_group_item.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/providers/actions/import.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/drag/proxy_decorator.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/routes/pop_scope.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "toolkit/scrolling/reorderable_list.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov {

using tk::WidgetRef;

namespace {

// The result may be null; callers test it and drop the change in that case.
ProxyGroups* groupsCopyOfSection(ProviderContainer& container, qint64 profileId) {
  return container.notifier(profileProxyGroupsProvider(profileId)).copy();
}

// The header's buttons, in the bar's size and look.
WidgetRef sectionHeaderButtons(tk::BuildContext& context, const std::vector<tavik::IconButtonData>& actions) {
  std::vector<WidgetRef> buttons;
  for (const tavik::IconButtonData& a : actions) {
    // The gap goes before each button but the first, so two buttons have one gap and a single one
    // has none.
    if (!buttons.empty()) buttons.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
    buttons.push_back(_barButton(a));
  }
  auto row = tk::make<tk::Row>(std::move(buttons));
  row->mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tavik::TonalButtonTheme>(false, tavik::LiquidGlassScope::of(context), tavik::TonalButtonSize::bar, row);
}

tavik::IconButtonData sectionAction(const Glyph& glyph, const QString& tooltip, std::function<void()> onPressed) {
  tavik::IconButtonData data;
  data.glyph = glyph;
  data.tooltip = tooltip;
  data.onPressed = tavik::ActionRef(std::move(onPressed));
  return data;
}

}  // namespace

std::unique_ptr<tk::StateBase> CustomProxyGroupsSection::createState() const {
  return std::make_unique<CustomProxyGroupsSectionState>();
}

// Reads without watching, for use in handlers; build() watches the same provider. Gives an empty
// list while the groups are loading.
QList<ProxyGroup> CustomProxyGroupsSectionState::groups() const {
  return StateScope::containerOf(context()).read(profileProxyGroupsProvider(widget().profileId)).value_or(QList<ProxyGroup>{});
}

// Leaves out ids whose group no longer exists. With 3 and 5 selected and groups 5 and 7 present,
// the result is 5 alone.
QSet<qint64> CustomProxyGroupsSectionState::selection() const {
  QSet<qint64> out;
  for (const ProxyGroup& g : groups())
    if (_selectedIds.contains(g.id)) out.insert(g.id);
  return out;
}

void CustomProxyGroupsSectionState::toggleSelected(qint64 groupId) {
  setState([&] {
    // remove() tells whether the id was there, so one lookup serves both directions.
    if (!_selectedIds.remove(groupId)) _selectedIds.insert(groupId);
  });
}

void CustomProxyGroupsSectionState::toggleSorting() {
  setState([&] { _sortMode = !_sortMode; });
}

void CustomProxyGroupsSectionState::selectAll() {
  QSet<qint64> all;
  for (const ProxyGroup& g : groups()) all.insert(g.id);
  // Works as a toggle. With groups 1, 2 and 3 and only 1 selected, the first call selects all
  // three and the next clears them. Replacing the set also drops ids of groups that are gone.
  setState([&] { _selectedIds = _selectedIds.contains(all) ? QSet<qint64>{} : all; });
}

// Looks up which groups are in use, asks the user, then deletes. Both waits go through _guard
// because the callbacks use context() and setState(), which need the section to be still there.
void CustomProxyGroupsSectionState::deleteGroups(const QList<qint64>& ids, const QString& message) {
  if (ids.isEmpty()) return;
  const qint64 profileId = widget().profileId;
  ProfileImportAction& action = *StateScope::containerOf(context()).read(profileImportActionProvider);
  _guard.run(action.groupsInUse(profileId, QSet<qint64>(ids.begin(), ids.end())),
             [this, ids, message, profileId](const OrderedSet<QString>& inUse) {
               const AppLocalizations t = AppLocalizations::of(context());
               MessageOptions options;
               options.destructive = true;
               options.confirmText = t.delete_();
               // Names in use replace the caller's question, so the user sees what is affected
               // before confirming. The deletion remains possible.
               const QString text = inUse.isEmpty() ? message : t.proxyGroupInUse(inUse.items().join(QStringLiteral(", ")));
               _guard.then(dialogs().showMessage(text, options), [this, ids, profileId](const std::optional<bool>& ok) {
                 if (ok != true) return;
                 // Fetched only after the answer, so no pointer is held while the dialog is open.
                 if (ProxyGroups* copy = groupsCopyOfSection(StateScope::containerOf(context()), profileId)) copy->delAll(ids);
                 // Clears the whole selection, also after deleting from a row's menu. That menu is
                 // offered only outside selection mode, so no visible selection is lost.
                 setState([&] { _selectedIds.clear(); });
               });
             });
}

void CustomProxyGroupsSectionState::duplicate(const QList<qint64>& ids) {
  const qint64 profileId = widget().profileId;
  ProviderContainer& container = StateScope::containerOf(context());
  ProxyGroups* copy = groupsCopyOfSection(container, profileId);
  if (!copy) return;
  // Stays empty when the profile's data is not available; the copies are then made without regard
  // to proxy names.
  QList<QString> proxyNames;
  if (const auto data = container.read(customProfileDataProvider(profileId))) proxyNames = data->proxies().items();
  const auto copies = duplicateGroups(groups(), QSet<qint64>(ids.begin(), ids.end()), proxyNames,
                                      [] { return Snowflake::buildId(); });
  // Copies get fresh ids from Snowflake::buildId(), so they never share a row key or a selection
  // entry with their originals.
  if (!copies.isEmpty()) copy->insertAfterEach(copies);
}

// Without a value the editor opens for a new group, as the add button asks; with one it opens that
// group.
void CustomProxyGroupsSectionState::addOrUpdate(std::optional<ProxyGroup> group) {
  showEditProxyGroup(context(), widget().profileId, std::move(group));
}

WidgetRef CustomProxyGroupsSectionState::build(tk::BuildContext& context) {
  const CustomProxyGroupsSection& w = widget();
  const AppLocalizations t = AppLocalizations::of(context);
  // Kept apart from the list below because still loading and loaded but empty look the same there,
  // and only the second should show the empty message.
  const std::optional<QList<ProxyGroup>> loaded = _watches.watch(context, profileProxyGroupsProvider(w.profileId));
  const QList<ProxyGroup> groups = loaded.value_or(QList<ProxyGroup>{});
  QList<qint64> allIds;
  QSet<qint64> selected;
  for (const ProxyGroup& g : groups) {
    allIds.append(g.id);
    if (_selectedIds.contains(g.id)) selected.insert(g.id);
  }
  // Derived from groups that still exist, so the mode ends by itself when the last selected group
  // is removed elsewhere.
  const bool selectionMode = !selected.isEmpty();

  std::vector<tavik::IconButtonData> actions;
  if (selectionMode) {
    // A QSet has no fixed order, so the ids are gathered again in list order.
    QList<qint64> ordered;
    for (qint64 id : allIds)
      if (selected.contains(id)) ordered.append(id);
    actions.push_back(sectionAction(trashGlyph(), t.delete_(), _guard.bind([this, ordered, t] {
      deleteGroups(ordered, t.deleteMultipTip(t.proxyGroup()));
    })));
    actions.push_back(sectionAction(selectAllGlyph(), t.selectAll(), _guard.bind([this] { selectAll(); })));
  } else {
    // One group leaves nothing to sort, but while sort mode is on the button stays, or deleting
    // down to one group would take away the way to switch it off.
    if (_sortMode || groups.size() > 1)
      actions.push_back(sortModeAction(context, tavik::ActionRef(_guard.bind([this] { toggleSorting(); })), _sortMode));
    actions.push_back(sectionAction(addGlyph(), t.add(), _guard.bind([this] { addOrUpdate(std::nullopt); })));
  }
  auto header = tk::make<tavik::ListHeader>(t.proxyGroup());
  header->trailing = sectionHeaderButtons(context, actions);
  std::vector<WidgetRef> above;
  if (w.leading) above.push_back(w.leading);
  above.push_back(header);
  auto top = tk::make<tk::Column>(std::move(above));
  top->crossAxisAlignment = tk::CrossAxisAlignment::stretch;

  std::vector<WidgetRef> below;
  if (loaded && groups.isEmpty()) {
    auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::data));
    empty->message = t.proxyGroupEmpty();
    below.push_back(empty);
  }
  if (w.trailing) below.push_back(w.trailing);
  auto bottom = tk::make<tk::Column>(std::move(below));
  bottom->crossAxisAlignment = tk::CrossAxisAlignment::stretch;

  const int count = int(groups.size());
  const qint64 profileId = w.profileId;
  // Rows are built later than this call, so the builder holds its own copies. The groups and count
  // then belong together, and an index below count is always valid.
  auto row = [this, groups, selected, selectionMode, count, profileId, t](tk::BuildContext&, int i) -> WidgetRef {
    const ProxyGroup& group = groups[i];
    const qint64 id = group.id;
    WidgetRef item = tk::make<_ProxyGroupItem>(profileId, group, selectionMode, selected.contains(id),
                                               _guard.bind([this, id] { toggleSelected(id); }),
                                               _guard.bind([this, group] { addOrUpdate(group); }));
    // In selection mode the header acts on all selected groups, so rows carry no menu of their
    // own.
    if (!selectionMode) {
      std::vector<tavik::PopupMenuItem> menu;
      menu.push_back(tavik::PopupMenuItem{.label = t.copy(), .onTap = _guard.bind([this, id] { duplicate({id}); })});
      menu.push_back(tavik::PopupMenuItem{.label = t.delete_(),
                                          .onTap = _guard.bind([this, id, t] { deleteGroups({id}, t.confirmDeleteProxyGroup()); }),
                                          .destructive = true});
      item = tk::make<tavik::ContextMenuRegion>(std::move(menu), item);
    }
    item = tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(i, count), item);
    // Keyed by id, not by index, so a row's state moves along with its group when the order
    // changes.
    return tk::make<tavik::SortableItem>(i, item, tk::valueKey(id));
  };
  // Holds the container and profile id instead of this. Dropping a row where it started writes
  // nothing.
  auto list = tk::make<tavik::SliverTavikReorderableList>(count, row, [container = &StateScope::containerOf(context), profileId](int from, int to) {
    if (from == to) return;
    if (ProxyGroups* copy = groupsCopyOfSection(*container, profileId)) copy->order(from, to);
  });
  // Gives all rows one fixed height, that of a two-line row, to match the title and subtitle in
  // _ProxyGroupItem, each limited to one line.
  list->itemExtent = tavik::MeasureScope::of(context).listTwoLineRowHeight();
  list->proxyDecorator = [](WidgetRef child, int, tk::AnimationRef<double> lift) {
    return tavik::commonProxyDecorator(std::move(child), std::move(lift));
  };
  list->autoScrollVelocityFactor = 50;
  const tk::EdgeInsets page = tavik::ListInsets::of(context).page();
  list->itemPadding = tk::EdgeInsets{page.left, 0, page.right, 0};
  // The header and the part below become slivers around the list, so everything scrolls as one
  // page.
  auto slivers = tk::reorderableListSlivers(tk::EdgeInsets{page.left, 0, page.right, 0}, top, list, bottom);
  // The physics allow dragging even when the content is shorter than the view.
  WidgetRef view = tk::make<tk::Scrollable>(
      [slivers = std::move(slivers)](tk::BuildContext&, tk::ScrollPosition& p) -> WidgetRef {
        return tk::make<tk::Viewport>(&p, slivers);
      },
      nullptr, std::make_shared<tk::AlwaysScrollableScrollPhysics>(nullptr));
  view = tk::make<tavik::SortModeScope>(_sortMode, view);
  // Always placed, so the list keeps its state when selection or sorting come and go.
  tavik::PopGuard::Handler clear;
  // Without a mode the handler stays empty and going back is not held up. Otherwise going back
  // first ends selection and sorting together and stays on the page.
  if (selectionMode || _sortMode)
    clear = tavik::PopGuard::staying([this, token = _guard.token()] {
      if (token) setState([&] {
        _selectedIds.clear();
        _sortMode = false;
      });
    });
  return tk::make<tavik::PopGuard>(view, std::move(clear));
}

}  // namespace ov
