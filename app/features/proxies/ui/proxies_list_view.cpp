/*
 * Builds one scroll view holding a section per proxy group. build() reads the providers, fixes the
 * header and row heights and prunes departed groups; once the width is known, _buildScroll() picks
 * lanes and columns and takes each group's cached slivers from _groupSlivers(). A press on a
 * header runs handleChange(), which only stores a new unfold set; the listener on
 * unfoldSetProvider then drives that group's animation controller, whose status changes rebuild
 * the sections. The scroll methods compute with the layout fields left by the latest build, so
 * those fields must be set before an offset means anything.
 */
#include "app/features/proxies/ui/proxies_list_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/target_icon.h"
#include "app/features/proxies/ui/proxies_tab_view.h"
#include "app/features/proxies/ui/proxy_card.h"
#include "app/common/ui/glyphs/proxy_glyphs.h"
#include "app/features/proxies/ui/proxy_metrics.h"
#include "app/providers/actions/proxies.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/delay.h"
#include "app/providers/proxy_view_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/scroll/scrollbar.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/sections/collapsible_section.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "app/tavik_ui/unfold/unfold_row.h"
#include "app/tavik_ui/unfold/unfold_sliver.h"
#include "toolkit/scrolling/pinned_header_builder.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/sliver_grid.h"
#include "toolkit/scrolling/sliver_lanes.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ov {

namespace {

using tavik::AppTextStyle;
namespace TS = tavik::AppTextStyleExt;

// The corner radius of a section (its header and body): 24 times the adaptive scale.
double sectionRadiusOf(tk::BuildContext& context) { return 24 * tavik::_adaptiveScaleOf(context); }

// Fixed names, not taken from the localizations as the tooltips are. With no default label a
// compiler can warn about an enumerator that has no case; such a value would reach the empty
// string at the end.
QString groupTypeName(GroupType type) {
  switch (type) {
    case GroupType::Selector: return QStringLiteral("Selector");
    case GroupType::URLTest: return QStringLiteral("URLTest");
    case GroupType::Fallback: return QStringLiteral("Fallback");
    case GroupType::LoadBalance: return QStringLiteral("LoadBalance");
    case GroupType::Relay: return QStringLiteral("Relay");
  }
  return {};
}

QColor withAlpha(QColor c, double a) {
  c.setAlphaF(float(c.alphaF() * a));
  return c;
}

}  // namespace

std::unique_ptr<tk::StateBase> ProxiesListView::createState() const { return std::make_unique<ProxiesListViewState>(); }

// With no previous value the old set counts as empty, so each name in the new set is then treated
// as just unfolded.
void ProxiesListViewState::initState() {
  _watches.listen(context(), unfoldSetProvider,
                  [this](const std::optional<OrderedSet<QString>>& previous, const OrderedSet<QString>& next) {
                    _handleUnfoldSet(previous.value_or(OrderedSet<QString>()), next);
                  });
}

// Status listeners come off before stop(), so no status reported from there on calls back into
// this state. The controllers are shared with headers and slivers, so clearing the map need not
// destroy them; stop() is what ends their run.
void ProxiesListViewState::dispose() {
  _guard.close();
  for (auto& [name, motion] : _motions) {
    if (const auto it = _statusListeners.find(name); it != _statusListeners.end()) motion->removeStatusListener(it->second);
    motion->stop();
  }
  _motions.clear();
  _sections.clear();
}

// The unfolded argument matters only when the controller is created: it starts at 1 or 0, so a
// group first shown already unfolded appears open without an animation. Later changes arrive
// through _handleUnfoldSet().
tk::AnimationControllerRef ProxiesListViewState::_motion(const QString& groupName, bool unfolded) {
  auto& motion = _motions[groupName];
  if (!motion) {
    motion = std::make_shared<tk::AnimationController>(*this, tk::Duration(0), std::nullopt, unfolded ? 1.0 : 0.0);
    // Each status change (dismissed, forward, reverse, completed) rebuilds the sections.
    _statusListeners[groupName] = motion->addStatusListener([this](tk::AnimationStatus) {
      if (mounted()) setState();
    });
  }
  return motion;
}

