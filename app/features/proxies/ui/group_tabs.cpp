/*
 * Draws the scrolling strip of group tabs and keeps it in step with a tab controller. The
 * controller's animation sets the shared `_selected` index, which each tab listens to by itself
 * and which the strip scrolls into view. Presses go the other way, through `_select` to the
 * controller, and show up here as animation changes. Build measures the tab widths before it makes
 * the strip; the strip's scroll metrics then drive the end fade and the overflow state, which
 * decides whether the menu button is there.
 */
#include "app/features/proxies/ui/group_tabs.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "toolkit/animation/curves.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/implicit_animations.h"
#include "toolkit/widgets/media_query.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

using namespace std::chrono_literals;
namespace TS = tavik::AppTextStyleExt;

// Used both to measure the labels and to draw them; a different style in either place would make
// the tabs too narrow or too wide for their text.
tk::TextStyle labelStyleOf(tk::BuildContext& context) {
  return TS::of(tavik::AppTextStyle::subheadline, context, true);
}

constexpr tk::Duration kRevealDuration = 300ms;
constexpr tk::Duration kLabelColorDuration = 200ms;

}  // namespace

std::unique_ptr<tk::StateBase> GroupTabs::createState() const { return std::make_unique<GroupTabsState>(); }

void GroupTabsState::initState() {
  _takeNames();
  _follow(widget().controller);
}

void GroupTabsState::didUpdateWidget(const tk::Widget& old) {
  const GroupTabs& before = static_cast<const GroupTabs&>(old);
  // A cheap test: lists that share their data cannot differ in names. A separate list with equal
  // names gets past it and is caught by the comparison in `_takeNames`.
  if (!widget().groups.isSharedWith(before.groups)) _takeNames();
  if (before.controller != widget().controller) {
    // The old controller is let go first, because `_follow` overwrites both the pointer and the
    // listener id needed to remove the listener. This calls into the old controller, so it must
    // still be alive here.
    _unfollow();
    _follow(widget().controller);
  }
}

void GroupTabsState::_takeNames() {
  QList<QString> names;
  names.reserve(widget().groups.size());
  for (const Group& g : widget().groups) names.append(g.name);
  // Equal names keep the held list: the tabs and the extents' key compare it by its data first.
  if (names != _names) _names = std::move(names);
}

void GroupTabsState::dispose() {
  _guard.close();
  // The controller is not owned by this state and may live on, so the listener that captures
  // `this` has to come off.
  _unfollow();
}

void GroupTabsState::_follow(tavik::TabController* controller) {
  _following = controller;
  if (!controller) return;
  // The index is taken over at once, so the right tab is highlighted before the animation first
  // moves.
  _selected->setValue(controller->index());
  if (const auto& animation = controller->animation())
    _animationListener = animation->addListener([this] { _handleAnimation(); });
  // The strip has no dimensions before its first layout and `_reveal` would return without
  // scrolling, so the first placement waits until the frame is done.
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { _reveal(true); }));
}

void GroupTabsState::_unfollow() {
  if (_following && _animationListener)
    if (const auto& animation = _following->animation()) animation->removeListener(_animationListener);
  // Zero stands for no listener. With both fields reset, a second call does nothing.
  _animationListener = 0;
  _following = nullptr;
}

void GroupTabsState::_handleAnimation() {
  if (!_following || !_following->animation()) return;
  const int index = groupTabHighlight(_following->indexIsChanging(), _following->index(), _following->animation()->value());
  // The animation changes many times during one page move. Going on only when the highlight
  // reaches another tab keeps those ticks from restarting the scroll over and over.
  if (index == _selected->value()) return;
  _selected->setValue(index);
  _reveal();
}

