/*
 * Declares the render object that draws and hit-tests a pressable surface, and the widget that
 * configures it. The widget's fields mirror the setters, and an update copies them across, so a
 * new property needs a field, a setter and a line in updateRenderObject. State falls into two
 * groups: configuration written by setters, and results such as the surface rectangle and the
 * tint, hover and claim flags, which layout and input produce and painting or event handling
 * reads.
 */
#pragma once
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/press/press_sparkle.h"
#include "toolkit/animation/animation.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/rendering/mouse_tracker_annotation.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tavik {

// `over` composited onto `under` (source-over on straight colours).
QColor alphaBlend(const QColor& over, const QColor& under);

// The render object under every press surface: a padded, shaped surface centred in a possibly
// larger tap target, filled and stroked with animated colours, showing hover, press tint or ink
// and sparkles. Pointer-downs go to its callback unless a pressable descendant takes them.
class RenderCardSurface final : public tk::RenderShiftedBox, public tk::MouseTrackerAnnotation {
 public:
  RenderCardSurface();
  ~RenderCardSurface() override;

  void setShape(tk::ShapeBorderRef v);
  void setFill(const QColor& v);
  void setPreviousFill(const QColor& v);
  void setSide(const tk::BorderSide& v);
  void setPreviousSide(const tk::BorderSide& v);
  void setTransition(tk::AnimationRef<double> v);
  void setPressed(tk::AnimationRef<double> v);
  void setHover(const QColor& v);
  void setSparkles(PressSparkles* v);
  void setInkColor(const QColor& v);
  void setLook(PressLook v);
  void setBrightness(tk::Brightness v);
  void setPadding(const tk::EdgeInsets& v);
  void setMinimum(const tk::BoxConstraints& v);
  void setTapTarget(QSizeF v);
  void setInteractive(bool v);
  void setSelected(bool v);
  void setChildFills(bool v);
  void setClipsChild(bool v);
  void setTextDirection(tk::TextDirection v);

  // The first is offered as the semantic tap action; the pointer callbacks receive raw events and
  // leave it to their owner to recognise a tap. Any of them may be empty.
  std::function<void()> onActivate;
  std::function<void(const tk::PointerEvent&)> onPointerDown, onPointerEnd;
  std::function<void(bool)> onHover;

  bool interactive() const { return _interactive; }
  bool hovered() const { return _hovered; }
  // True while a tint press is above zero, which is also when painting goes through a layer.
  bool tinting() const { return _tinting; }
  // The visible surface within the box (zero before the first layout).
  QRectF surfaceRect() const { return _surface; }

  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  bool hitTest(tk::BoxHitTestResult& result, QPointF position) override;
  void handleEvent(const tk::PointerEvent& event, const tk::HitTestEntry& entry) override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& config) const override;
  bool alwaysNeedsCompositing() const override { return _tinting; }
  // Hover, ink and sparkles repaint the surface alone, not the page around it.
  bool isRepaintBoundary() const override { return true; }
  QString debugName() const override { return QStringLiteral("RenderCardSurface"); }

  // The cursor follows the interactive flag and not the callbacks.
  tk::MouseCursor mouseCursor() const override { return _interactive ? tk::MouseCursor::click : tk::MouseCursor::basic; }
  void onMouseEnter(const tk::PointerEvent&) override { setHovered(true); }
  void onMouseExit(const tk::PointerEvent&) override { setHovered(false); }
  // Turns false on detach, so the mouse tracker can tell that this annotation has left the tree.
  bool validForMouseTracker() const override { return _attached; }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override;
  double computeIntrinsic(Intrinsic kind, double extent) override;
  std::optional<double> computeDistanceToActualBaseline() override;

 private:
  // Result of one layout pass. `surface` and `childOffset` are both relative to the top left of
  // `box`, and the child's offset already includes the surface's origin.
  struct Layout {
    QSizeF box, child;
    QRectF surface;
    QPointF childOffset;
  };
  // With `dry` set nothing is stored and the child is only measured; otherwise the child is really
  // laid out, and performLayout stores the result.
  Layout computeLayout(const tk::BoxConstraints& c, bool dry);
  tk::BoxConstraints innerConstraints(const tk::BoxConstraints& c) const;
  void setHovered(bool v);
  void handlePress();
  void paintSurface(tk::PaintingContext& context, QPointF offset);
  void listen();
  void unlisten();
  // No animation counts as not pressed.
  double pressValue() const { return _pressed ? _pressed->value() : 0.0; }

  tk::ShapeBorderRef _shape;
  // The previous and current fill are the two ends of the transition: 0 shows the previous one, 1
  // the current one.
  QColor _fill, _previousFill, _hover, _inkColor;
  tk::BorderSide _side = tk::RoundedSuperellipseBorder::none(), _previousSide = tk::RoundedSuperellipseBorder::none();
  tk::AnimationRef<double> _transition, _pressed;
  // Not owned: the object must outlive its use here, or be replaced through setSparkles first.
  // Several bursts can run in it at once.
  PressSparkles* _sparkles = nullptr;
  PressLook _look = PressLook::ink;
  tk::Brightness _brightness = tk::Brightness::light;
  tk::EdgeInsets _padding;
  // Applies to the surface including its padding, not to the child alone.
  tk::BoxConstraints _minimum;
  // Enlarges the box that takes hits, never the painted surface.
  QSizeF _tapTarget;
  bool _interactive = false, _selected = false, _childFills = true, _clipsChild = false;
  tk::TextDirection _textDirection = tk::TextDirection::ltr;

  QRectF _surface;
  // `_childClaimsPress` is rewritten by each hit test inside the box; `_tinting` is changed only
  // in handlePress, together with the compositing update it calls for.
  bool _childClaimsPress = false, _attached = false, _tinting = false, _hovered = false;
  // Layers from the last paint, handed back to the next push call and cleared when that effect is
  // not used.
  tk::ContainerLayerRef _clipLayer, _tintLayer;
  // Resetting a handle ends its subscription, which is how detach and the setters stop the ticks.
  tk::ListenerHandle _transitionId, _pressedId, _sparklesId;
};

// The configuration of a RenderCardSurface; the text direction comes from the ambient one.
class CardSurface final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit CardSurface(tk::WidgetRef child = nullptr, tk::KeyRef key = nullptr)
      : tk::SingleChildRenderObjectWidget(std::move(child), std::move(key)) {}
  tk::ShapeBorderRef shape;
  QColor fill, previousFill;
  tk::BorderSide side = tk::RoundedSuperellipseBorder::none(), previousSide = tk::RoundedSuperellipseBorder::none();
  // With no transition the current colours show at once; with no press animation neither tint nor
  // ink appears.
  tk::AnimationRef<double> transition, pressed;
  QColor hover = Qt::transparent;
  // A borrowed pointer, passed on as it is to the render object.
  PressSparkles* sparkles = nullptr;
  QColor inkColor = Qt::transparent;
  PressLook look = PressLook::ink;
  tk::Brightness brightness = tk::Brightness::light;
  tk::EdgeInsets padding;
  tk::BoxConstraints minimum;
  QSizeF tapTarget;
  // With `childFills` the child also gets the minimum size less padding as its own minimum;
  // without it the child may be smaller and is centred.
  bool interactive = false, selected = false, childFills = true, clipsChild = false;
  std::function<void()> onActivate;
  std::function<void(const tk::PointerEvent&)> onPointerDown, onPointerEnd;
  std::function<void(bool)> onHover;

  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& renderObject) const override;
};

}  // namespace tavik
