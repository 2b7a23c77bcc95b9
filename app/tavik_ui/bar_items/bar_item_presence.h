#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/spring/spring.h"
#include "toolkit/animation/animation.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/navigation/overlay_portal.h"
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

  void didUpdateWidget(const tk::Widget& old) override;
  double presence() const { return _presence ? _presence->value() : 1; }
  bool isAnimating() const { return _presence && _presence->isMoving(); }
  std::optional<double> restTarget() const { return _restTarget; }
  // The route state as this kind sees it.
  BarItemsState now() const;

  // Painted from the overlay at its resting place while anything about it moves.
  bool lifted() const { return _restRect.has_value(); }
  bool inRootOverlay() const { return _inRootOverlay; }
  // The box of the content under its subtree key, in its slot or in the overlay.
  tk::RenderBox* contentBox() const;
  const std::optional<QRectF>& restRect() const { return _restRect; }
  // Where the slot lies with every page transition at rest, in `ancestor`'s coordinates (the
  // window root when null), with its uniform scale; none while it cannot be measured.
  struct Place {
    QRectF rect;
    double scale = 1;
  };
  std::optional<Place> placeIn(const tk::RenderObject* ancestor) const;

  // The glyph swap of a hand-over: its progress (1 when idle), the pulse (0 .. 1 over 900 ms)
  // and the glyph being swapped out.
  double swap() const { return _swap ? _swap->value() : 1; }
  bool isSwapping() const { return _swap && _swap->isMoving(); }
  double pulse() const { return _pulse ? _pulse->value() : 0; }
  bool isPulsing() const { return _pulse && _pulse->isAnimating(); }
  const tk::WidgetRef& swapFrom() const { return _swapFrom; }

 private:
  // Every mounted item, in the order they came.
  static std::vector<_BarItemPresenceState*>& _live();
  static void _schedulePairing();
  static void _pair();
  bool _materializes() const;
  bool _arriving() const;
  bool _leaving() const;
  bool _sharesSlotWith(const _BarItemPresenceState& other) const;
  void _takeOver(_BarItemPresenceState& other);
  void _handOver();
  void _endSwap();
  // The one glyph marked in the item's content, or none.
  tk::WidgetRef _glyph() const;

  bool _lifts() const;
  void _updateLift();
  void _lift();
  void _setRest(std::optional<QRectF> rect);
  const tk::RenderObject* _overlayBox() const;
  void _handleLiftedSize(QSizeF size);
  void _scheduleRemeasure();
  // Runs `fn` after the current frame while this state is still there.
  void _afterFrame(std::function<void()> fn);
  tk::WidgetRef _present(tk::WidgetRef keyed) const;
  tk::WidgetRef _buildLifted(tk::WidgetRef keyed);

  void _subscribe(tk::ModalRoute* route);
  void _unsubscribe();
  void _handleMotion();
  void _settle(double x);
  void _finishMotion();

  std::shared_ptr<_Spring> _presence, _swap;
  std::shared_ptr<tk::AnimationController> _pulse;
  tk::WidgetRef _swapFrom;
  std::shared_ptr<tk::ValueNotifier<bool>> _filled = std::make_shared<tk::ValueNotifier<bool>>(true);
  // Compared only, never called: the route's two animations are held for the readings.
  const tk::ModalRoute* _route = nullptr;
  tk::AnimationRef<double> _animation, _secondary;
  std::vector<tk::ListenerId> _animationIds, _secondaryIds;
  std::weak_ptr<tk::Route> _routeRef;
  std::shared_ptr<tk::Listenable> _routeMotion;
  std::optional<double> _restTarget;
  bool _tracking = false;

  tk::GlobalKeyRef _subtreeKey = tk::makeGlobalKey();
  tk::OverlayPortalControllerRef _overlayControl = std::make_shared<tk::OverlayPortalController>();
  // The lifted item's own overlay in the root overlay, so that what it opens stays above it.
  tk::OverlayEntryRef _ownEntry;
  tk::WidgetRef _keyed;  // the child under the subtree key, as last built
  std::optional<QRectF> _restRect;
  std::optional<QSizeF> _restSize;
  std::optional<tk::BoxConstraints> _slotConstraints;
  bool _inRootOverlay = false, _liftScheduled = false, _remeasureScheduled = false;
  ViewGuard _guard{this};
};