// Looks up without creating, unlike _motion(): null for a group that has not been built yet or has
// been pruned.
tk::AnimationControllerRef ProxiesListViewState::motionOf(const QString& groupName) const {
  const auto it = _motions.find(groupName);
  return it == _motions.end() ? nullptr : it->second;
}

// Runs only the controllers whose membership flipped: from {A} to {A, B}, B runs and A is left
// alone. A group without a controller is skipped here and gets its end value from _motion() when
// it is first built.
void ProxiesListViewState::_handleUnfoldSet(const OrderedSet<QString>& previous, const OrderedSet<QString>& next) {
  if (!mounted()) return;
  const bool animate = !tk::MediaQuery::disableAnimationsOf(context());
  for (const auto& [name, motion] : _motions) {
    const bool was = previous.contains(name), now = next.contains(name);
    if (was != now) tavik::UnfoldMotion::run(*motion, animate, now);
  }
}

// Reads the providers without watching them, since it is called from handlers as well as from
// outside. Gives 0 when no view is attached or there is nothing to scroll. Lanes, columns, spacing
// and heights come from the latest build.
double ProxiesListViewState::groupOffset(const QString& groupName) const {
  if (!_scroll->hasClients() || _scroll->position().maxScrollExtent() == 0) return 0;
  const ProxiesListState state = StateScope::containerOf(context()).read(proxiesListStateProvider);
  QSet<QString> unfolded;
  for (const QString& n : state.currentUnfoldSet) unfolded.insert(n);
  return GroupOffsets(state.groups, unfolded, _layout.lanes, _layout.columns, _spacing, _headerHeight, _rowExtent).offsetOf(groupName);
}

// The pinned empty box at the top of the scroll covers contentTopPadding, so that part is not
// counted as visible: a viewport of 800 with a padding of 100 leaves 700. No target means the
// position stays as it is.
void ProxiesListViewState::_autoScrollToGroup(const QString& groupName) {
  if (!_scroll->hasClients()) return;
  tk::ScrollPosition& p = _scroll->position();
  const double visible = p.viewportDimension() - contentTopPadding(context());
  const std::optional<double> target = headerRevealTarget(p.pixels(), visible, groupOffset(groupName), _headerHeight);
  // std::clamp needs its lower bound not to exceed the upper one, hence the max() around the upper
  // bound.
  if (target) _scroll->jumpTo(std::clamp(*target, p.minScrollExtent(), std::max(p.minScrollExtent(), p.maxScrollExtent())));
}

// Scrolling goes first because groupOffset() reads the stored unfold set, which still matches the
// layout on screen at that point. The toggle works on a copy: with {A, B}, a press on B hands {A}
// to the action. No animation is started here; that follows from the listener set up in
// initState().
void ProxiesListViewState::handleChange(const QString& groupName) {
  _autoScrollToGroup(groupName);
  ProviderContainer& container = StateScope::containerOf(context());
  OrderedSet<QString> set = container.read(unfoldSetProvider);
  if (set.contains(groupName))
    set.remove(groupName);
  else
    set.insert(groupName);
  container.read(proxiesActionProvider)->updateCurrentUnfoldSet(set);
}

// Does nothing when the group is not listed or selectedRowOffset() finds no row.
void ProxiesListViewState::scrollToGroupSelected(const QString& groupName) {
  ProviderContainer& container = StateScope::containerOf(context());
  const ProxiesListState state = container.read(proxiesListStateProvider);
  const std::optional<Group> group = getGroup(state.groups, groupName);
  if (!group) return;
  const std::optional<QString> selected = container.read(selectedProxyNameProvider(groupName));
  const std::optional<double> row = selectedRowOffset(_layout.columns, group->all, selected, _rowExtent);
  if (!row) return;
  // At groupOffset() the header has just reached its pinned place. Adding the row's offset moves
  // the body on beneath it, so the header height is not added: a group at 500 with its row at 120
  // gives 620.
  animateScrollTo(_scroll, groupOffset(groupName) + *row);
}

