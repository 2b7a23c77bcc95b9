/*
 * Offers members to add to the edited record and writes each tick into it at once. initState takes
 * a copy of the record as the origin, and each toggle stores that origin combined with all current
 * picks. build gets the offers from categories(), narrows them by the search query and shows what
 * is left in collapsible groups, whose rows lead back to handleToggle. There is no confirm step,
 * and the sheet gives no result that anyone reads.
 */
#include "app/features/custom_profile/ui/member_picker.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/form/filter_regex_text.h"
#include "app/providers/config.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/sections/collapsible_section.h"
#include "app/tavik_ui/selection/selection_mark.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

// One offer: title, subtitle (a pattern for the filter kinds), the check mark while picked.
class MemberPickerRow final : public tk::StatelessWidget {
 public:
  MemberPickerRow(PickerEntry entry, bool picked, std::function<void()> onTap, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), entry(std::move(entry)), picked(picked), onTap(std::move(onTap)) {}
  PickerEntry entry;
  bool picked;
  std::function<void()> onTap;
  tk::WidgetRef build(tk::BuildContext&) const override {
    auto row = tk::make<tavik::DecorationListItem>(tk::make<tavik::TooltipLabel>(entry.title, std::nullopt, 1));
    if (entry.subtitle) {
      // The two filter kinds carry a regular expression as their subtitle, which gets its own
      // widget; other subtitles are plain text on one line.
      const bool pattern = entry.kind == MemberKind::filter || entry.kind == MemberKind::excludeFilter;
      row->subtitle = pattern ? tk::WidgetRef(tk::make<FilterRegexText>(*entry.subtitle))
                              : tk::WidgetRef(tk::make<tavik::TooltipLabel>(*entry.subtitle, std::nullopt, 1));
    }
    row->selected = picked;
    if (picked) row->trailing = tk::make<tavik::SelectionCheck>();
    row->onTap = onTap;
    return row;
  }
};

// Kind and name together, so offers of different kinds that share a name have different keys.
tk::KeyRef pickerRowKeyOf(const PickerEntry& e) { return tk::valueKey(memberKindName(e.kind) + u':' + e.name); }

}  // namespace

std::unique_ptr<tk::StateBase> MemberPicker::createState() const { return std::make_unique<MemberPickerState>(); }

// Exactly one origin is set, chosen by the host. The other methods test which one it is instead of
// asking for the host again, and dereference the other without a check, so this has to run before
// them.
void MemberPickerState::initState() {
  ProviderContainer& container = StateScope::containerOf(context());
  if (widget().host == MemberHost::group) _groupOrigin = container.read(proxyGroupProvider);
  else _filtersOrigin = container.read(proxyProviderOptionsProvider);
  _search = std::make_shared<AppBarSearchState>(_guard.bind([this](const QString& text) { handleSearch(text); }));
}

// The record is computed anew from the origin and not edited step by step, so taking a pick back
// leaves no trace. Picking B and C over an origin with A stores A with B and C; unticking B then
// stores A with C. The origin is not read again, so each toggle replaces the whole record.
void MemberPickerState::handleToggle(const Member& member) {
  setState([&] { _picked = toggledPick(_picked, member); });
  ProviderContainer& container = StateScope::containerOf(context());
  if (_groupOrigin) container.notifier(proxyGroupProvider).setValue(withPicks(*_groupOrigin, _picked));
  else container.notifier(proxyProviderOptionsProvider).setValue(withPicks(*_filtersOrigin, _picked));
}

void MemberPickerState::handleSearch(const QString& text) {
  const SearchQuery query(text);
  // An equal query would give the same list, so it causes no rebuild.
  if (query == _query) return;
  setState([&] { _query = query; });
}

