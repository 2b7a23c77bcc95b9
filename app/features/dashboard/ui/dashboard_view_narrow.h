#pragma once

// The dashboard's narrow layout: the user's cards of this platform in the stored order, one
// column at most 560 wide and centred; in edit mode the editor in its place. Each card is
// wrapped in `_OnScreen`, which stops its tickers, and with them its polling, while it is
// scrolled fully out of view.

#include <functional>
#include <memory>

#include "app/enum/dashboard.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

class _MobileDashboard final : public tk::StatefulWidget {
 public:
  _MobileDashboard(std::shared_ptr<tk::ScrollController> controller, double spacing, bool editing,
                   std::function<const tk::GlobalKeyRef&(DashboardWidget)> cardKeyOf, std::function<void()> onDone)
      : controller(std::move(controller)), spacing(spacing), editing(editing), cardKeyOf(std::move(cardKeyOf)), onDone(std::move(onDone)) {}
  std::shared_ptr<tk::ScrollController> controller;
  double spacing;
  bool editing;
  std::function<const tk::GlobalKeyRef&(DashboardWidget)> cardKeyOf;
  std::function<void()> onDone;  // ends edit mode
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Enables its card's tickers only while the card overlaps the enclosing viewport.
class _OnScreen final : public tk::StatefulWidget {
 public:
  explicit _OnScreen(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _OnScreenState final : public tk::State<_OnScreen> {
 public:
  void didChangeDependencies() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  // One check after the current frame; further requests before it are ignored.
  void _checkAfterLayout();
  void _check();
  bool _onScreen = true;
  bool _checkScheduled = false;
  tk::ScrollPosition* _position = nullptr;
  tk::ListenerHandle _positionListener;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