// Yields, in order, the pinned header, the body and a 2 high gap while the body is shown, then the
// spacing to the next section. The result is kept in _sections and reused while its key is equal.
std::vector<tk::WidgetRef> ProxiesListViewState::_groupSlivers(tk::BuildContext& context, const Group& group, bool unfolded) {
  const tk::AnimationControllerRef motion = _motion(group.name, unfolded);
  const int columns = _layout.columns;
  const int rows = rowCount(group.all.size(), columns);
  const double headerHeight = _headerHeight;
  const double rowExtent = _rowExtent;
  // Built from the first step of an unfold (status forward) until a fold has fully ended.
  const bool bodyShown = motion->status() != tk::AnimationStatus::dismissed && rows > 0;
  const tavik::ColorScheme& scheme = tavik::Theme::of(context)->colorScheme;
  const double radius = sectionRadiusOf(context);
  // The key must hold whatever the slivers below capture or are sized by; a new input left out of
  // it would leave stale slivers on screen. The controller is not part of it, because build()
  // drops a group's section together with its controller.
  const SectionKey key{group, unfolded, bodyShown, columns, rowExtent, headerHeight, _screenHeight, _spacing, radius, _state.proxyCardType,
                       tavik::SurfaceLevelExt::colorOf(tavik::SurfaceScope::of(context), scheme).rgba(),
                       tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), scheme).rgba()};
  Section& section = _sections[group.name];
  // A fresh Section has a default key and no slivers; the empty check keeps it from counting as a
  // hit.
  if (!section.slivers.empty() && section.key == key) return section.slivers;
  section.key = key;
  // An alias of the cached vector: the pushes below fill the cache, while the return by value
  // copies it, so the caller may move the elements out of what it gets.
  std::vector<tk::WidgetRef>& out = section.slivers;
  out.clear();
  const QString name = group.name;
  // The callbacks carry a copy of the name, since group refers into _state, which build()
  // replaces.
  const std::function<void()> onChange = _guard.bind([this, name] { handleChange(name); });
  const std::function<void()> onScroll = _guard.bind([this, name] { scrollToGroupSelected(name); });
  const QColor surface = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceScope::of(context), tavik::Theme::of(context)->colorScheme);

  // The header, recomputed from the scroll's constraints at every layout; the same view comes
  // back while what it shows (floating, lift, overlap, surface) stays, so nothing below rebuilds.
  struct HeaderCache {
    std::optional<std::array<double, 3>> inputs;  // floating, lift, overlap; none: the empty box
    tk::WidgetRef view;
  };
  // Held through a shared pointer so that the non-mutable lambda can write to it and copies of the
  // lambda share one cache. Each new set of slivers starts with an empty one, so a changed group
  // or surface is never served an old view.
  auto cache = std::make_shared<HeaderCache>();
  auto pinned = tk::make<tk::PinnedHeaderBuilder>(
      [group, unfolded, motion, rows, headerHeight, rowExtent, onChange, onScroll, surface, bodyShown, cache](
          tk::BuildContext&, const tk::SliverConstraints& c) -> tk::WidgetRef {
        // The two extents differ while folding: unfolded is already false, but the body is still
        // shown until the fold ends. The 2 is the gap box added after the body. Five rows of 60
        // give 302, and with a header of 50 the section measures 352.
        const double bodyExtent = unfolded && rows > 0 ? rows * rowExtent + 2 : 0;
        const double sectionExtent = headerHeight + (bodyShown ? rows * rowExtent + 2 : 0);
        // Nothing of the section lies in the cached range: either no cache extent is left, or the
        // section ends before the range starts. With a section of 352, a scrollOffset of 700 and a
        // cacheOrigin of -250, 352 <= 450 holds. An empty box of the header's height then stands
        // in for the full header.
        if (c.remainingCacheExtent <= 0 || sectionExtent <= c.scrollOffset + c.cacheOrigin) {
          // Inputs that are set mean the cached view is a full header, which has to be swapped for
          // the box; without them the box is already there.
          if (!cache->view || cache->inputs) {
            cache->inputs.reset();
            cache->view = tk::make<tk::SizedBox>(std::nullopt, headerHeight);
          }
          return cache->view;
        }
        // How far the pinned header has moved over its own body; a folded group has none, so it
        // neither floats nor lifts.
        const double s = unfolded ? c.scrollOffset + c.overlap : 0;
        const double floating = std::clamp(s / 16, 0.0, 1.0);
        // The lift rises over the first 16 of the body and falls again over the last 16, so the
        // shadow is gone when the section's end arrives. With a body of 302, s = 8 gives 0.5, s =
        // 150 gives 1 and s = 294 gives 0.5.
        const double lift = std::clamp(std::min(s, bodyExtent - s) / 16, 0.0, 1.0);
        const double overlap = unfolded ? c.overlap : 0;
        const std::array<double, 3> inputs{floating, lift, overlap};
        // Unset inputs equal no array, so a header coming back into range replaces the empty box
        // here.
        if (cache->view && cache->inputs == inputs) return cache->view;
        cache->inputs = inputs;
        auto header = tk::make<tk::SizedBox>(std::nullopt, headerHeight,
                                             tk::make<ListHeader>(group, unfolded, motion, floating, lift, onChange, onScroll));
        // Without a body no cards pass beneath the header, so the filler is not needed.
        if (!bodyShown) return cache->view = tk::make<tk::RepaintBoundary>(header);
        // Cards passing under the pinned header do not show above it.
        tk::BoxDecoration fill;
        // The filler lies behind the header, so the cut-outs of its rounded top corners show the
        // surface colour and not the cards. It runs from overlap above the header's top to the
        // header's middle: with an overlap of 40 and a height of 50 it starts at -40, is 65 high
        // and ends at 25.
        fill.color = surface;
        auto filler = tk::make<tk::Positioned>(tk::make<tk::DecoratedBox>(fill));
        filler->left = 0;
        filler->right = 0;
        filler->top = -overlap;
        filler->height = overlap + headerHeight / 2;
        auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{filler, header});
        // The filler starts above the stack's own top edge and would be cut off there if the stack
        // clipped.
        stack->clipBehavior = tk::Clip::none;
        return cache->view = tk::make<tk::RepaintBoundary>(stack);
      },
      tk::valueKey(QStringLiteral("header:") + group.name));
  // Pinned over its own body only: the section's end pushes it off, so a folded header scrolls
  // away and the next section's header takes the pinned place.
  pinned->sectionExtent = headerHeight + (bodyShown ? rows * rowExtent + 2 : 0);
  out.push_back(pinned);

  if (bodyShown) {
    // One plan feeds both the row thresholds and the sliver's unfolding extent, so the two stay in
    // step.
    const UnfoldPlan plan = unfoldPlanFor(group.all.size(), columns, rowExtent, _screenHeight);
    // Copies for the grid's builder, which runs later, during layout and scrolling, when the group
    // reference may no longer hold.
    const QList<Proxy> proxies = group.all;
    const QString groupName = group.name;
    const GroupType groupType = group.type;
    const std::optional<QString> testUrl = group.testUrl;
    const ProxyCardType cardType = _state.proxyCardType;
    const QColor raised =
        tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), tavik::Theme::of(context)->colorScheme);
    auto grid = tk::make<tk::SliverGrid>(
        [proxies, groupName, groupType, testUrl, cardType, columns, plan, rowExtent, motion](tk::BuildContext&, int i) -> tk::WidgetRef {
          const Proxy proxy = proxies[i];
          // Integer division turns the card index into its row, so the cards of one row share a
          // threshold: with 3 columns, cards 6 to 8 are row 2.
          const double threshold = unfoldRowThreshold(i / columns, plan, rowExtent);
          return tk::make<tavik::UnfoldRow>(
              motion, threshold,
              [proxy, groupName, groupType, testUrl, cardType](tk::BuildContext&) -> tk::WidgetRef {
                auto card = tk::make<ProxyCard>(groupName, proxy, groupType, cardType, testUrl, tk::valueKey(groupName + u'.' + proxy.name));
                // The gap of 8 under a card is part of the row extent here, which is why the
                // grid's own row spacing is 0.
                return tk::make<tk::RepaintBoundary>(tk::make<tk::Padding>(tk::EdgeInsets{0, 0, 0, 8}, card));
              },
              tk::valueKey(proxy.name));
        },
        // Every cell equally wide: 10 inside the body on either side, 8 between columns.
        int(proxies.size()), tk::SliverGridGeometry{columns, rowExtent, 0, 8, 10});
    // Finds a keyed child's index after the proxies change order. The value looked up is the key
    // of the UnfoldRow, the bare proxy name, not the card's key, which has the group name in
    // front. A key of another type gives no index.
    auto finder = std::make_shared<ProxyIndexFinder>(proxies);
    static_cast<tk::SliverGrid&>(*grid).findChildIndex = [finder](const tk::Key& key) -> std::optional<int> {
      const auto* k = dynamic_cast<const tk::ValueKey<QString>*>(&key);
      return k ? (*finder)(k->value()) : std::nullopt;
    };
    tk::BoxDecoration decoration;
    // Only the bottom corners are round; the top edge is square and meets the header, whose bottom
    // corners are square too once it is fully unfolded and not floating.
    decoration.color = raised;
    decoration.borderRadius = tk::BorderRadius::vertical(tk::Radius::circular(0), tk::Radius::circular(radius));
    out.push_back(tk::make<tavik::UnfoldSliver>(motion, plan.unfoldingExtent, decoration, radius, grid, tk::valueKey(QStringLiteral("body:") + group.name)));
    // This height is the 2 counted in bodyExtent and in both section extents above; they must
    // change together.
    out.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, 2.0)));
  }
  // Added for folded groups too, and not counted in sectionExtent, so a header is not pinned over
  // this gap.
  out.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, _spacing)));
  return out;
}

