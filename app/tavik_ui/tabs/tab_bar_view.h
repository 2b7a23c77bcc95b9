#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/tabs/tab_controller.h"
#include "toolkit/scrolling/page_view.h"
#include "toolkit/widgets/component.h"

#include <memory>
#include <vector>

namespace tavik {

// One page per tab in a swiping page view kept in step with the controller: a drag moves the
// controller's position, a change of the controller's index moves the pages. A jump over
// several tabs moves the page being left next to the target and slides across one page only.
// The controller must outlive the view.
class TabBarView final : public tk::StatefulWidget {
 public:
  TabBarView(TabController* controller, std::vector<tk::WidgetRef> children, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), controller(controller), children(std::move(children)) {}
  TabController* controller;
  std::vector<tk::WidgetRef> children;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _TabBarViewState final : public tk::State<TabBarView> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // For tests.
  const std::shared_ptr<tk::PageController>& pageController() const { return _pageController; }
  bool warping() const { return _warpUnderwayCount > 0; }

 private:
  void _updateChildren();
  void _updateTabController();
  void _detach();
  void _handleTick();
  void _warpToCurrentIndex();
  bool _handleScroll(tk::ScrollNotification& n);

  TabController* _controller = nullptr;
  tk::AnimationRef<double> _animation;  // the attached controller's, while it has one
  tk::ListenerId _tick = 0;
  std::shared_ptr<tk::PageController> _pageController;
  int _currentIndex = 0;
  int _warpUnderwayCount = 0;
  int _scrollUnderwayCount = 0;
  bool _childrenPending = false;
  std::vector<tk::WidgetRef> _childrenWithKey;
  std::vector<tk::GlobalKeyRef> _pageKeys;  // one per place in the list
  ViewGuard _guard{this};
};

}  // namespace tavik
