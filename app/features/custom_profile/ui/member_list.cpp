/*
 * Shows the members of the edited record as a reorderable list and writes changes back to that
 * record. Edits take one round trip: a handler calls update(), the provider changes, the
 * subscription made in initState hears it, and handleMembers brings the screen in line. The state
 * therefore keeps two lists, _members for the record and _entries for the screen, which also holds
 * rows still closing up until handleLeft drops them. Row widgets are kept in _rows and made again
 * only when their look changes.
 */
#include "app/features/custom_profile/ui/member_list.h"

#include <QHash>

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/small_pieces.h"
#include "app/features/custom_profile/ui/member_picker.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/providers/config.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/chips/chip.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/motion/item_position.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scrolling/sliver_reorderable_list.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

constexpr tk::Duration kMemberMotion = std::chrono::milliseconds(300);

// Gives background first and foreground second, the order in which MemberRow unpacks them. Kinds
// other than the two filter kinds share the secondary colours.
std::pair<QColor, QColor> memberChipColors(MemberKind kind, const tavik::ColorScheme& scheme) {
  switch (kind) {
    case MemberKind::filter: return {scheme.tertiaryContainer, scheme.onTertiaryContainer};
    case MemberKind::excludeFilter: return {scheme.errorContainer, scheme.onErrorContainer};
    default: return {scheme.secondaryContainer, scheme.onSecondaryContainer};
  }
}

// The kind is part of the key, so a filter and an exclude filter that are both named "HK" remain
// two different rows.
tk::KeyRef memberKeyOf(const Member& m) { return tk::valueKey(memberKindName(m.kind) + u':' + m.name); }

// One member: remove button, title and chip, the info button when invalid, the sort handle.
class MemberRow final : public tk::StatelessWidget {
 public:
  MemberRow(Member member, MembersSliverState::RowLook look, int listIndex, std::function<void()> onRemove)
      : member(std::move(member)), look(std::move(look)), listIndex(listIndex), onRemove(std::move(onRemove)) {}
  Member member;
  MembersSliverState::RowLook look;
  int listIndex;  // in the reorderable list, which starts with the header
  std::function<void()> onRemove;

  tk::WidgetRef build(tk::BuildContext& context) const override {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    auto row = tk::make<tavik::DecorationListItem>(tk::make<tavik::TooltipLabel>(look.title, std::nullopt, 1));
    auto remove = tk::make<tavik::IconButton>(onRemove, tk::make<tavik::GlyphIcon>(removeCircleGlyph()));
    remove->tooltip = AppLocalizations::of(context).delete_();
    row->leading = remove;
    if (look.chip) {
      const auto [background, foreground] = memberChipColors(member.kind, scheme);
      auto chip = tk::make<tavik::TonalChip>(*look.chip, background, foreground);
      row->subtitle = tk::make<tk::Align>(tk::Alignment::centerLeft(), chip);
    }
    std::vector<tk::WidgetRef> trailing;
    // The info button is added before the handle, so the handle keeps its place at the end of the
    // row whether or not the member is valid.
    if (!look.valid) trailing.push_back(tk::make<InfoMessageButton>(memberInvalidMessage(AppLocalizations::of(context), member)));
    trailing.push_back(tk::make<tavik::SortHandle>(listIndex));
    auto trailingRow = tk::make<tk::Row>(trailing);
    trailingRow->mainAxisSize = tk::MainAxisSize::min;
    row->trailing = trailingRow;
    row->emphasized = !look.valid;
    return row;
  }
};

}  // namespace

tk::WidgetRef ProxyGroupMembersSliver::build(tk::BuildContext&) const { return tk::make<MembersSliver>(MemberHost::group); }

tk::WidgetRef ProxyProviderFiltersSliver::build(tk::BuildContext&) const {
  return tk::make<MembersSliver>(MemberHost::providerFilters);
}

std::unique_ptr<tk::StateBase> MembersSliver::createState() const { return std::make_unique<MembersSliverState>(); }

QList<Member> MembersSliverState::readMembers() const {
  ProviderContainer& container = StateScope::containerOf(context());
  if (widget().host == MemberHost::group) return membersOf(container.read(proxyGroupProvider));
  return membersOf(container.read(proxyProviderOptionsProvider));
}