// Runs inside the LayoutBuilder, since lanes and columns depend on the width. _spacing has to be
// set before listLayoutFor() and _groupSlivers() use it, and both _spacing and _layout stay behind
// for groupOffset().
tk::WidgetRef ProxiesListViewState::_buildScroll(tk::BuildContext& context, double width) {
  const double inset = tavik::ListInsets::of(context).outer;
  const ViewMode viewMode = _watches.watch(context, viewModeProvider);
  const bool mobile = viewMode == ViewMode::mobile;
  _spacing = cardSpacingOf(context, viewMode);
  const ProxiesLayout layoutSetting = _watches.select(context, proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.layout; });
  _layout = listLayoutFor(width, inset, _spacing, mobile, layoutSetting);

  QSet<QString> unfolded;
  for (const QString& n : _state.currentUnfoldSet) unfolded.insert(n);
  // The lane count must be at least 1, as it is also the divisor below.
  std::vector<std::vector<tk::WidgetRef>> lanes(size_t(_layout.lanes));
  // Groups are dealt to the lanes in turn: with 3 lanes, groups 0 and 3 go to the first, 1 and 4
  // to the second, 2 to the third. GroupOffsets receives the same lane count, so a change to this
  // dealing has to be matched there.
  for (qsizetype i = 0; i < _state.groups.size(); ++i) {
    const Group& g = _state.groups[i];
    for (tk::WidgetRef& s : _groupSlivers(context, g, unfolded.contains(g.name))) lanes[size_t(i % _layout.lanes)].push_back(std::move(s));
  }
  // Pinned, so that group headers stop below the top padding and not at the viewport's edge.
  std::vector<tk::WidgetRef> slivers{tk::make<tk::SliverPinnedHeader>(tk::make<tk::SizedBox>(std::nullopt, contentTopPadding(context)))};
  if (_layout.lanes == 1)
    for (tk::WidgetRef& s : lanes[0]) slivers.push_back(std::move(s));
  else
    slivers.push_back(tk::make<tk::SliverLanes>(lanes, _spacing));
  slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, tavik::BuildContextExtension::bottomInset(context) + 16)));
  auto scrollable = tk::make<tk::Scrollable>(
      [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef { return tk::make<tk::Viewport>(&p, slivers); },
      _scroll);
  static_cast<tk::Scrollable&>(*scrollable).storageKey = tk::valueKey(QStringLiteral("proxies_list"));
  // The bar shares the scroll's controller and wraps the padding, so it spans the full width while
  // the content keeps its side insets.
  auto bar = tk::make<tavik::Scrollbar>(_scroll, tk::make<tk::Padding>(tk::EdgeInsets{inset, 0, inset, 0}, scrollable));
  static_cast<tavik::Scrollbar&>(*bar).ownBar = true;
  return bar;
}

