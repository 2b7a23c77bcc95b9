#pragma once
#include "app/tavik_ui/spring/spring.h"
#include "toolkit/animation/animation.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/render_object_widget.h"

#include <memory>
#include <optional>

namespace tavik {

// How a piece of bar chrome comes and goes with its page.
enum class _PresenceKind {
  item,   // app-bar actions and the leading button: spring in and out, scaling
  title,  // the app-bar title: fades with its page only while covered
  foot,   // the scaffold's foot bar: as the title
  held,   // the home page's dock: follows the covering route directly
};

// The motion state of a card route as its bar chrome sees it.
struct BarItemsState {
  bool lifted = false;   // a route is lifting over this one
  bool moving = false;   // one of its transitions runs
  bool shown = true;     // it has come in and no route above it has
  std::optional<double> tracking;  // while lifted: the progress with which the route above is dragged away
  bool operator==(const BarItemsState&) const = default;
};

// The state of a route from its two transitions: its own, and the one it lends the route above
// (either may be missing).
BarItemsState barItemsOf(const tk::Animation<double>* animation, const tk::Animation<double>* secondary);

// Chrome that stays put while its card route moves: it fades (and for items, scales) with the
// presence of its page, between 0 (absent) and 1 (present), springing or following the route.
class BarItemPresence final : public tk::StatefulWidget {
 public:
  BarItemPresence(_PresenceKind kind, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), kind(kind), child(std::move(child)) {}
  _PresenceKind kind;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;

  // False only while the enclosing chrome's route is covered, not shown and not tracked; none
  // outside any presence. Registers a dependency.
  static std::shared_ptr<tk::ValueNotifier<bool>> filledOf(tk::BuildContext& context);

  // 416 ms, bounce 0.25: items.
  static const tk::SpringDescription& presenceSpring();
  // 330 ms, no bounce: titles and feet.
  static const tk::SpringDescription& titleSpring();
};

class _BarItemPresenceState final : public tk::State<BarItemPresence> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  double presence() const { return _presence ? _presence->value() : 1; }
  bool isAnimating() const { return _presence && _presence->isMoving(); }
  std::optional<double> restTarget() const { return _restTarget; }
  // The route state as this kind sees it.
  BarItemsState now() const;

 private:
  void _subscribe(tk::ModalRoute* route);
  void _unsubscribe();
  void _handleMotion();
  void _settle(double x);
  void _finishMotion();

  std::shared_ptr<_Spring> _presence;
  std::shared_ptr<tk::ValueNotifier<bool>> _filled = std::make_shared<tk::ValueNotifier<bool>>(true);
  // Compared only, never called: the route's two animations are held for the readings.
  const tk::ModalRoute* _route = nullptr;
  tk::AnimationRef<double> _animation, _secondary;
  std::vector<tk::ListenerId> _animationIds, _secondaryIds;
  std::optional<double> _restTarget;
  bool _tracking = false;
};

class _PresenceScope final : public tk::InheritedWidget {
 public:
  _PresenceScope(std::shared_ptr<tk::ValueNotifier<bool>> filled, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), filled(std::move(filled)) {}
  std::shared_ptr<tk::ValueNotifier<bool>> filled;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const _PresenceScope&>(old).filled != filled;
  }
};

// The jelly squash and stretch of a hand-over pulse at progress p (0 .. 1 over 900 ms): the
// horizontal and vertical scale.
QPointF _pulseAt(double p);

// Paints its child faded by the presence and, when it scales, grown toward 1.2 as it leaves,
// about the box centre; a present child is painted directly, without layers.
class _RenderPresence final : public tk::RenderProxyBox {
 public:
  QString debugName() const override { return QStringLiteral("_RenderPresence"); }
  void setScales(bool v);
  void setPresence(double v);
  void setPulse(double v);
  double presence() const { return _presence; }
  bool present() const { return _presence == 1 && (_pulse == 0 || _pulse == 1); }
  bool absent() const { return _presence <= 0; }
  // Whether the last paint drew the child.
  bool painted() const { return _painted; }
  // The alpha the child is faded to: the presence in 0 .. 255, rounded half away from zero.
  int alpha() const;
  QTransform transform() const;

  bool alwaysNeedsCompositing() const override { return _child && !present(); }
  void paint(tk::PaintingContext& context, QPointF offset) override;
  bool hitTest(tk::BoxHitTestResult& result, QPointF position) override;
  void applyPaintTransform(const tk::RenderObject& child, QTransform& transform) const override;
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const override;

 private:
  void _changed(bool wasPresent, bool wasAbsent);
  bool _scales = false;
  double _presence = 1, _pulse = 0;
  bool _painted = false;
  tk::ContainerLayerRef _opacity;
};

class _Presence final : public tk::SingleChildRenderObjectWidget {
 public:
  _Presence(bool scales, double presence, double pulse, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), scales(scales), presence(presence), pulse(pulse) {}
  bool scales;
  double presence, pulse;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

}  // namespace tavik
