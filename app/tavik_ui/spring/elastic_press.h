#pragma once
#include "app/tavik_ui/spring/spring.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavik {

// The rectangle that counts as an element, in its render box's coordinates.
using PressBounds = std::function<QRectF(const tk::RenderBox&)>;

// A press reached from outside its subtree's own pointer events (menus, docks, dialogs).
// Positions are in window coordinates.
class ElasticPressHandle {
 public:
  virtual ~ElasticPressHandle() = default;
  virtual void press(QPointF globalPosition) = 0;
  virtual void drag(QPointF globalPosition) = 0;
  virtual void release() = 0;
  virtual void hover(bool entering) = 0;
  // Expires when the press leaves the tree.
  std::weak_ptr<void> lifetime() const { return _lifetime; }

 private:
  std::shared_ptr<void> _lifetime = std::make_shared<int>(0);
};

// Makes its child elastic: it swells about its centre while pressed, a little while hovered,
// is pulled toward a dragging pointer with a rubber-band limit, and springs back on release.
class ElasticPress final : public tk::StatefulWidget {
 public:
  explicit ElasticPress(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  // Presses swell and hover shows only while enabled; `drag` pulls either way.
  bool enabled = true;
  // The pull is measured from the nearest point of the bounds instead of the press origin.
  bool pullFromEdge = false;
  double swellExtent = 16;  // logical pixels the longer side grows at full press
  // The largest pull; none is 0.21875 × the shorter side of the bounds.
  std::optional<double> pullLimit;
  PressBounds bounds;  // none: the whole box
  tk::WidgetRef child;

  std::unique_ptr<tk::StateBase> createState() const override;

  // The nearest enclosing press, without a dependency; null where none encloses the context.
  static ElasticPressHandle* maybeOf(tk::BuildContext& context);
  // The rectangle `box` really covers once every enclosing press transform is applied, in its
  // own coordinates.
  static QRectF paintBoundsOf(const tk::RenderBox& box);
  // Tells `listener` whenever an enclosing press moves; the set of presses is fixed at the call.
  // Returns the function that stops it.
  static std::function<void()> followPresses(const tk::RenderObject& renderObject, std::function<void()> listener);

  // Mass 1, stiffness 311, damping ratio 0.593: swell in and out, pull release.
  static const tk::SpringDescription& pressSpring();
  // 120 ms, no bounce: the pull while dragging.
  static const tk::SpringDescription& trackSpring();
  // 500 ms, bounce 0.32: the hover swell.
  static const tk::SpringDescription& settleSpring();
};

class _ElasticPressState final : public tk::State<ElasticPress>, public ElasticPressHandle {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  void press(QPointF globalPosition) override;
  void drag(QPointF globalPosition) override;
  void release() override;
  void hover(bool entering) override;

  // For tests: the four motions (0 before first use).
  double liftValue() const { return _lift ? _lift->value() : 0; }
  double hoverValue() const { return _hover ? _hover->value() : 0; }
  QPointF pullValue() const { return {_pullX ? _pullX->value() : 0, _pullY ? _pullY->value() : 0}; }

 private:
  _Spring& _spring(std::unique_ptr<_Spring>& slot, bool settles = false);
  QPointF _toLocal(QPointF global) const;
  QRectF _boundsRect() const;
  void _swell(QPointF local);
  void _pullToward(QPointF local);
  void _release();
  void _settle();

  std::unique_ptr<_Spring> _lift, _hover, _pullX, _pullY;
  std::optional<int> _activePointer;
  int _hoverCount = 0;
  QPointF _pressOrigin;
  bool _settlePending = false;
};

// Paints and hit-tests its child through the press transform: a scale about the bounds' centre
// by the swell (and along an axis by the pull), then a shift by the pull.
class _RenderPressTransform final : public tk::RenderProxyBox {
 public:
  QString debugName() const override { return QStringLiteral("_RenderPressTransform"); }
  double lift() const { return _lift; }
  // The press swell alone (panes that merge pressed surfaces read it).
  double press() const { return _press; }
  QPointF pull() const { return _pull; }
  void setLift(double v);
  void setPress(double v);
  void setPull(QPointF v);
  void setSwellExtent(double v) { _swellExtent = v; }
  void setBounds(PressBounds b) { _bounds = std::move(b); }
  QRectF boundsRect() const;
  // Child coordinates to this box's.
  QTransform pressTransform() const;

  using FollowerId = int;
  FollowerId follow(std::function<void()> listener);
  void unfollow(FollowerId id);
  std::weak_ptr<void> lifetime() const { return _lifetime; }

  bool hitTest(tk::BoxHitTestResult& result, QPointF position) override;
  void paint(tk::PaintingContext& context, QPointF offset) override;

 private:
  void _moved();
  bool _still() const { return _lift == 0 && _pull.isNull(); }
  double _lift = 0, _press = 0;
  QPointF _pull;
  double _swellExtent = 16;
  PressBounds _bounds;
  std::vector<std::pair<FollowerId, std::function<void()>>> _followers;
  FollowerId _nextFollower = 1;
  std::shared_ptr<void> _lifetime = std::make_shared<int>(0);
};

class _PressTransform final : public tk::SingleChildRenderObjectWidget {
 public:
  _PressTransform(double lift, double press, QPointF pull, double swellExtent, PressBounds bounds, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), lift(lift), press(press), pull(pull), swellExtent(swellExtent),
        bounds(std::move(bounds)) {}
  double lift, press;
  QPointF pull;
  double swellExtent;
  PressBounds bounds;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// Forwards hover over its child to the nearest enclosing press.
class ElasticHover final : public tk::StatefulWidget {
 public:
  explicit ElasticHover(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ElasticHoverState final : public tk::State<ElasticHover> {
 public:
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  void _enter();
  void _leave();
  ElasticPressHandle* _held = nullptr;
  std::weak_ptr<void> _heldLifetime;
};

}  // namespace tavik