// The heights are stored before the LayoutBuilder below is laid out, because _buildScroll() and
// the section keys read them.
tk::WidgetRef ProxiesListViewState::build(tk::BuildContext& context) {
  _state = _watches.watch(context, proxiesListStateProvider);
  _watches.watch(context, themeSettingProvider);  // line heights follow the text scale
  // A query without terms does not count as a search.
  const bool searching = !queryTerms(_watches.watch(context, queryProvider(QueryTag::proxies))).isEmpty();
  const ProxyLineHeights lines = proxyLineHeightsOf(context);
  _headerHeight = listHeaderHeight(lines);
  _rowExtent = getRowExtent(lines, _state.proxyCardType);
  _screenHeight = tk::MediaQuery::sizeOf(context).height();
  // Motions of groups no longer listed go with them.
  QSet<QString> names;
  for (const Group& g : _state.groups) names.insert(g.name);
  for (auto it = _motions.begin(); it != _motions.end();) {
    if (names.contains(it->first)) {
      ++it;
      continue;
    }
    // The listener's id lives in _statusListeners, so it is used before that entry goes, and the
    // map iterator is erased last because its name is needed until then. The section goes as well,
    // since its slivers hold this controller; a group that returns starts with a new one.
    it->second->removeStatusListener(_statusListeners[it->first]);
    _statusListeners.erase(it->first);
    _sections.erase(it->first);
    it->second->stop();
    it = _motions.erase(it);
  }

  const AppLocalizations& t = AppLocalizations::of(context);
  auto emptyStatus = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::proxies));
  emptyStatus->title = t.nullTip(t.proxies());
  tk::WidgetRef content = tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
  if (!_state.groups.isEmpty())
    content = tk::make<tk::LayoutBuilder>(
        [this](tk::BuildContext& c, const tk::BoxConstraints& constraints) { return _buildScroll(c, constraints.maxWidth); });
  auto switcher = tk::make<tavik::NullStatusSwitcher>(false, _state.groups.isEmpty(), searching, content);
  switcher->emptyStatus = emptyStatus;
  return switcher;
}