class _PresenceScope final : public tk::InheritedWidget {
 public:
  _PresenceScope(std::shared_ptr<_Spring> presence, std::shared_ptr<_Spring> swap, tk::WidgetRef swapFrom,
                 std::shared_ptr<tk::ValueNotifier<bool>> filled, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)),
        presence(std::move(presence)),
        swap(std::move(swap)),
        swapFrom(std::move(swapFrom)),
        filled(std::move(filled)) {}
  std::shared_ptr<_Spring> presence, swap;
  tk::WidgetRef swapFrom;  // the glyph being swapped out, or none
  std::shared_ptr<tk::ValueNotifier<bool>> filled;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    const auto& o = static_cast<const _PresenceScope&>(old);
    return o.presence != presence || o.swap != swap || o.swapFrom != swapFrom || o.filled != filled;
  }
};

// Marks the glyph of a bar item's content: on a hand-over between items whose glyphs differ,
// the old glyph shrinks and fades out while this one grows in.
class BarItemGlyph final : public tk::StatefulWidget {
 public:
  explicit BarItemGlyph(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// A glyph at visibility `t`: blurred as absent when `blur`, scaled about its centre by 0.8 t +
// 0.2 (not clamped, so the swap spring's overshoot briefly enlarges it) and faded by t clamped
// to 0 .. 1.
tk::WidgetRef _GlyphSwap(double t, bool blur, tk::WidgetRef child);

// The child under a Gaussian blur of sigma 10 (1 - t) logical pixels, clamped to 0 .. 10; the
// child itself once the blur is gone.
tk::WidgetRef _blurAbsent(tk::WidgetRef child, double t);

// Whether two glyph views show the same thing: the same view, or glyph icons of equal glyph,
// fill, size and colour.
bool _sameGlyph(const tk::WidgetRef& a, const tk::WidgetRef& b);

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

// Hands the constraints of every layout to a callback before laying its child out with them.
class _RenderSlotProbe final : public tk::RenderProxyBox {
 public:
  std::function<void(const tk::BoxConstraints&)> onLayout;

 protected:
  void performLayout() override;
};

class _SlotProbe final : public tk::SingleChildRenderObjectWidget {
 public:
  _SlotProbe(std::function<void(const tk::BoxConstraints&)> onLayout, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), onLayout(std::move(onLayout)) {}
  std::function<void(const tk::BoxConstraints&)> onLayout;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// Covers its overlay and paints its child at the place the callback gives (the last one while
// it gives none), scaled uniformly by the place's scale; repaints on every change of `follow`.
class _RenderLiftedItem final : public tk::RenderBoxWithChild {
 public:
  using Place = _BarItemPresenceState::Place;
  QString debugName() const override { return QStringLiteral("_RenderLiftedItem"); }
  std::function<std::optional<Place>()> place;
  std::function<void(QSizeF)> onSize;
  void setRest(QSizeF rest);
  void setSlot(std::optional<tk::BoxConstraints> slot);
  void setFollow(std::shared_ptr<tk::Listenable> follow);
  std::optional<Place> lastPlace() const { return _last; }
  QTransform placeTransform() const;

  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  bool hitTest(tk::BoxHitTestResult& result, QPointF position) override;
  void applyPaintTransform(const tk::RenderObject& child, QTransform& transform) const override;

 protected:
  void performLayout() override;
  void paint(tk::PaintingContext& context, QPointF offset) override;

 private:
  void _listen(bool on);
  QSizeF _rest;
  std::optional<tk::BoxConstraints> _slot;
  std::shared_ptr<tk::Listenable> _follow;
  tk::ListenerHandle _followId;
  bool _listening = false;
  std::optional<Place> _last;
  tk::ContainerLayerRef _transformLayer;
};

class _LiftedItem final : public tk::SingleChildRenderObjectWidget {
 public:
  _LiftedItem(QSizeF rest, std::function<std::optional<_BarItemPresenceState::Place>()> place, std::shared_ptr<tk::Listenable> follow,
              std::optional<tk::BoxConstraints> slot, std::function<void(QSizeF)> onSize, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)),
        rest(rest),
        place(std::move(place)),
        follow(std::move(follow)),
        slot(slot),
        onSize(std::move(onSize)) {}
  QSizeF rest;
  std::function<std::optional<_BarItemPresenceState::Place>()> place;
  std::shared_ptr<tk::Listenable> follow;
  std::optional<tk::BoxConstraints> slot;
  std::function<void(QSizeF)> onSize;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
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
