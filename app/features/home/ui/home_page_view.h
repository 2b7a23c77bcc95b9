#pragma once

// The paged view of the home page: one page per navigation item side by side, moved only by
// the page controller (never by the user's scrolling). In the mobile layout a move animates (a
// slide, or a cross-fade in place), crossing one page width however far the target is; in the
// wide layouts it jumps. Each page is kept alive, has its own focus scope, its own navigator
// outside the mobile layout, and is switched off (no ticks, no focus) while another is shown.

#include <memory>
#include <optional>
#include <vector>

#include "app/common/record.h"
#include "app/common/ui/state_scope.h"
#include "app/features/home/page_moves.h"
#include "app/models/navigation_item.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/rendering/snapshot_box.h"
#include "toolkit/scrolling/page_view.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

namespace ov {

// The key of a page's own subtree (the page view of one label), through which the back
// handling finds the page shown. One per label for the process.
const tk::GlobalKeyRef& pageKeyOf(PageLabel label);

// The _NavigationPage of `item` around its built page, under the label's key.
tk::WidgetRef navigationPageFor(const NavigationItem& item, bool mobile, tk::WidgetRef page);

// One page: the item's page view, kept alive, in a page focus scope, in a navigator of its own
// outside the mobile layout, active only while its label is shown.
class _NavigationPage final : public tk::StatefulWidget {
 public:
  _NavigationPage(NavigationItem item, bool mobile, tk::WidgetRef page, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), item(std::move(item)), mobile(mobile), page(std::move(page)) {}
  NavigationItem item;
  bool mobile;
  tk::WidgetRef page;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The wrapper of the page in one slot: in the fade style it cancels the slide and fades with
// its distance from the slot; while the view moves it is drawn from a snapshot.
class _FadeTabPage final : public tk::StatefulWidget {
 public:
  _FadeTabPage(std::shared_ptr<tk::PageController> controller, std::shared_ptr<tk::ValueNotifier<bool>> animating, int slot, bool fade,
               tk::WidgetRef page, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), controller(std::move(controller)), animating(std::move(animating)), slot(slot), fade(fade),
        page(std::move(page)) {}
  std::shared_ptr<tk::PageController> controller;
  std::shared_ptr<tk::ValueNotifier<bool>> animating;
  int slot;
  bool fade;
  tk::WidgetRef page;
  std::unique_ptr<tk::StateBase> createState() const override;

  // The page's distance from its slot, in page widths (-1..1): 0 unless the controller has one
  // laid-out position.
  static double deltaOf(const tk::PageController& controller, int slot);
};

class _HomePageView final : public tk::StatefulWidget {
 public:
  using PageBuilder = std::function<tk::WidgetRef(int index)>;
  _HomePageView(PageBuilder pageBuilder, QList<NavigationItem> items)
      : pageBuilder(std::move(pageBuilder)), items(std::move(items)) {}
  PageBuilder pageBuilder;  // index of an item -> its _NavigationPage
  QList<NavigationItem> items;
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr tk::Duration kSlideDuration = tk::Duration(300'000);
  static constexpr tk::Duration kFadeDuration = tk::Duration(220'000);
};

class _HomePageViewState final : public tk::State<_HomePageView> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // Moves the view to the page of `label`; `jump` skips the animation.
  void _toPage(PageLabel label, bool jump = false);
  // The index of the page shown for `label`, or -1 when there are no items.
  int _indexOf(PageLabel label) const;

  const std::shared_ptr<tk::PageController>& controller() const { return _controller; }
  bool animating() const { return _animating->value(); }
  const SlotOrder& order() const { return _order; }

 private:
  int _pageIndex() const;
  void _updatePageController();
  void setOrder(SlotOrder order);

  std::shared_ptr<tk::PageController> _controller;
  std::shared_ptr<tk::ValueNotifier<bool>> _animating = std::make_shared<tk::ValueNotifier<bool>>(false);
  SlotOrder _order;
  int _serial = 0;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
