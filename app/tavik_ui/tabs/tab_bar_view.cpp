/*
 * Keeps a page view and a TabController in step in both directions. Ticks of the controller's
 * animation lead to _handleTick, which warps the pages to a new index; scroll notifications lead
 * to _handleScroll, which writes the page position back. Two counters break the loop: scrolls are
 * ignored during a warp, and ticks are ignored while a scroll is being written back.
 */
#include "app/tavik_ui/tabs/tab_bar_view.h"

#include "toolkit/animation/curves.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/semantics.h"

#include <cmath>

namespace tavik {

std::unique_ptr<tk::StateBase> TabBarView::createState() const { return std::make_unique<_TabBarViewState>(); }

void _TabBarViewState::initState() { _updateChildren(); }

void _TabBarViewState::_updateChildren() {
  // Existing places keep their keys when the list grows or shrinks; only the tail is added or
  // dropped.
  const size_t count = widget().children.size();
  while (_pageKeys.size() < count) _pageKeys.push_back(tk::makeGlobalKey());
  _pageKeys.resize(count);
  _childrenWithKey.clear();
  tk::SemanticsProperties panel;
  panel.isTabPanel = true;
  for (size_t i = 0; i < count; ++i) {
    auto node = tk::make<tk::Semantics>(panel, widget().children[i]);
    node->container = true;
    // Keyed by their place in the list, globally: the lazy list rebuilds by index, and a page
    // moved to another index during a warp keeps its element and state only through its key.
    _childrenWithKey.push_back(tk::make<tk::KeyedSubtree>(node, _pageKeys[i]));
  }
}

// The view holds its own reference to the animation, so the listener can still be removed after
// the controller has been disposed and has given its animation up.
void _TabBarViewState::_detach() {
  if (_animation) _animation->removeListener(_tick);
  _animation = nullptr;
  _controller = nullptr;
}

void _TabBarViewState::_updateTabController() {
  // Makes repeated calls harmless: the listener is added once for each controller attached.
  if (widget().controller == _controller) return;
  _detach();
  _controller = widget().controller;
  if (_controller && _controller->animation()) {
    _animation = _controller->animation();
    _tick = _animation->addListener([this] { _handleTick(); });
  }
}

void _TabBarViewState::didChangeDependencies() {
  State::didChangeDependencies();
  _updateTabController();
  // The first call creates the page controller at the selected tab, before build needs it. Later
  // calls jump it back to the selected tab.
  _currentIndex = _controller ? _controller->index() : 0;
  if (!_pageController)
    _pageController = std::make_shared<tk::PageController>(_currentIndex);
  else
    _pageController->jumpToPage(_currentIndex);
}

void _TabBarViewState::didUpdateWidget(const tk::Widget& oldWidget) {
  State::didUpdateWidget(oldWidget);
  const auto& old = static_cast<const TabBarView&>(oldWidget);
  if (widget().controller != old.controller) {
    _updateTabController();
    _currentIndex = _controller ? _controller->index() : 0;
    _pageController->jumpToPage(_currentIndex);
  }
  if (widget().children != old.children) {
    // A warp shows its own order of the pages; new pages take over when it ends.
    if (_warpUnderwayCount > 0)
      _childrenPending = true;
    else
      _updateChildren();
  }
}

void _TabBarViewState::dispose() {
  _detach();
  // From here on a settling warp finds its token dead and returns before touching the state.
  _guard.close();
  _pageController = nullptr;
}

void _TabBarViewState::_handleTick() {
  if (_scrollUnderwayCount > 0 || !_controller || !_controller->indexIsChanging()) return;
  // Only the first tick after an index change starts a warp; later ticks of the same run find the
  // index already taken over.
  if (_controller->index() != _currentIndex) {
    _currentIndex = _controller->index();
    _warpToCurrentIndex();
  }
}

void _TabBarViewState::_warpToCurrentIndex() {
  if (!mounted() || _pageController->page() == _currentIndex) return;
  const int previous = _controller->previousIndex(), current = _currentIndex;
  const ViewGuard::Token alive = _guard.token();
  // Runs on completion and on cancellation, since a count left raised would block _handleScroll
  // for good. Rebuilding the children restores the list order after a swap and picks up pages that
  // arrived meanwhile.
  const auto settled = [this, alive] {
    if (!alive) return;
    --_warpUnderwayCount;
    if (!mounted()) return;
    _childrenPending = false;
    setState([&] { _updateChildren(); });
  };
  if (std::abs(current - previous) == 1) {
    ++_warpUnderwayCount;
    _pageController->animateToPage(current, TabController::kAnimationDuration, tk::Curves::ease).whenCompleteOrCancel([settled](bool) { settled(); });
    return;
  }
  // Put the page being left beside the target, so only one page slides across.
  const int neighbour = current > previous ? current - 1 : current + 1;
  setState([&] {
    // Going from 0 to 3, the neighbour is 2 and places 0 and 2 are swapped. The jump to place 2
    // then still shows page 0, and only the step from 2 to 3 is animated.
    std::vector<tk::WidgetRef> shown = _childrenWithKey;
    std::swap(shown[size_t(neighbour)], shown[size_t(previous)]);
    _childrenWithKey = std::move(shown);
  });
  // Raised before the jump, so that scroll notifications from the jump and the slide do not move
  // the controller.
  ++_warpUnderwayCount;
  _pageController->jumpToPage(neighbour);
  _pageController->animateToPage(current, TabController::kAnimationDuration, tk::Curves::ease).whenCompleteOrCancel([settled](bool) { settled(); });
}

bool _TabBarViewState::_handleScroll(tk::ScrollNotification& n) {
  // A depth other than 0 comes from a scrollable nested inside a page and says nothing about the
  // tabs.
  if (_warpUnderwayCount > 0 || _scrollUnderwayCount > 0 || n.depth != 0) return false;
  if (!_controller || !_controller->animation()) return false;
  ++_scrollUnderwayCount;
  const double page = _pageController->page();
  // Reads the index when called, so after setIndex the offset is relative to the new tab.
  const auto syncOffset = [this, page] { _controller->setOffset(std::clamp(page - _controller->index(), -1.0, 1.0)); };
  if (dynamic_cast<tk::ScrollUpdateNotification*>(&n) && !_controller->indexIsChanging()) {
    // Within one page of the selected tab only the offset moves. At index 0 and page 1.2 the index
    // becomes 1 and the offset 0.2.
    if (std::abs(page - _controller->index()) > 1) {
      _controller->setIndex(int(std::round(page)));
      _currentIndex = _controller->index();
    }
    syncOffset();
  } else if (dynamic_cast<tk::ScrollEndNotification*>(&n)) {
    // At rest the nearest page becomes the selected tab.
    _controller->setIndex(int(std::round(page)));
    _currentIndex = _controller->index();
    if (!_controller->indexIsChanging()) syncOffset();
  }
  --_scrollUnderwayCount;
  return false;
}

tk::WidgetRef _TabBarViewState::build(tk::BuildContext&) {
  auto pages = tk::make<tk::PageView>(_childrenWithKey, _pageController);
  pages->physics = std::make_shared<tk::ClampingScrollPhysics>();
  return tk::make<tk::NotificationListener<tk::ScrollNotification>>([this](tk::ScrollNotification& n) { return _handleScroll(n); }, pages);
}

}  // namespace tavik