// ---- the header

namespace {

// Redraws a header from two sources: floating and lift come with a new widget from the pinned
// builder, while the unfold value is read from the controller at each tick. A tick thus rebuilds
// this header and not the list.
class ListHeaderState final : public tk::State<ListHeader> {
 public:
  void initState() override { _listen(); }
  // The listener id belongs to the old widget's controller, so it has to be removed there before
  // listening to the new one.
  void didUpdateWidget(const tk::Widget& old) override {
    if (static_cast<const ListHeader&>(old).motion != widget().motion) {
      _unlisten(static_cast<const ListHeader&>(old).motion);
      _listen();
    }
  }
  void dispose() override { _unlisten(widget().motion); }
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  void _listen() {
    if (widget().motion) _tick = widget().motion->addListener([this] { setState(); });
  }
  // Zero in _tick means that nothing is registered, which makes a second call harmless.
  void _unlisten(const tk::AnimationControllerRef& motion) {
    if (motion && _tick) motion->removeListener(_tick);
    _tick = 0;
  }
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
  tk::ListenerId _tick = 0;
};

tk::WidgetRef ListHeaderState::build(tk::BuildContext& context) {
  const ListHeader& w = widget();
  const tavik::ThemeDataRef theme = tavik::Theme::of(context);
  const tavik::ColorScheme& scheme = theme->colorScheme;
  const AppLocalizations& t = AppLocalizations::of(context);
  const QString name = w.group.name;
  // Selects just this group's membership, so a test in another group does not rebuild this header.
  const bool testing = _watches.select(context, delayTestingGroupsProvider, [name](const auto& groups) { return groups.contains(name); });
  // A missing name and one of blanks alone both end up empty, and the second line is then left
  // out.
  const QString selected = _watches.watch(context, selectedProxyNameProvider(w.group.name)).value_or(QString()).trimmed();
  const ProxiesIconStyle iconStyle =
      _watches.select(context, proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.iconStyle; });
  // Without a controller the header shows the end state that matches the unfold flag.
  const double value = w.motion ? w.motion->value() : (w.unfolded ? 1 : 0);
  const bool dark = theme->colorScheme.brightness == tk::Brightness::dark;