// The members are read before listening starts, so the first change is compared with a real list.
// _entries is filled directly and not through sync, so the rows present at the start appear
// without growing in.
void MembersSliverState::initState() {
  _transitions = std::make_unique<tavik::EntryTransitions<Member, MemberHash>>(
      _guard.bind([this](const Member& m) { handleLeft(m); }), *this);
  _members = readMembers();
  _entries = _members;
  ProviderContainer& container = StateScope::containerOf(context());
  // Reads the record again instead of using the listener's values, so one function serves both
  // record types. The comparison ignores changes to other parts of the record, which would
  // otherwise start a sync for nothing.
  auto heard = _guard.bind([this] {
    QList<Member> next = readMembers();
    if (next != _members) handleMembers(next);
  });
  if (widget().host == MemberHost::group)
    _subscription = container.listen(proxyGroupProvider, [heard](const auto&, const auto&) mutable { heard(); });
  else
    _subscription = container.listen(proxyProviderOptionsProvider, [heard](const auto&, const auto&) mutable { heard(); });
}

// The subscription is dropped first: a change heard after the transitions are disposed would reach
// handleMembers, which still uses them.
void MembersSliverState::dispose() {
  _subscription = ProviderSubscription();
  _transitions->dispose();
  _guard.close();
}

bool MembersSliverState::isLeaving(const Member& member) const { return _transitions->isLeaving(member); }

// The sync starts from _entries and not _members, so rows already closing up are carried along.
// With A, B, C on screen and a record of A, C, _members becomes A, C while _entries still holds B
// until its transition ends.
void MembersSliverState::handleMembers(const QList<Member>& members) {
  const tk::Duration duration = tavik::BuildContextExtension::motionDuration(context(), kMemberMotion);
  const std::vector<Member> previous(_entries.begin(), _entries.end());
  const std::vector<Member> next(members.begin(), members.end());
  std::vector<Member> shown = _transitions->sync<Member>(previous, next, [](const Member& m) { return m; }, duration);
  setState([&] {
    _members = members;
    _entries = QList<Member>(shown.begin(), shown.end());
  });
}

void MembersSliverState::handleLeft(const Member& member) {
  // A member can be added back while its row is closing up. It is in _members again by then, and
  // its row has to stay.
  if (!mounted() || _members.contains(member)) return;
  setState([&] { _entries.removeOne(member); });
}

// The change is applied to the record's members at the time of the update, not to _members.
// Nothing on screen is set here; the subscription takes care of that.
void MembersSliverState::update(const std::function<QList<Member>(const QList<Member>&)>& change) {
  ProviderContainer& container = StateScope::containerOf(context());
  if (widget().host == MemberHost::group) {
    container.notifier(proxyGroupProvider).update([&](const ProxyGroup& g) { return withMembers(g, change(membersOf(g))); });
  } else {
    container.notifier(proxyProviderOptionsProvider).update([&](const ProxyProviderOptions& o) {
      return withMembers(o, change(membersOf(o)));
    });
  }
}

// The positions count rows on screen, closing ones included, so the move is worked out on _entries
// and the record's own list is ignored. The predicate tells reorderedMembers which rows are on
// their way out, as those no longer belong to the record.
void MembersSliverState::handleReorder(int from, int to) {
  const QList<Member> shown = _entries;
  update([&](const QList<Member>&) { return reorderedMembers(shown, from, to, [this](const Member& m) { return isLeaving(m); }); });
}

void MembersSliverState::handleRemove(const Member& member) {
  // Removes by member and not by position, so a row built before a reorder still removes the right
  // one.
  update([&](const QList<Member>& members) { return withoutMember(members, member); });
}

void MembersSliverState::handleAdd() { showMemberPicker(context(), widget().host); }

