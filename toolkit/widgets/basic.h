/*
 * Declares the basic widgets for layout, painting, clipping and pointer input. A widget here is a
 * description: its constructor takes the common settings, public fields hold the rest, and the
 * render object made from it does the work. Flexible and Positioned differ in that they make no
 * render object and leave values on their child's for the enclosing Flex or Stack to read. The
 * components at the end build other widgets instead. Some names that look like classes, such as
 * ClipRect and ColoredBox, are functions that return a configured ClipShape or DecoratedBox.
 */
#pragma once
#include "toolkit/rendering/flex.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tk {

// Single-child render object widgets. Each compares its fields in the render object's
// setters, so an unchanged rebuild does no layout or paint.

// Directional insets resolve against the ambient Directionality.
class Padding final : public SingleChildRenderObjectWidget {
 public:
  Padding(EdgeInsetsGeometry padding, WidgetRef child = nullptr, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), padding(padding) {}
  // Kept unresolved; the absolute insets are worked out when the render object is created or
  // updated, so the same widget works under either direction.
  EdgeInsetsGeometry padding;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// A directional alignment resolves against the ambient Directionality.
class Align : public SingleChildRenderObjectWidget {
 public:
  Align(AlignmentGeometry alignment, WidgetRef child = nullptr, std::optional<double> widthFactor = std::nullopt,
        std::optional<double> heightFactor = std::nullopt, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)),
        alignment(alignment), widthFactor(widthFactor), heightFactor(heightFactor) {}
  AlignmentGeometry alignment;
  std::optional<double> widthFactor, heightFactor;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// An Align with a fixed alignment. It adds no fields and inherits both render object methods, so a
// change to Align reaches it as well.
class Center final : public Align {
 public:
  explicit Center(WidgetRef child = nullptr, KeyRef key = nullptr)
      : Align(Alignment::center(), std::move(child), std::nullopt, std::nullopt, std::move(key)) {}
};

// Hands its constraints to the render object as additional ones, beside those the parent passes
// down at layout. Not final, since SizedBox derives from it.
class ConstrainedBox : public SingleChildRenderObjectWidget {
 public:
  ConstrainedBox(BoxConstraints constraints, WidgetRef child = nullptr, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), constraints(constraints) {}
  BoxConstraints constraints;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// A fixed size written as constraints, with rendering left to ConstrainedBox. Width and height are
// both required arguments, but either may be nullopt. shrink asks for 0 by 0 and expand for
// infinity on both axes, so expand relies on the parent to bound the result.
class SizedBox final : public ConstrainedBox {
 public:
  SizedBox(std::optional<double> width, std::optional<double> height, WidgetRef child = nullptr, KeyRef key = nullptr)
      : ConstrainedBox(BoxConstraints::tightFor(width, height), std::move(child), std::move(key)) {}
  static std::shared_ptr<SizedBox> shrink() { return make<SizedBox>(0.0, 0.0); }
  static std::shared_ptr<SizedBox> expand(WidgetRef child = nullptr) {
    return make<SizedBox>(kInfinity, kInfinity, std::move(child));
  }
};

class IntrinsicWidth final : public SingleChildRenderObjectWidget {
 public:
  explicit IntrinsicWidth(WidgetRef child = nullptr, std::optional<double> stepWidth = std::nullopt)
      : SingleChildRenderObjectWidget(std::move(child)), stepWidth(stepWidth) {}
  // stepHeight has no constructor parameter and is set through the field.
  std::optional<double> stepWidth, stepHeight;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// The child remains this widget's child whichever way the flag is set, so toggling it keeps the
// child's state, which leaving the child out of the tree would drop.
class Offstage final : public SingleChildRenderObjectWidget {
 public:
  Offstage(bool offstage, WidgetRef child = nullptr) : SingleChildRenderObjectWidget(std::move(child)), offstage(offstage) {}
  bool offstage;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

class FittedBox final : public SingleChildRenderObjectWidget {
 public:
  FittedBox(BoxFit fit, WidgetRef child = nullptr, Alignment alignment = Alignment::center())
      : SingleChildRenderObjectWidget(std::move(child)), fit(fit), alignment(alignment) {}
  BoxFit fit;
  // An absolute Alignment, passed on without a look at the ambient direction, unlike the one in
  // Align.
  Alignment alignment;
  // With no clip by default, a child scaled larger than the box can paint past its edges: a 200 by
  // 100 child covering a 100 by 100 box stays 200 wide and, when centred, sticks out by 50 on each
  // side.
  Clip clipBehavior = Clip::none;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Takes a plain number, so a new opacity arrives through a rebuild. For a running animation
// FadeTransition takes the animation itself.
class Opacity final : public SingleChildRenderObjectWidget {
 public:
  Opacity(double opacity, WidgetRef child = nullptr, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), opacity(opacity) {}
  double opacity;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Shares ownership of the animation through its reference and passes that on, so the opacity can
// change without a new widget for each value.
class FadeTransition final : public SingleChildRenderObjectWidget {
 public:
  FadeTransition(AnimationRef<double> opacity, WidgetRef child = nullptr, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), opacity(std::move(opacity)) {}
  AnimationRef<double> opacity;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

class Transform final : public SingleChildRenderObjectWidget {
 public:
  Transform(QTransform transform, WidgetRef child = nullptr, std::optional<Alignment> alignment = Alignment::center(),
            KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), transform(transform), alignment(alignment) {}
  // Keeps the default centre alignment and scales both axes by the same factor; for different
  // factors pass a QTransform to the constructor.
  static std::shared_ptr<Transform> scale(double s, WidgetRef child) { return make<Transform>(QTransform::fromScale(s, s), std::move(child)); }
  static std::shared_ptr<Transform> translate(QPointF o, WidgetRef child) {
    // nullopt turns the alignment off. A pure shift comes out the same about any pivot, so none is
    // needed here, whereas scale and rotate depend on it.
    return make<Transform>(QTransform::fromTranslate(o.x(), o.y()), std::move(child), std::nullopt);
  }
  static std::shared_ptr<Transform> rotate(double radians, WidgetRef child);
  QTransform transform;
  std::optional<Alignment> alignment;
  // Has no constructor parameter and is empty unless set through the field, as none of the helpers
  // above fill it.
  std::optional<QPointF> origin;
  bool transformHitTests = true;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// ClipRect, ClipRRect, ClipRSuperellipse, ClipOval and ClipPath in one widget.
class ClipShape final : public SingleChildRenderObjectWidget {
 public:
  // Takes no clipper, so a path clip needs the field below set afterwards, as ClipPath does. The
  // radius matters to the rounded shapes; the other helpers pass an empty one.
  ClipShape(RenderClip::Kind kind, WidgetRef child, BorderRadius radius = {}, Clip clip = Clip::antiAlias, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), kind(kind), borderRadius(radius), clipBehavior(clip) {}
  RenderClip::Kind kind;
  BorderRadius borderRadius;
  Clip clipBehavior;
  // Receives the size of the box and returns the outline to clip to. Container, for one, builds
  // its path from a rectangle at (0, 0) with that size.
  std::function<QPainterPath(QSizeF)> clipper;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// A function, not a type, so it is called directly and cannot be given to make<>. The default is
// hardEdge, where the helpers below use antiAlias: a straight edge does not show the stair steps
// that a curved one does.
inline WidgetRef ClipRect(WidgetRef child, Clip clip = Clip::hardEdge) {
  return make<ClipShape>(RenderClip::Kind::rect, std::move(child), BorderRadius{}, clip);
}
inline WidgetRef ClipRRect(BorderRadius radius, WidgetRef child, Clip clip = Clip::antiAlias) {
  return make<ClipShape>(RenderClip::Kind::rrect, std::move(child), radius, clip);
}
inline WidgetRef ClipRSuperellipse(BorderRadius radius, WidgetRef child, Clip clip = Clip::antiAlias) {
  return make<ClipShape>(RenderClip::Kind::superellipse, std::move(child), radius, clip);
}
inline WidgetRef ClipOval(WidgetRef child, Clip clip = Clip::antiAlias) {
  return make<ClipShape>(RenderClip::Kind::oval, std::move(child), BorderRadius{}, clip);
}
// Takes the clipper first and the child second, in the same way as the radius of the rounded
// helpers.
WidgetRef ClipPath(std::function<QPainterPath(QSizeF)> clipper, WidgetRef child, Clip clip = Clip::antiAlias);

class DecoratedBox final : public SingleChildRenderObjectWidget {
 public:
  DecoratedBox(BoxDecoration decoration, WidgetRef child = nullptr,
               DecorationPosition position = DecorationPosition::background, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), decoration(std::move(decoration)), position(position) {}
  BoxDecoration decoration;
  // Decides whether the decoration is painted behind the child or over it. Container uses both,
  // nesting one DecoratedBox in another.
  DecorationPosition position;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// A DecoratedBox with nothing but a colour set. The widget in the tree is therefore a
// DecoratedBox, which matters to code that looks for widgets by type.
inline WidgetRef ColoredBox(QColor color, WidgetRef child = nullptr) {
  BoxDecoration d;
  d.color = color;
  return make<DecoratedBox>(d, std::move(child));
}

class CustomPaint final : public SingleChildRenderObjectWidget {
 public:
  CustomPaint(CustomPainterRef painter, WidgetRef child = nullptr, QSizeF size = {}, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), painter(std::move(painter)), size(size) {}
  // foregroundPainter is set through the field; the constructor fills just `painter`, and either
  // may stay empty.
  CustomPainterRef painter, foregroundPainter;
  QSizeF size;
  bool isComplex = false;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Has no settings, so there is nothing to carry over on a rebuild and updateRenderObject is not
// overridden.
class RepaintBoundary final : public SingleChildRenderObjectWidget {
 public:
  explicit RepaintBoundary(WidgetRef child = nullptr, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

class IgnorePointer final : public SingleChildRenderObjectWidget {
 public:
  IgnorePointer(bool ignoring, WidgetRef child = nullptr, bool absorbing = false)
      : SingleChildRenderObjectWidget(std::move(child)), ignoring(ignoring), absorbing(absorbing) {}
  // Two independent flags sent to the same render object. absorbing defaults to false and comes
  // after the child in the constructor, so it is easy to miss at a call site.
  bool ignoring, absorbing;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

class MouseRegion final : public SingleChildRenderObjectWidget {
 public:
  explicit MouseRegion(WidgetRef child = nullptr, MouseCursor cursor = MouseCursor::defer, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), cursor(cursor) {}
  // Empty by default and not constructor parameters; a region that just sets a cursor needs none
  // of them.
  std::function<void(const PointerEvent&)> onEnter, onExit, onHover;
  MouseCursor cursor;
  bool opaque = true;
  // Has no influence while `opaque` is true, which is the default; clear `opaque` first to make
  // this value count.
  HitTestBehavior hitTestBehavior = HitTestBehavior::opaque;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// ImageFiltered and ColorFiltered.
class Filtered final : public SingleChildRenderObjectWidget {
 public:
  // The child has no default here, unlike in most widgets above, and both effects are given
  // together: pass nullopt as the matrix for a blur alone.
  Filtered(double blurSigma, std::optional<ColorMatrix> matrix, WidgetRef child)
      : SingleChildRenderObjectWidget(std::move(child)), blurSigma(blurSigma), matrix(matrix) {}
  double blurSigma;
  std::optional<ColorMatrix> matrix;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Filters what has already been painted behind it, whereas Filtered works on its own child. The
// constructor also orders its arguments differently, with the child before the matrix.
class BackdropFilter final : public SingleChildRenderObjectWidget {
 public:
  BackdropFilter(double blurSigma, WidgetRef child = nullptr, std::optional<ColorMatrix> matrix = std::nullopt)
      : SingleChildRenderObjectWidget(std::move(child)), blurSigma(blurSigma), matrix(matrix) {}
  double blurSigma;
  std::optional<ColorMatrix> matrix;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

class ShaderMask final : public SingleChildRenderObjectWidget {
 public:
  ShaderMask(std::function<ShaderRef(const QRectF&)> shaderCallback, WidgetRef child, BlendMode mode = BlendMode::modulate)
      : SingleChildRenderObjectWidget(std::move(child)), shaderCallback(std::move(shaderCallback)), blendMode(mode) {}
  // Called with a rectangle and returns the shader to use for it, so a gradient can be laid out to
  // fit the area instead of being fixed in advance.
  std::function<ShaderRef(const QRectF&)> shaderCallback;
  BlendMode blendMode;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// ---- many children

class Flex : public MultiChildRenderObjectWidget {
 public:
  // Sets the direction and children; alignment, size and spacing are changed through the fields
  // below.
  Flex(Axis direction, std::vector<WidgetRef> children, KeyRef key = nullptr)
      : MultiChildRenderObjectWidget(std::move(children), std::move(key)), direction(direction) {}
  Axis direction;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  // Passed on as it stands. The ambient Directionality is not consulted, so a row that should run
  // right to left has to set this.
  TextDirection textDirection = TextDirection::ltr;
  double spacing = 0;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// The main axis is horizontal, so mainAxisAlignment places children from side to side and the
// default crossAxisAlignment centres them vertically.
class Row final : public Flex {
 public:
  explicit Row(std::vector<WidgetRef> children, KeyRef key = nullptr) : Flex(Axis::horizontal, std::move(children), std::move(key)) {}
};
// The axes swap roles compared with Row: mainAxisAlignment works from top to bottom and the
// default crossAxisAlignment centres children from side to side.
class Column final : public Flex {
 public:
  explicit Column(std::vector<WidgetRef> children, KeyRef key = nullptr) : Flex(Axis::vertical, std::move(children), std::move(key)) {}
};

// Carries flex and fit to the child's parent data and adds no render object between the child and
// the flex. Under a parent that does not use FlexParentData the values are ignored.
class Flexible : public ParentDataWidget {
 public:
  Flexible(WidgetRef child, int flex = 1, FlexFit fit = FlexFit::loose, KeyRef key = nullptr)
      : ParentDataWidget(std::move(child), std::move(key)), flex(flex), fit(fit) {}
  int flex;
  FlexFit fit;
  void applyParentData(RenderObject& ro) const override;
};

// A Flexible whose fit is tight, so the child must fill its share, where the loose default lets it
// be smaller.
class Expanded final : public Flexible {
 public:
  explicit Expanded(WidgetRef child, int flex = 1, KeyRef key = nullptr) : Flexible(std::move(child), flex, FlexFit::tight, std::move(key)) {}
};

class Stack final : public MultiChildRenderObjectWidget {
 public:
  explicit Stack(std::vector<WidgetRef> children, Alignment alignment = Alignment::topLeft(), KeyRef key = nullptr)
      : MultiChildRenderObjectWidget(std::move(children), std::move(key)), alignment(alignment) {}
  // An absolute Alignment, so the default stays at the top left in right-to-left layouts too.
  Alignment alignment;
  StackFit fit = StackFit::loose;
  // Clips by default, so a child reaching past the stack is cut off; set Clip::none to let it
  // show.
  Clip clipBehavior = Clip::hardEdge;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Works for a child of a Stack: the values are written to the child's StackParentData and compared
// first, so an unchanged rebuild triggers no layout.
class Positioned final : public ParentDataWidget {
 public:
  explicit Positioned(WidgetRef child, KeyRef key = nullptr) : ParentDataWidget(std::move(child), std::move(key)) {}
  static std::shared_ptr<Positioned> fill(WidgetRef child, double inset = 0);
  // Empty and 0 mean different things: left = 0 pins the child to the left edge, while an empty
  // left gives no position on that side.
  std::optional<double> left, top, right, bottom, width, height;
  void applyParentData(RenderObject& ro) const override;
};

// ---- components

class KeyedSubtree final : public StatelessWidget {
 public:
  // The key has no default, since carrying one is the point of the widget: it gives the child an
  // identity among its siblings without changing the child.
  KeyedSubtree(WidgetRef child, KeyRef key) : StatelessWidget(std::move(key)), child(std::move(child)) {}
  WidgetRef child;
  WidgetRef build(BuildContext&) const override { return child; }
};

// Gives the builder this widget's own context, so a lookup such as Directionality::of finds scopes
// placed just above it in the same build method. The builder must not be empty, as calling an
// empty std::function throws.
class Builder final : public StatelessWidget {
 public:
  explicit Builder(std::function<WidgetRef(BuildContext&)> builder, KeyRef key = nullptr)
      : StatelessWidget(std::move(key)), builder(std::move(builder)) {}
  std::function<WidgetRef(BuildContext&)> builder;
  WidgetRef build(BuildContext& c) const override { return builder(c); }
};

// A stateful widget whose state is a setState-able builder.
class StatefulBuilder final : public StatefulWidget {
 public:
  using SetState = std::function<void(const std::function<void()>&)>;
  // The builder gets a SetState function beside the context. Values that must last between builds
  // have to live outside the builder, because its locals are made anew on each call.
  explicit StatefulBuilder(std::function<WidgetRef(BuildContext&, const SetState&)> builder, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), builder(std::move(builder)) {}
  std::function<WidgetRef(BuildContext&, const SetState&)> builder;
  std::unique_ptr<StateBase> createState() const override;
};

// A box, padding, margin, decoration, alignment and size in one.
class Container final : public StatelessWidget {
 public:
  explicit Container(WidgetRef child = nullptr, KeyRef key = nullptr) : StatelessWidget(std::move(key)), child(std::move(child)) {}
  WidgetRef child;
  // Alignment, padding and margin have absolute types here, so a direction-dependent inset needs a
  // Padding widget around or inside the container.
  std::optional<Alignment> alignment;
  std::optional<EdgeInsets> padding, margin;
  std::optional<QColor> color;
  // With both `color` and `decoration` set, the colour is nested inside the decoration and so is
  // painted over its background. foregroundDecoration is painted over the child.
  std::optional<BoxDecoration> decoration, foregroundDecoration;
  // These measure the box with its padding but without its margin. Setting one is enough; the
  // other axis is left open.
  std::optional<double> width, height;
  std::optional<BoxConstraints> constraints;
  std::optional<QTransform> transform;
  // Takes effect together with `decoration`, whose outline is the clip shape; without a decoration
  // this setting does nothing.
  Clip clipBehavior = Clip::none;
  WidgetRef build(BuildContext& context) const override;
};

}  // namespace tk