void GroupTabsState::_reveal(bool jump) {
  // A reveal that comes before the strip is attached, measured or laid out is dropped, not queued;
  // callers that may be early schedule it for after the frame.
  if (!mounted() || _extents.widths.isEmpty() || !_scroll->hasClients()) return;
  tk::ScrollPosition& position = _scroll->position();
  if (!position.hasPixels() || !position.hasContentDimensions()) return;
  const int index = _selected->value();
  // The selected index comes from the controller and the widths from the group names, so the two
  // can disagree for a while when the number of groups changes.
  if (index < 0 || index >= _extents.widths.size()) return;
  const double target = std::clamp(groupTabRevealOffset(_extents, index, position.viewportDimension(), position.maxScrollExtent()),
                                   position.minScrollExtent(), position.maxScrollExtent());
  // Jumps place the strip after a new controller or a change of overflow; a moving highlight
  // scrolls smoothly.
  if (jump)
    _scroll->jumpTo(target);
  else
    _scroll->animateTo(target, kRevealDuration, tk::Curves::easeOutCubic);
}

// Only asks the controller to move. The highlight and the strip follow through `_handleAnimation`,
// so a tab press, a menu choice and a page swipe share one path.
void GroupTabsState::_select(int index) {
  if (_following) _following->animateTo(index);
}

bool GroupTabsState::_handleMetrics(const tk::ScrollMetrics& metrics) {
  // The fade goes through its notifier without `setState`, so scrolling rebuilds the mask but not
  // the strip.
  _fade->setValue(groupTabEdgeFade(metrics.maxScrollExtent, metrics.pixels));
  const bool overflowing = metrics.maxScrollExtent > 0;
  if (overflowing != _overflowing->value()) {
    // Build reads this flag for the button and the end inset, so a flip needs a rebuild, while
    // metrics that leave it unchanged cost none.
    setState([&] { _overflowing->setValue(overflowing); });
    // The button takes width from the strip, which moves the place where the selected tab is
    // centred; it is placed again once the frame is over.
    tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) { _reveal(true); }));
  }
  return false;
}

// Collects everything the widths depend on into a key and measures the labels only when the key
// differs from the last one. Any new input to the measuring has to join the key, or the strip
// keeps stale widths.
void GroupTabsState::_updateExtents(tk::BuildContext& context) {
  _TabExtentsKey key;
  key.names = _names;
  key.style = labelStyleOf(context);
  key.boldText = tk::MediaQuery::boldTextOf(context);
  key.textScale = tk::MediaQuery::textScalerOf(context).factor;
  key.rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  key.locale = QLocale().name();
  key.minWidth = tavik::Card::minimumOf(context).minWidth;
  // These insets must match the padding `_GroupTabState::build` gives its card, or the measured
  // width would not fit the drawn tab.
  key.padding = tavik::Card::paddingOf(context, tk::EdgeInsets{16, 0, 16, 0}).horizontal();
  if (_extentsKey && *_extentsKey == key) return;
  QList<double> labels;
  labels.reserve(key.names.size());
  for (const QString& name : key.names) labels.append(tavik::EmojiText::widthOf(context, name, key.style));
  _extents = groupTabExtents(labels, key.minWidth, key.padding);
  // The key is moved away last, since the measuring above still reads its names and style.
  _extentsKey = std::move(key);
  ++_measurements;
}

