/*
 * Shows the navigation pages in a paged view and moves that view when the current page label
 * changes. _HomePageViewState listens to the label, gets a plan from planPageMove and carries it
 * out on the controller, while `_order` says which item each slot shows. Each slot is a
 * _FadeTabPage, which fades and snapshots by the controller's position. Inside it a
 * _NavigationPage keeps the page's state and, on wide layouts, gives it a navigator. Global keys
 * per label let a page change slots without losing that state.
 */
#include "app/features/home/ui/home_page_view.h"

#include "app/common/ui/state_scope.h"
#include "app/providers/global_state.h"

#include <cmath>
#include <map>

#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/shell_state.h"
#include "app/tavik_ui/builders/keep_scope.h"
#include "app/tavik_ui/focus/page_traversal.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/goo/page_activity.h"
#include "app/tavik_ui/inset_hold/keyboard_inset_hold.h"
#include "app/tavik_ui/routes/navigator.h"
#include "toolkit/animation/curves.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/keep_alive.h"
#include "toolkit/widgets/snapshot_widget.h"
#include "toolkit/widgets/ticker_mode.h"
#include "toolkit/scheduler/scheduler.h"

namespace ov {

namespace {

// The key of a label's _NavigationPage: with it the page's whole subtree (its state, its
// navigator) follows the page when a long move shows it in another slot for a while.
const tk::GlobalKeyRef& navigationPageKeyOf(PageLabel label) {
  // Keys are made on first use and then kept, since a new key would throw the page's state away.
  // The map is separate from the one in pageKeyOf because both keys of a label are in the tree at
  // once, on different widgets.
  static std::map<PageLabel, tk::GlobalKeyRef> keys;
  auto& key = keys[label];
  if (!key) key = tk::makeGlobalKey();
  return key;
}

// Hands the current page view to the navigator's only page, whose route keeps the child it was
// made with.
class _PageContent final : public tk::InheritedWidget {
 public:
  _PageContent(tk::WidgetRef content, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), content(std::move(content)) {}
  tk::WidgetRef content;
  // Compares the widget pointers, so a newly built content reaches the navigator's page even
  // though its route stays the same.
  bool updateShouldNotify(const tk::InheritedWidget& old) const override { return static_cast<const _PageContent&>(old).content != content; }
};

class _NavigationPageState final : public tk::State<_NavigationPage> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const PageLabel label = widget().item.label;
    // Only whether this page is the shown one is selected, so a move from one page to another
    // rebuilds those two and leaves the others alone.
    const bool active = _watches.select(context, shownPageLabelProvider, [label](PageLabel shown) { return shown == label; });
    // The key sits on the content, which on wide layouts ends up below the page's navigator. A
    // search upwards from the key therefore finds that navigator.
    tk::WidgetRef content = tk::make<tk::KeyedSubtree>(tk::make<tavik::PageFocusScope>(widget().page), pageKeyOf(label));
    if (!widget().mobile) {
      // Pages opened from this page on the desktop stack inside its area.
      const QString name = enumName(label);
      std::vector<tk::PageRef> pages{std::make_shared<tavik::RootPage>(
          tk::valueKey(name), tk::make<tk::Builder>([](tk::BuildContext& c) -> tk::WidgetRef {
            // This lookup also registers the builder as a dependent, which is what rebuilds it
            // when the content changes.
            auto* scope = c.dependOnInheritedWidgetOfExactType<_PageContent>();
            return scope ? scope->content : tk::make<tk::SizedBox>(0.0, 0.0);
          }),
          name)};
      auto navigator = tk::make<tk::Navigator>(std::move(pages), [](const tk::Page&) {}, std::vector<tk::RouteRef>{},
                                               tk::valueKey(name + QStringLiteral("_navigator")));
      // At the end of the page, Tab goes on into the surrounding focus scope, while the arrow keys
      // stop at the edge.
      navigator->routeTraversalEdgeBehavior = tk::TraversalEdgeBehavior::parentScope;
      navigator->routeDirectionalTraversalEdgeBehavior = tk::TraversalEdgeBehavior::stop;
      // The content has to wrap the navigator, or the builder inside the route could not find it.
      content = tk::make<_PageContent>(content, navigator);
    }
    // Pages stay built when out of sight, so `active` has to turn off their tickers, focus and
    // semantics below.
    tk::WidgetRef kept = tk::make<tavik::KeepScope>(content, tk::valueKey(enumName(label)));
    // A kept page out of sight is also out of the accessibility tree: a screen reader reads
    // only the page shown.
    return tk::make<tavik::PageActivityScope>(
        active, tk::make<tk::TickerMode>(
                    active, tk::make<tk::ExcludeFocus>(tk::make<tk::ExcludeSemantics>(tk::make<tavik::KeyboardInsetHold>(kept), !active), !active)));
  }

