/*
 * Builds the sheet for the current profile as one scroll view: four counts, the subscription when
 * it has a total, the update time and script, then the external providers. The state watches the
 * profile, providers, scripts and update progress, and combines the counts from its base class
 * with the provider list to get the figures. The title bar offers a sync for url profiles and a
 * preview for every profile. The free functions at the end open this sheet, or the profiles page,
 * as a nested sheet.
 */
#include "app/features/dashboard/ui/profile_detail_sheet.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/details/subscription_info_view.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/configuration_counts.h"
#include "app/features/dashboard/ui/configuration_counts_watch.h"
#include "app/features/dashboard/ui/dashboard_block.h"
#include "app/features/providers/ui/external_providers_sliver.h"
#include "app/features/profiles/ui/profile_item_menu.h"
#include "app/models/path_glyph.h"
#include "app/providers/app_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tavik::AppTextStyle;
namespace ramp = tavik::AppTextStyleExt;

// A page with folded corner and lines: the configuration as the core receives it.
const Glyph& previewGlyph() {
  // Built on the first call and then kept, so the path is parsed once and the returned reference
  // stays valid.
  static const Glyph g = pathGlyph({{GlyphRole::body, "M6 3h9l4 4v14H6z"}, {GlyphRole::detail, "M9 11h7M9 15h7"}});
  return g;
}

// A figure (emphasised title 2) over its label (footnote, on-surface-variant) on the raised
// surface, radius 20.
tk::WidgetRef statTile(tk::BuildContext& context, const QString& label, const QString& value) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::TextStyle valueStyle = ramp::of(AppTextStyle::title2, context, true);
  tk::TextStyle labelStyle = ramp::of(AppTextStyle::footnote, context);
  labelStyle.color = scheme.onSurfaceVariant;
  auto valueText = tk::make<tk::Text>(value, valueStyle);
  // Figure and label each keep to one line, so the tiles of a row stay equally tall however long a
  // translated label is.
  valueText->maxLines = 1;
  valueText->softWrap = false;
  auto labelText = tk::make<tk::Text>(label, labelStyle);
  labelText->maxLines = 1;
  labelText->overflow = tk::TextOverflow::ellipsis;
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{valueText, tk::make<tk::SizedBox>(std::nullopt, 2.0), labelText});
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  auto tile = tk::make<DashboardBlock>(column);
  // The level is worked out from the context and not fixed, so the tile's colour follows the
  // surface it is placed on.
  tile->color = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), scheme);
  tile->padding = tk::EdgeInsets::symmetric(16, 14);
  tile->semanticLabel = label;
  return tile;
}

// Groups and proxies, then rules and external resources, in two rows of two; plain digits. With
// no stats: "-" after a failed load, else 0.
tk::WidgetRef statsGrid(tk::BuildContext& context, const std::optional<ProfileStats>& stats, bool failed) {
  const AppLocalizations& t = AppLocalizations::of(context);
  // Takes a pointer to the field, so the four tiles share one fallback rule. Stats at hand win
  // over `failed`: with 12 groups the tile reads "12" even if the flag is set.
  const auto valueOf = [&](qint64 ProfileStats::*field) {
    if (stats) return QString::number((*stats).*field);
    return failed ? QStringLiteral("-") : QStringLiteral("0");
  };
  // Both tiles are expanded around a fixed gap, which makes them equal: a width of 328 gives (328
  // - 8) / 2 = 160 each.
  const auto row = [&](tk::WidgetRef a, tk::WidgetRef b) {
    return tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(a), tk::make<tk::SizedBox>(8.0, std::nullopt), tk::make<tk::Expanded>(b)});
  };
  auto grid = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
      row(statTile(context, t.proxyGroup(), valueOf(&ProfileStats::groups)), statTile(context, t.proxies(), valueOf(&ProfileStats::proxies))),
      tk::make<tk::SizedBox>(std::nullopt, 8.0),
      row(statTile(context, t.rules(), valueOf(&ProfileStats::rules)), statTile(context, t.providers(), valueOf(&ProfileStats::providers)))});
  grid->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::make<tk::Padding>(tk::EdgeInsets::only(0, 8, 0, 0), grid);
}

tk::TextStyle infoValueStyle(tk::BuildContext& context) {
  tk::TextStyle style = ramp::of(AppTextStyle::subheadline, context);
  style.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
  return style;
}

tk::WidgetRef infoRow(const QString& label, tk::WidgetRef value) {
  auto item = tk::make<ListItem>(tk::make<tk::Text>(label));
  item->trailing = value;
  return item;
}