tk::WidgetRef GroupTabsState::_buildTabs(tk::BuildContext& context) {
  // The builders below can run after this build has returned, so they capture copies of the widths
  // and names, which stay consistent with each other and with `count`.
  const GroupTabExtents extents = _extents;
  const QList<QString> names = _names;
  const int count = int(names.size());
  auto selected = _selected;
  const std::function<void(int)> select = _guard.bind([this](int index) { _select(index); });
  auto sliver = tk::make<tk::SliverList>(
      [names, extents, selected, select, count](tk::BuildContext&, int i) -> tk::WidgetRef {
        auto tab = tk::make<_GroupTab>(names[i], i, selected, [select, i] { select(i); });
        // Each tab carries the gap that follows it, except the last. Widths of 60, 80 and 70 give
        // items of 60 + gap, 80 + gap and 70.
        const double gap = i + 1 < count ? kGroupTabGap : 0;
        auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::SizedBox>(extents.widths[i], std::nullopt, tab),
                                                                tk::make<tk::SizedBox>(gap, std::nullopt)});
        row->mainAxisSize = tk::MainAxisSize::min;
        return tk::make<tk::SizedBox>(extents.widths[i] + gap, std::nullopt, row);
      },
      count);
  // Has to give the same extents as the items built above, so that the scroll range and the reveal
  // offsets hold for tabs not yet built.
  static_cast<tk::SliverList&>(*sliver).extentEstimation = [extents, count](int i) {
    return extents.widths[i] + (i + 1 < count ? kGroupTabGap : 0);
  };
  // While the tabs overflow, the button and its spacing follow the strip, so the inset at the end
  // is dropped.
  const double endInset = _overflowing->value() ? 0 : kGroupTabStripInset;
  std::vector<tk::WidgetRef> slivers{tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(kGroupTabStripInset, std::nullopt)),
                                     sliver,
                                     tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(endInset, std::nullopt))};
  auto scrollable = tk::make<tk::Scrollable>(
      [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef {
        return tk::make<tk::Viewport>(&p, slivers, tk::AxisDirection::right);
      },
      _scroll, nullptr, tk::AxisDirection::right);
  auto listener = tk::make<tk::NotificationListener<tk::ScrollNotification>>(
      [this](tk::ScrollNotification& n) { return n.depth == 0 && _handleMetrics(n.metrics); }, scrollable);

  // The last 24 pixels at the end fade out as far as content lies beyond them. The fade is known
  // only once the strip has laid out, after this frame's paint: its change rebuilds the mask so
  // that the next frame paints it (the strip itself is the same child and is not rebuilt).
  const bool rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  return tk::make<tk::ValueListenableBuilder<double>>(
      _fade,
      [rtl](tk::BuildContext&, const double& fade, const tk::WidgetRef& strip) -> tk::WidgetRef {
        return tk::make<tk::ShaderMask>(
            [fade, rtl](const QRectF& rect) {
              tk::Gradient g;
              g.begin = rtl ? tk::Alignment::centerRight() : tk::Alignment::centerLeft();
              g.end = rtl ? tk::Alignment::centerLeft() : tk::Alignment::centerRight();
              QColor end(0, 0, 0);
              // Under `dstIn` only the mask's alpha counts: a fade of 0 leaves the end opaque, a
              // fade of 1 makes it fully transparent.
              end.setAlphaF(float(1 - fade));
              g.colors = {QColor(0, 0, 0), QColor(0, 0, 0), end};
              // With a fade extent of 24, a strip 240 wide stays opaque up to 0.9 of its width. A
              // strip narrower than the extent fades from its very start, and a width of 0 skips
              // the division.
              const double start = rect.width() > 0 ? std::max(0.0, 1 - kGroupTabFadeExtent / rect.width()) : 0;
              g.stops = {0, start, 1};
              return g.createShader(rect);
            },
            strip, tk::BlendMode::dstIn);
      },
      listener);
}

tk::WidgetRef GroupTabsState::_buildMoreButton(tk::BuildContext& context) {
  const QString tooltip = AppLocalizations::of(context).proxyGroup();
  const QList<QString> names = _names;
  tavik::TabController* controller = _following;
  const std::function<void(int)> select = _guard.bind([this](int index) { _select(index); });
  auto anchor = tk::make<tavik::PopupAnchor>(
      [tooltip](std::function<void()> open) -> tk::WidgetRef {
        auto button = tk::make<tavik::IconButton>(std::move(open), tk::make<tavik::GlyphIcon>(downChevronGlyph()));
        button->tooltip = tooltip;
        return button;
      },
      [names, controller, select](tk::BuildContext&) -> tk::WidgetRef {
        std::vector<tavik::PopupMenuItem> items;
        // Read when the menu is built, so the check mark shows the tab current at that time.
        // Without a controller, -1 matches no item.
        const int current = controller ? controller->index() : -1;
        for (int i = 0; i < names.size(); ++i) {
          tavik::PopupMenuItem item;
          item.label = names[i];
          item.checked = i == current;
          item.onTap = [select, i] { select(i); };
          items.push_back(std::move(item));
        }
        return tk::make<tavik::PopupMenu>(std::move(items), 7);
      },
      tavik::PopupPlacement::overAnchorEnd);
  return tk::make<tavik::TonalButtonTheme>(false, false, tavik::TonalButtonSize::section, anchor);
}

