#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

#include <functional>

namespace tavik {

// Clamping physics whose fling hands a position outside the range straight back to the
// boundary, instead of springing back from where it went.
class NextClampingScrollPhysics : public tk::ClampingScrollPhysics {
 public:
  using tk::ClampingScrollPhysics::ClampingScrollPhysics;
  tk::ScrollPhysicsRef withParent(tk::ScrollPhysicsRef p) const override { return make<NextClampingScrollPhysics>(p); }
  tk::SimulationRef createBallisticSimulation(const tk::ScrollMetrics& m, double velocity) const override;
};

// Keeps a list glued to its end while it grows, as long as `shouldFollow` says so and the
// position was at the end before the growth.
class FollowEndScrollPhysics final : public NextClampingScrollPhysics {
 public:
  explicit FollowEndScrollPhysics(std::function<bool()> shouldFollow, tk::ScrollPhysicsRef parent = nullptr)
      : NextClampingScrollPhysics(std::move(parent)), shouldFollow(std::move(shouldFollow)) {}
  const std::function<bool()> shouldFollow;
  tk::ScrollPhysicsRef withParent(tk::ScrollPhysicsRef p) const override {
    return std::make_shared<FollowEndScrollPhysics>(shouldFollow, std::move(p));
  }
  double adjustPositionForNewDimensions(const tk::ScrollMetrics& oldM, const tk::ScrollMetrics& newM, bool isScrolling,
                                        double velocity) const override;
  // At the end within 1e-10.
  static bool isAtEnd(const tk::ScrollMetrics& m) { return m.pixels >= m.maxScrollExtent - 1e-10; }
};

// Watches the scroll view below: a user scroll toward the start, or a scroll coming to rest
// away from the end, asks the owner to stop following; a scroll coming to rest at the end asks
// it to resume. When following is switched on, or the view opens following, it jumps to its end once.
class ScrollToEndBox final : public tk::StatefulWidget {
 public:
  ScrollToEndBox(tk::ScrollControllerRef controller, tk::WidgetRef child, bool following)
      : controller(std::move(controller)), child(std::move(child)), following(following) {}
  tk::ScrollControllerRef controller;
  tk::WidgetRef child;
  bool following;
  std::function<void()> onLeaveEnd, onReachEnd;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ScrollToEndBoxState final : public tk::State<ScrollToEndBox> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  bool handle(const tk::ScrollNotification& n);
  void jumpToEnd();
  // Expires with the state: a jump scheduled after the frame finds it gone.
  ViewGuard _guard{this};
};

}  // namespace tavik