  // The level switches as soon as floating leaves 0; it is not blended, unlike the corners and the
  // shadow.
  const tavik::SurfaceLevel level = w.floating > 0 ? (dark ? tavik::SurfaceLevel::block : tavik::SurfaceLevel::card)
                                                   : tavik::SurfaceContext::raisedSurfaceLevel(context);
  tk::BoxDecoration background;
  background.color = tavik::SurfaceLevelExt::colorOf(level, scheme);
  const bool fullyUnfolded = w.unfolded && value >= 1;
  const double radius = sectionRadiusOf(context);
  // At rest over an open body the bottom corners are square; floating rounds them again, so a
  // radius of 24 at 0.5 gives 12. Folded or still moving, they keep the full radius.
  const double bottom = fullyUnfolded ? w.floating * radius : radius;
  background.borderRadius = tk::BorderRadius::vertical(tk::Radius::circular(radius), tk::Radius::circular(bottom));
  if (w.lift != 0) {
    // The dark theme triples the shadow's opacity: at full lift the wide shadow has 0.24 instead
    // of 0.08, the narrow one 0.12 instead of 0.04.
    const double k = dark ? 3 : 1;
    background.boxShadow = {tk::BoxShadow{withAlpha(scheme.shadow, 0.08 * k * w.lift), QPointF(0, 4), 16, 0},
                            tk::BoxShadow{withAlpha(scheme.shadow, 0.04 * k * w.lift), QPointF(0, 1), 3, 0}};
  }