class ProfileDetailSheetState final : public ConfigCountsWatch<tk::State<ProfileDetailSheet>> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    // Comes before the counts are read, and before the return for a missing profile, so the counts
    // are watched in either case.
    watchConfigCounts(context);
    const AppLocalizations& t = AppLocalizations::of(context);
    const std::optional<Profile> profile = _watches.watch(context, currentProfileProvider);
    const QList<ExternalProvider> providers = _watches.watch(context, providersProvider);
    // With no current profile the sheet is empty. The code below dereferences `profile` freely and
    // depends on this return.
    if (!profile) return tk::SizedBox::shrink();
    const bool updating = _watches.watch(context, isUpdatingProvider(profile->updatingKey()));
    const std::optional<QString> scriptLabel =
        _watches.select(context, scriptsProvider, [id = profile->scriptId](const std::optional<QList<Script>>& scripts) -> std::optional<QString> {
          if (!scripts || !id) return std::nullopt;
          for (const Script& script : *scripts)
            if (script.id == *id) return script.label;
          return std::nullopt;
        });

    const tavik::ListInsets insets = tavik::ListInsets::of(context);
    std::optional<ProfileStats> stats;
    // The figures need both the counts and the providers, so they are worked out again on each
    // build and stay empty until there are counts.
    if (counts()) stats = profileStatsOf(*counts(), providers);
    std::vector<tk::WidgetRef> children{statsGrid(context, stats, countsFailed())};
    // Without a total above zero there is nothing to measure the usage against, so the whole
    // section is left out.
    if (profile->subscriptionInfo && profile->subscriptionInfo->total > 0) {
      tavik::SectionOptions section;
      section.title = t.subscriptionInfo();
      children.push_back(tavik::generateSection({tk::make<tk::Center>(tk::make<SubscriptionInfoView>(*profile->subscriptionInfo))}, section));
    }
    std::vector<tk::WidgetRef> rows{infoRow(t.lastUpdated(), tk::make<LastUpdateTimeText>(profile->lastUpdateDate, infoValueStyle(context)))};
    if (profile->type != ProfileType::custom)
      rows.push_back(infoRow(t.extendScript(), tk::make<tk::Text>(scriptLabel.value_or(t.none()), infoValueStyle(context))));
    tavik::SectionOptions section;
    section.title = t.profile();
    section.last = true;
    children.push_back(tavik::generateSection(rows, section));
    auto body = tk::make<tk::Column>(std::move(children));
    body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    const double top = contentTopPadding(context), bottom = tavik::BuildContextExtension::bottomInset(context) + 20;
    std::vector<tk::WidgetRef> slivers{tk::make<tk::SliverToBoxAdapter>(tk::make<tk::Padding>(insets.page(top, 0), body))};
    if (!providers.isEmpty()) slivers.push_back(tk::make<ExternalProvidersSliver>(providers));
    // The bottom space is a sliver of its own and comes last, so the end of the content scrolls
    // clear of the inset with or without providers. An inset of 34 gives 54.
    slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(0.0, bottom)));
    // The callback keeps its own copy of the slivers, since it can run after `build` has returned.
    // The physics let the sheet be dragged even when its content is shorter than the view.
    auto list = tk::make<tk::Scrollable>(
        [slivers](tk::BuildContext&, tk::ScrollPosition& position) -> tk::WidgetRef { return tk::make<tk::Viewport>(&position, slivers); },
        nullptr, tk::make<tk::AlwaysScrollableScrollPhysics>());

    auto scaffold = tk::make<Scaffold>(list);
    scaffold->title = profile->realLabel();
    if (profile->type == ProfileType::url) {
      tavik::IconButtonData sync;
      sync.glyph = profileSyncGlyph();
      sync.tooltip = t.sync();
      sync.isLoading = updating;
      // The action holds a copy of the profile, so a press syncs the profile this build drew even
      // if the current one has changed since.
      sync.onPressed = tavik::ActionRef([this, p = *profile] { _guard.run(syncProfile(p)); });
      scaffold->actions.push_back(sync);
    }
    tavik::IconButtonData preview;
    preview.glyph = previewGlyph();
    preview.tooltip = t.runtimeConfig();
    // Asks the state for its context at the press instead of capturing the reference that `build`
    // was given, which is meant for that call.
    preview.onPressed = tavik::ActionRef([this, p = *profile] { pushNestedPage<bool>(this->context(), screenOpeners().previewProfilePage(p)); });
    scaffold->actions.push_back(preview);
    return scaffold;
  }

 private:
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ProfileDetailSheet::createState() const { return std::make_unique<ProfileDetailSheetState>(); }

// Two arrows turning around each other.
const Glyph& profileSyncGlyph() {
  // Defined outside the anonymous namespace because the dashboard's profile card draws the same
  // glyph.
  static const Glyph g = pathGlyph({{GlyphRole::line, "M5 12a7 7 0 0 1 12-5l2 2M19 5v4h-4M19 12a7 7 0 0 1-12 5l-2-2M5 19v-4h4"}});
  return g;
}

void showProfileDetailSheet(tk::BuildContext& context) {
  // Nothing is passed to the sheet: it finds the current profile through its own watch, and so
  // follows a change of profile while open.
  showNestedSheet<bool>(context, [](tk::BuildContext&) -> tk::WidgetRef { return tk::make<ProfileDetailSheet>(); });
}

void showProfilesSheet(tk::BuildContext& context) {
  // The page is reached through `screenOpeners()`, so this code doesn't depend on the page's own
  // header.
  showNestedSheet<bool>(context, [](tk::BuildContext&) -> tk::WidgetRef { return screenOpeners().profilesPage(true); });
}

}  // namespace ov