 private:
  StateWatches _watches{this};
};

class _FadeTabPageState final : public tk::State<_FadeTabPage> {
 public:
  void initState() override {
    // Merged so that the slot rebuilds both when the view scrolls and when a move starts or ends.
    _merged = tk::Listenable::merge({widget().controller.get(), widget().animating.get()});
  }
  void didUpdateWidget(const tk::Widget& oldWidget) override {
    const auto& old = static_cast<const _FadeTabPage&>(oldWidget);
    // The merged listenable is made from the widget's own objects and has to be made again when
    // the widget brings other ones.
    if (old.controller != widget().controller || old.animating != widget().animating)
      _merged = tk::Listenable::merge({widget().controller.get(), widget().animating.get()});
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    return tk::make<tk::AnimatedBuilder>(_merged, [this](tk::BuildContext& c, const tk::WidgetRef&) -> tk::WidgetRef {
      const _FadeTabPage& w = widget();
      double delta = _FadeTabPage::deltaOf(*w.controller, w.slot);
      // A page is drawn from a snapshot while a move runs or while it is off its place, and live
      // at rest. This is set before `delta` is zeroed, so sliding pages are covered as well.
      _snapshot->setAllowSnapshotting(w.animating->value() || std::abs(delta) > 0.001);
      // Without fading, a delta of 0 leaves the slot to the view's own scrolling. With fading, the
      // translation cancels the scroll offset: at width 400 and delta 0.25 the slot lies 100 to
      // the right, is moved back by 100 and gets opacity 0.75.
      if (!w.fade) delta = 0;
      const double width = w.controller->positions().size() == 1 ? w.controller->position().viewportDimension() : 0;
      auto hosted = tk::make<tavik::LiquidGlassHost>(tavik::LiquidGlassScope::of(c), w.page);
      auto snapshot = tk::make<tk::SnapshotWidget>(_snapshot, hosted, tk::SnapshotMode::permissive, true);
      return tk::make<tk::Opacity>(1 - std::abs(delta), tk::Transform::translate(QPointF(-delta * width, 0), snapshot));
    });
  }

 private:
  std::shared_ptr<tk::Listenable> _merged;
  tk::SnapshotControllerRef _snapshot = std::make_shared<tk::SnapshotController>(false);
};

}  // namespace

const tk::GlobalKeyRef& pageKeyOf(PageLabel label) {
  static std::map<PageLabel, tk::GlobalKeyRef> keys;
  auto& key = keys[label];
  if (!key) key = tk::makeGlobalKey();
  return key;
}

tk::WidgetRef navigationPageFor(const NavigationItem& item, bool mobile, tk::WidgetRef page) {
  return tk::make<_NavigationPage>(item, mobile, std::move(page), navigationPageKeyOf(item.label));
}

// The distance of a slot from the view's position, in pages. With a viewport of 400 scrolled to
// 600, slot 1 gives -0.5, and slot 3 gives 1.5, clamped to 1. Until the view is attached and laid
// out the result is 0, as if the slot were in place.
double _FadeTabPage::deltaOf(const tk::PageController& controller, int slot) {
  if (controller.positions().size() != 1) return 0;
  const tk::ScrollPosition& p = controller.position();
  if (!p.hasPixels() || !p.hasContentDimensions() || p.viewportDimension() <= 0) return 0;
  return std::clamp(slot - p.pixels() / p.viewportDimension(), -1.0, 1.0);
}

std::unique_ptr<tk::StateBase> _NavigationPage::createState() const { return std::make_unique<_NavigationPageState>(); }
std::unique_ptr<tk::StateBase> _FadeTabPage::createState() const { return std::make_unique<_FadeTabPageState>(); }
std::unique_ptr<tk::StateBase> _HomePageView::createState() const { return std::make_unique<_HomePageViewState>(); }

// ---- the page view

void _HomePageViewState::initState() {
  // _pageIndex() is -1 when no item matches, and the view then starts at the first page.
  _controller = std::make_shared<tk::PageController>(std::max(0, _pageIndex()));
  _watches.listen(context(), currentPageLabelProvider, [this](const std::optional<PageLabel>& previous, PageLabel next) {
    if (previous && *previous == next) return;
    _toPage(next);
  });
}