  // Icon: the group's icon text, with its monogram as the fallback.
  tk::WidgetRef icon;
  auto target = [&](double size, QColor color) -> tk::WidgetRef {
    tavik::IconThemeData data;
    data.size = size;
    data.color = color;
    return tk::make<tavik::IconTheme>(data, tk::make<CommonTargetIcon>(w.group.icon, tk::make<GroupMonogram>(w.group.name)));
  };
  // The 20 is twice the sum of the outer padding of 4 and the inner one of 6 set at the end of
  // this method, so a change to either has to be made here too. A header of 64 leaves 44.
  const double rowHeight = listHeaderHeight(proxyLineHeightsOf(context)) - 20;  // the row inside both insets
  const double adaptive = tavik::_adaptiveScaleOf(context);
  switch (iconStyle) {
    case ProxiesIconStyle::hidden: icon = tk::make<tk::SizedBox>(4.0, std::nullopt); break;
    case ProxiesIconStyle::plain:
      icon = tk::make<tk::Padding>(tk::EdgeInsets{2, 0, 10, 0}, tk::make<tk::Center>(target(rowHeight, scheme.primary)));
      break;
    case ProxiesIconStyle::filled: {
      tk::BoxDecoration tile;
      tile.color = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), scheme);
      // The tile sits 10 inside the header's edge, so its corner radius is smaller by the same 10:
      // 24 becomes 14.
      tile.borderRadius = tk::BorderRadius::circular(radius - 10);
      auto box = tk::make<tk::DecoratedBox>(
          tile, tk::make<tk::Center>(target(std::max(0.0, rowHeight - 12 * adaptive), scheme.onSurfaceVariant)));
      icon = tk::make<tk::Padding>(tk::EdgeInsets{0, 0, 12, 0}, tk::make<tk::SizedBox>(rowHeight, rowHeight, box));
      break;
    }
  }

  tk::TextStyle nameStyle = TS::of(AppTextStyle::callout, context, true);
  auto nameText = tk::make<tavik::EmojiText>(w.group.name, nameStyle);
  // One line with an ellipsis, because the header's height is fixed and a wrapped name would not
  // fit.
  nameText->maxLines = 1;
  nameText->overflow = tk::TextOverflow::ellipsis;
  std::vector<tk::WidgetRef> summary{nameText};
  if (!selected.isEmpty()) {
    tk::TextStyle sub = TS::of(AppTextStyle::caption1, context, true);
    sub.color = withAlpha(sub.color.value_or(scheme.onSurface), 0.8);
    auto line = tk::make<tk::Text>(selected, sub);
    line->maxLines = 1;
    line->overflow = tk::TextOverflow::ellipsis;
    summary.push_back(tk::make<tk::SizedBox>(std::nullopt, 2.0));
    summary.push_back(line);
  }
  auto summaryColumn = tk::make<tk::Column>(summary);
  summaryColumn->mainAxisAlignment = tk::MainAxisAlignment::center;
  summaryColumn->crossAxisAlignment = tk::CrossAxisAlignment::start;

  std::vector<tk::WidgetRef> actions;
  // Depends on the stored state and not on the animation value, so the actions change at the start
  // of a fold or unfold.
  if (w.unfolded) {
    auto jump = tk::make<tavik::IconButton>(w.onScrollToSelected, tk::make<tavik::GlyphIcon>(crosshairGlyph(), std::nullopt, 19.0));
    jump->tooltip = t.scrollToSelected();
    actions.push_back(jump);
    // While this group is being tested the indicator takes the button's place, so the header
    // offers no second test.
    if (testing) {
      actions.push_back(tk::make<tk::SizedBox>(40.0, 40.0, tk::make<tk::Center>(tk::make<tavik::ActivityIndicator>(24.0))));
    } else {
      auto test = tk::make<tavik::IconButton>(
          [this, name] {
            // The action is looked up at the press, through the state's own context, because the
            // build's context parameter is not captured.
            auto action = StateScope::containerOf(this->context()).read(proxiesActionProvider);
            _guard.run(action->delayTestPageGroup(name));
          },
          tk::make<tavik::GlyphIcon>(lightningGlyph()));
      test->tooltip = t.delayTest();
      actions.push_back(test);
    }
  } else {
    tk::TextStyle typeStyle = TS::of(AppTextStyle::caption1, context, true);
    typeStyle.color = withAlpha(typeStyle.color.value_or(scheme.onSurface), 0.8);
    actions.push_back(tk::make<tk::Text>(groupTypeName(w.group.type), typeStyle));
  }
  actions.push_back(tk::make<tk::SizedBox>(6.0, std::nullopt));
  // The helper counts in turns and QTransform::rotate() takes degrees, so half a turn becomes 180.
  const double turns = tavik::UnfoldMotion::chevronTurns(value);
  auto chevron = tk::make<tk::Transform>(QTransform().rotate(turns * 360), tk::make<tavik::GlyphIcon>(downChevronGlyph()));
  auto fold = tk::make<tavik::IconButton>(w.onChange, chevron);
  fold->tooltip = w.unfolded ? t.showLess() : t.showMore();
  actions.push_back(fold);
  auto actionRow = tk::make<tk::Row>(actions);
  actionRow->mainAxisSize = tk::MainAxisSize::min;

  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{icon, tk::make<tk::Expanded>(summaryColumn), actionRow});
  row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  auto card = tk::make<tavik::Card>(tk::make<tk::Padding>(tk::EdgeInsets::all(6), row));
  // Transparent, so the background of the box around it, with its level, corners and shadow, stays
  // visible. The card lies 4 inside that box, hence its radius is 4 smaller. Its own padding is
  // cleared because the inset of 6 is already applied to the row.
  card->color = QColor(Qt::transparent);
  card->radius = radius - 4;
  card->entersActionOnRight = true;
  card->padding = tk::EdgeInsets{};
  card->onPressed = w.onChange;
  return tk::make<tk::DecoratedBox>(background, tk::make<tk::Padding>(tk::EdgeInsets::all(4), card));
}

}  // namespace

std::unique_ptr<tk::StateBase> ListHeader::createState() const { return std::make_unique<ListHeaderState>(); }

}  // namespace ov