tk::WidgetRef GroupTabsState::build(tk::BuildContext& context) {
  // Must come before `_buildTabs`, which looks up a width for each name by index; after a change
  // of groups the old widths could be too few.
  _updateExtents(context);
  std::vector<tk::WidgetRef> row{tk::make<tk::Expanded>(_buildTabs(context))};
  if (_overflowing->value()) {
    row.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
    row.push_back(_buildMoreButton(context));
    row.push_back(tk::make<tk::SizedBox>(16.0, std::nullopt));
  }
  const double height = tavik::TonalButtonSizeExt::extentOf(tavik::TonalButtonSize::section);
  return tk::make<tk::SizedBox>(std::nullopt, height, tk::make<tk::Row>(row));
}

// ---- a tab

std::unique_ptr<tk::StateBase> _GroupTab::createState() const { return std::make_unique<_GroupTabState>(); }

void _GroupTabState::initState() {
  // The state keeps its own reference to the notifier: by the time `didUpdateWidget` runs,
  // `widget()` is already the new one, and the listener must come off the notifier it was added
  // to.
  _listening = widget().selected;
  _isSelected = widget().index == _listening->value();
  _id = _listening->addListener([this] { _handleSelected(); });
}

void _GroupTabState::didUpdateWidget(const tk::Widget&) {
  if (_listening != widget().selected) {
    _listening->removeListener(_id);
    _listening = widget().selected;
    _id = _listening->addListener([this] { _handleSelected(); });
  }
  // Taken again even when the notifier is the same, since the tab's own index may have changed.
  _isSelected = widget().index == _listening->value();
}

void _GroupTabState::dispose() { _listening->removeListener(_id); }

void _GroupTabState::_handleSelected() {
  const bool now = widget().index == _listening->value();
  // Each tab hears every change, but when the selection goes from 2 to 5 only tabs 2 and 5 get
  // past this line and rebuild.
  if (now == _isSelected) return;
  setState([&] { _isSelected = now; });
}

tk::WidgetRef _GroupTabState::build(tk::BuildContext& context) {
  ++_builds;
  const tavik::ThemeDataRef theme = tavik::Theme::of(context);
  const tk::TextStyle style = labelStyleOf(context);
  const QColor from = theme->colorScheme.onSurfaceVariant;
  const QColor to = theme->colorScheme.onPrimary;
  // The label's colour runs linearly from the unselected to the selected one (or back) on a
  // controller of the view's clock; only the label rebuilds on its ticks, never the tab.
  const double selected = _isSelected ? 1 : 0;
  // Begin and end are the same value, so a new tab shows its final colour at once; only a later
  // flip of the flag gives the colour a distance to run.
  auto label = tk::make<tk::TweenAnimationBuilder>(
      selected, selected, tavik::BuildContextExtension::motionDuration(context, kLabelColorDuration),
      [name = widget().name, style, from, to](tk::BuildContext&, double t, const tk::WidgetRef&) -> tk::WidgetRef {
        tk::TextStyle s = style;
        s.color = tk::lerpValue(from, to, t);
        auto text = tk::make<tavik::EmojiText>(name, s);
        text->maxLines = 1;
        text->overflow = tk::TextOverflow::ellipsis;
        return text;
      },
      tk::Curves::linear);
  auto card = tk::make<tavik::Card>(tk::make<tk::Center>(label));
  card->radius = 1000;
  card->padding = tk::EdgeInsets{16, 0, 16, 0};
  card->selected = _isSelected;
  card->accentSelected = true;
  card->onPressed = widget().onPressed;
  return card;
}

}  // namespace ov