// The offers come from the origin and not from the record being edited, so ticking a row does not
// change what is offered. A filter list needs only the saved filters and returns before the
// group's sources are watched.
QList<PickerCategory> MemberPickerState::categories(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  PickerSources sources;
  sources.presets = _watches.select(context, appSettingProvider, [](const AppSettingProps& s) { return s.filters; });
  if (_filtersOrigin) return pickerCategories(t, *_filtersOrigin, sources);
  sources.customProxies = _watches.watch(context, customProxiesProvider).value_or(QList<CustomProxy>{});
  // Without a profile, or before its data has loaded, profileGroups stays empty and the remaining
  // sources are still offered.
  if (const std::optional<qint64> profileId = ProfileIdProvider::of(context)) {
    if (const std::optional<CustomProfileData> data = _watches.watch(context, customProfileDataProvider(*profileId)))
      sources.profileGroups = data->proxyGroups();
  }
  sources.providerNames = _watches.watch(context, appProviderNamesProvider(ProviderKind::proxy)).value.items();
  sources.providerSubtitles = providerSubtitlesOf(t, _watches.watch(context, profilesProvider));
  return pickerCategories(t, *_groupOrigin, sources);
}

tk::WidgetRef MemberPickerState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  // Kept between builds, so a tick or a search edit does not collect the sources again.
  // categories() also sets up the watches, which therefore happens only in a build that finds _all
  // empty.
  if (!_all) _all = categories(context);
  const QList<PickerCategory>& all = *_all;
  const QList<PickerMatches> shown = matchingEntries(all, _query);
  const bool searching = !_query.isEmpty();

  std::vector<tavik::CollapsibleGroup> groups;
  // One group per entry of shown, in the same order, because the row builder uses the group number
  // as an index into shown.
  for (const PickerMatches& m : shown) {
    const QString& heading = all[m.category].heading;
    groups.push_back({heading, heading, int(m.entries.size())});
  }
  // A set, so each row finds its check mark with one lookup. It is a copy from this build; a
  // toggle calls setState, and the next build makes a fresh one.
  const QSet<Member> picked(_picked.begin(), _picked.end());
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  // Held by the builder: `_all` may be made again before the rows it built are.
  auto offers = std::make_shared<const QList<PickerCategory>>(all);
  auto itemBuilder = [this, offers, shown, picked, insets](tk::BuildContext&, int group, int item) -> tk::WidgetRef {
    // Matches hold positions and not offers, so a row is found in two steps. If the query leaves
    // only category 2 with its entries 1 and 4, then group 0, item 1 is entry 4 of category 2.
    const PickerMatches& m = shown[group];
    const PickerEntry& entry = (*offers)[m.category].entries[m.entries[item]];
    const Member member = entry.member();
    auto row = tk::make<MemberPickerRow>(entry, picked.contains(member), _guard.bind([this, member] { handleToggle(member); }));
    // The groups sliver tells each row its place in its group.
    return tk::make<tk::Padding>(insets.page(), row, pickerRowKeyOf(entry));
  };
  std::vector<tk::WidgetRef> slivers;
  slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, sectionsTopPadding(context))));
  slivers.push_back(tk::make<tavik::SliverCollapsibleGroups>(groups, itemBuilder, !searching));
  slivers.push_back(tk::make<tk::SliverToBoxAdapter>(
      tk::make<tk::SizedBox>(std::nullopt, tavik::BuildContextExtension::bottomInset(context) + 20)));
  auto view = tk::make<tk::Scrollable>(
      [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef { return tk::make<tk::Viewport>(&p, slivers); },
      _controller);

  // An empty list has two meanings, a search that found nothing and no offers at all, so the
  // switcher gets a text for each and is told whether a search is on.
  auto switcher = tk::make<tavik::NullStatusSwitcher>(false, shown.isEmpty(), searching, view);
  switcher->noResultsTitle = t.noSearchResults();
  auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::data));
  empty->title = t.noData();
  switcher->emptyStatus = empty;

  auto scaffold = tk::make<Scaffold>(switcher);
  scaffold->title = _groupOrigin ? t.addNodes() : t.addFilters();
  // The search state is made once in initState and only attached here, so it outlives builds that
  // show no search field.
  if (pickerShowsSearch(all, _query)) scaffold->searchState = _search;
  // Who opens the picker to add a member types its name at once.
  scaffold->autofocusSearch = true;
  return scaffold;
}

// The sheet's result is not used: picks are in the record already, however the sheet is closed.
void showMemberPicker(tk::BuildContext& context, MemberHost host) {
  showNestedSheet<bool>(context, [host](tk::BuildContext&) -> tk::WidgetRef { return tk::make<MemberPicker>(host); });
}

}  // namespace ov
