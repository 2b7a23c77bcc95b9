#pragma once
#include "toolkit/animation/animation.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/render_object_widget.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavik {

using ObservableDouble = std::shared_ptr<tk::ValueNotifier<double>>;
using ObservableBool = std::shared_ptr<tk::ValueNotifier<bool>>;

// Runs `fn` while every card and container transition reports no paint transform for its
// page, so positions measured inside come out as if nothing moved. Nests; restored when `fn`
// throws.
template <class F>
auto measureAtRest(F&& fn) -> decltype(fn());
bool isMeasuringAtRest();

// Draws a card route's page in motion. At rest the page is drawn plainly over `fill`; entering
// or leaving it is a card offset toward the end side, clipped to `radius`, with a soft shadow
// on its leading edge in light schemes; covered by a next card it slides 30 % of the covered
// fraction toward the start side (or recedes toward its centre) and is dimmed. Hits and paint
// transforms follow the drawn card.
class _CardTransition final : public tk::SingleChildRenderObjectWidget {
 public:
  _CardTransition(tk::AnimationRef<double> animation, tk::AnimationRef<double> secondaryAnimation,
                  ObservableDouble overdrag, ObservableDouble coveringOverdrag, tk::BorderRadius radius, QColor fill,
                  ObservableBool recedes, ObservableBool coveredByOpaque, bool glass, tk::WidgetRef child);
  tk::AnimationRef<double> animation;           // 0 gone, 1 shown
  tk::AnimationRef<double> secondaryAnimation;  // how far the next route covers this one
  ObservableDouble overdrag;                    // own pull past rest toward the start, in widths
  ObservableDouble coveringOverdrag;            // the next route's
  tk::BorderRadius radius;
  QColor fill;  // under the page at rest; transparent for none
  ObservableBool recedes;
  ObservableBool coveredByOpaque;
  bool glass;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

class _RenderCardTransition final : public tk::RenderProxyBox {
 public:
  ~_RenderCardTransition() override;
  QString debugName() const override { return QStringLiteral("_RenderCardTransition"); }

  void setAnimation(tk::AnimationRef<double> a);
  void setSecondaryAnimation(tk::AnimationRef<double> a);
  void setOverdrag(ObservableDouble o);
  void setCoveringOverdrag(ObservableDouble o);
  void setRadius(const tk::BorderRadius& r);
  void setFill(QColor c);
  void setRecedes(ObservableBool b);
  void setCoveredByOpaque(ObservableBool b);
  void setGlass(bool g);
  void setSurfaceColor(QColor c);
  void setBackdrop(QColor c);
  void setLight(bool l);
  void setTextDirection(tk::TextDirection d);
  void setDevicePixelRatio(double dpr);

  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  bool hitTestChildren(tk::BoxHitTestResult& result, QPointF position) override;
  void applyPaintTransform(const tk::RenderObject& child, QTransform& transform) const override;

  // Not at rest: the animation is not completed or the secondary animation not dismissed.
  bool moving() const;
  double covered() const;
  // The horizontal offset of the card, whole device pixels.
  double dx() const;
  QRectF cardRect() const;
  QTransform childTransform(const QRectF& card) const;

  // The strip of a covered page still seen beside an opaque covering card at rest, and the
  // bands under that card's rounded end corners.
  struct Regions {
    QRectF clip;
    std::vector<QRectF> corners;
  };
  std::optional<Regions> uncoveredRegions(const QRectF& card, double covered) const;
  bool insideCardInterior(const QRectF& clip, const QRectF& card) const;
  // The retained layers in use (for tests): rectangle clip, shape clip, transform.
  int retainedLayers() const { return bool(_clipRectLayer) + bool(_clipShapeLayer) + bool(_transformLayer); }

 private:
  void listen();
  void unlisten();
  void paintTransition(tk::PaintingContext& context, QPointF offset, const QRectF& card, double covered,
                       const std::optional<QRectF>& clip, bool inside);
  void paintBesideCard(tk::Canvas& canvas, const QRectF& bounds, const QRectF& card) const;
  void paintShadow(tk::Canvas& canvas, const QRectF& card) const;
  void paintCard(tk::PaintingContext& context, QPointF offset, const QRectF& card);
  bool rtl() const { return _textDirection == tk::TextDirection::rtl; }
  bool recedesNow() const { return _recedes && _recedes->value(); }

  tk::AnimationRef<double> _animation, _secondary;
  ObservableDouble _overdrag, _coveringOverdrag;
  tk::BorderRadius _radius;
  QColor _fill = Qt::transparent;
  ObservableBool _recedes, _coveredByOpaque;
  bool _glass = false;
  QColor _surfaceColor = Qt::white, _backdrop = Qt::white;
  bool _light = true;
  tk::TextDirection _textDirection = tk::TextDirection::ltr;
  double _dpr = 1;
  tk::ContainerLayerRef _clipRectLayer, _clipShapeLayer, _transformLayer;

  struct Watch {
    tk::Listenable* on = nullptr;
    tk::ListenerId id = 0;
  };
  bool _attached = false;
  tk::ListenerId _aValue = 0, _aStatus = 0, _sValue = 0, _sStatus = 0;
  std::vector<Watch> _watches;
};

// ---- measureAtRest

namespace detail {
bool& measuringAtRest();
}
inline bool isMeasuringAtRest() { return detail::measuringAtRest(); }

template <class F>
auto measureAtRest(F&& fn) -> decltype(fn()) {
  struct Restore {
    bool previous;
    ~Restore() { detail::measuringAtRest() = previous; }
  } restore{std::exchange(detail::measuringAtRest(), true)};
  return fn();
}

}  // namespace tavik