tk::WidgetRef MembersSliverState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const bool group = widget().host == MemberHost::group;
  const std::optional<qint64> profileId = ProfileIdProvider::of(context);
  // Profile data and proxies are watched for a group only; a filter list is built without them and
  // does not rebuild when they change.
  const std::optional<CustomProfileData> data =
      group && profileId ? _watches.watch(context, customProfileDataProvider(*profileId)) : std::nullopt;
  const QList<CustomProxy> proxies =
      group ? _watches.watch(context, customProxiesProvider).value_or(QList<CustomProxy>{}) : QList<CustomProxy>{};
  const QList<Filter> saved = _watches.select(context, appSettingProvider, [](const AppSettingProps& s) { return s.filters; });
  auto lookups = std::make_shared<const MemberLookups>(memberLookupsOf(data, proxies, saved));

  const QList<Member> entries = _entries;
  _transitions->place(std::vector<Member>(entries.begin(), entries.end()), 1);
  // Counts members without the closing rows, because the add row takes its shape from what will
  // remain. With two entries that are both leaving, count is 2 but staying is 0, and the add row
  // is already drawn as a block of its own.
  qsizetype staying = 0;
  for (const Member& m : entries)
    if (!isLeaving(m)) ++staying;
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  const int count = int(entries.size());

  auto header = tk::make<tk::Padding>(insets.page(), tk::make<tavik::ListHeader>(group ? t.nodes() : t.filters()));
  auto addRow = [this, t, group, staying, insets]() -> tk::WidgetRef {
    auto row = tk::make<tavik::DecorationListItem>(tk::make<tk::Text>(group ? t.addNodes() : t.addFilters()));
    auto add = _guard.bind([this] { handleAdd(); });
    row->leading = tk::make<tavik::IconButton>(add, tk::make<tavik::GlyphIcon>(addGlyph()));
    row->onTap = add;
    auto placed = tk::make<tavik::ItemPositionProvider>(
        staying == 0 ? tavik::ItemPosition::startAndEnd : tavik::ItemPosition::end, row);
    return tk::make<tk::Padding>(insets.page(), placed, tk::valueKey("add"));
  };
  // Index 0 is the header, 1 to count are the members and count + 1 is the add row. With 3 members
  // the list has 5 items, and item 2 shows entries[1].
  auto itemBuilder = [this, entries, lookups, t, header, addRow, insets, count](tk::BuildContext&, int i) -> tk::WidgetRef {
    if (i == 0) return tk::make<tk::Padding>(tk::EdgeInsets{}, header, tk::valueKey("header"));
    if (i == count + 1) return addRow();
    const Member& member = entries[i - 1];
    const bool leaving = isLeaving(member);
    // The index is part of the look because the finished row holds its list position in the handle
    // and the drag listener. A row that only moved has to be built again, or it would drag from
    // its old place.
    MembersSliverState::RowLook look{i - 1, _transitions->positionOf(member), memberTitle(t, member, *lookups),
                       memberChip(t, member, *lookups), memberIsValid(member, *lookups), leaving};
    // The reference into the hash stays good only until the next insertion, so nothing may be
    // added to _rows before the return.
    auto& memo = _rows[member];
    if (!memo.widget || !(memo.look == look)) {
      auto row = tk::make<MemberRow>(member, look, i, _guard.bind([this, member] { handleRemove(member); }));
      auto placed = tk::make<tavik::ItemPositionProvider>(look.position, row);
      auto moving = tk::make<tavik::EntryTransition>(_transitions->animationOf(member), leaving, placed);
      memo.widget = tk::make<tk::ReorderDragStartListener>(i, tk::make<tk::Padding>(insets.page(), moving), !leaving,
                                                           memberKeyOf(member));
      memo.look = look;
    }
    return memo.widget;
  };
  // The header and the add row stay in place: a drop above the first member or below the last
  // lands at that end.
  auto onReorder = _guard.bind([this, count](int from, int to) {
    // Drops that start on the header or the add row are ignored. Then the header is taken off both
    // positions and the target is held among the members: with 3 members, a move from 1 to 4
    // becomes 0 to 2, and a target of 0 becomes -1 and then 0.
    if (from < 1 || from > count) return;
    handleReorder(from - 1, std::clamp(to - 1, 0, std::max(0, count - 1)));
  });
  auto list = tk::make<tavik::SliverTavikReorderableList>(count + 2, itemBuilder, onReorder);
  list->estimatedExtent = 64;
  // Rows of members gone for good are forgotten.
  if (_rows.size() > entries.size()) {
    const QSet<Member> kept(entries.begin(), entries.end());
    for (auto it = _rows.begin(); it != _rows.end();) it = kept.contains(it.key()) ? std::next(it) : _rows.erase(it);
  }
  return list;
}

}  // namespace ov