void _HomePageViewState::didUpdateWidget(const tk::Widget& oldWidget) {
  const auto& old = static_cast<const _HomePageView&>(oldWidget);
  auto labelsOf = [](const QList<NavigationItem>& items) {
    QList<PageLabel> labels;
    for (const NavigationItem& item : items) labels.append(item.label);
    return labels;
  };
  // Only the labels and their sequence matter: `_order` holds indices into the items, which mean
  // something else once the list changes.
  if (labelsOf(old.items) == labelsOf(widget().items)) return;
  _order.reset();
  _updatePageController();
}

// Searches for the label that shownPageLabelOf returns for these items, which need not be the one
// passed in.
int _HomePageViewState::_indexOf(PageLabel label) const {
  const QList<NavigationItem>& items = widget().items;
  const PageLabel shown = shownPageLabelOf(label, items);
  for (int i = 0; i < items.size(); ++i)
    if (items[i].label == shown) return i;
  return -1;
}

int _HomePageViewState::_pageIndex() const { return _indexOf(StateScope::containerOf(context()).read(currentPageLabelProvider)); }

void _HomePageViewState::_updatePageController() {
  // After this build: the controller's view gets the new item count first.
  tk::Scheduler::instance().addPostFrameCallback(
      _guard.bind([this](tk::Duration) { _toPage(StateScope::containerOf(context()).read(currentPageLabelProvider), true); }));
  // A post-frame callback does not ask for a frame by itself.
  tk::Scheduler::instance().scheduleFrame();
}

void _HomePageViewState::setOrder(SlotOrder order) {
  if (order == _order) return;
  _order = std::move(order);
  setState();
}

void _HomePageViewState::_toPage(PageLabel label, bool jump) {
  if (!mounted()) return;
  const int target = _indexOf(label);
  if (target < 0) return;
  ProviderContainer& container = StateScope::containerOf(context());
  const bool fade = container.read(appSettingProvider).tabAnimation == TabAnimation::fade;
  const bool mobile = container.read(isMobileViewProvider);
  // A move is the latest one while `_serial` is its number plus one. If move 0 is followed by move
  // 1, `_serial` is 2, and the end of move 0 finds 2 instead of 1 and changes nothing.
  const int serial = _serial++;
  std::optional<double> shown;
  // The page is read only from a single, laid-out view. Otherwise `shown` stays empty and the plan
  // takes the target as the current page.
  if (_controller->positions().size() == 1 && _controller->position().hasPixels() && _controller->position().viewportDimension() > 0)
    shown = _controller->page();
  const std::optional<PageMovePlan> plan = planPageMove(target, int(widget().items.size()), shown, _order, mobile, jump);
  if (!plan) return;
  if (plan->repairJumpTo) {
    setOrder(std::nullopt);
    _controller->jumpToPage(*plan->repairJumpTo);
  }
  if (!plan->animate) {
    _animating->setValue(false);
    _controller->jumpToPage(target);
    return;
  }
  // The plan sets the order and swapJumpTo together, so the jump needs no check of its own.
  if (plan->order) {
    setOrder(plan->order);
    _controller->jumpToPage(*plan->swapJumpTo);
  }
  _animating->setValue(true);
  const tk::TickerFuture moving = fade ? _controller->animateToPage(target, _HomePageView::kFadeDuration, tk::Curves::easeInOut)
                                       : _controller->animateToPage(target, _HomePageView::kSlideDuration, tk::Curves::easeOut);
  moving.whenCompleteOrCancel(_guard.bind([this, serial](bool) {
    // A later move finishes the switch itself.
    if (_serial != serial + 1) return;
    _animating->setValue(false);
    // The swap never involves the target's slot, so dropping the order at the end does not change
    // the page on screen.
    setOrder(std::nullopt);
  }));
}

tk::WidgetRef _HomePageViewState::build(tk::BuildContext& context) {
  const bool fade = _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.tabAnimation; }) == TabAnimation::fade;
  const int count = int(widget().items.size());
  std::vector<tk::WidgetRef> slots;
  for (int slot = 0; slot < count; ++slot) {
    int index = slot;
    // Slots past the end of the order show their own item.
    if (_order && slot < int(_order->size())) index = (*_order)[size_t(slot)];
    // Every slot stays built once built: a page that trades slots during a long move keeps its state.
    slots.push_back(tk::make<tk::KeepAlive>(true, tk::make<_FadeTabPage>(_controller, _animating, slot, fade, widget().pageBuilder(index))));
  }
  auto view = tk::make<tk::PageView>(std::move(slots), _controller);
  // Swiping is off, so that the view moves only through _toPage and the label and the page stay in
  // step.
  view->physics = std::make_shared<tk::NeverScrollableScrollPhysics>();
  return view;
}

}  // namespace ov
