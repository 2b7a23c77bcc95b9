/*
 * Turns widget descriptions into render objects and carries later rebuilds over to them. A render
 * object widget makes its object in createRenderObject and pushes its current fields through the
 * setters in updateRenderObject, so a new field has to be added to the update too or a rebuild
 * will not pass it on. Flexible and Positioned write into the parent data of a child's render
 * object instead and then mark its parent for layout. Container and StatefulBuilder have no render
 * object here and build other widgets.
 */
#include "toolkit/widgets/basic.h"

#include "toolkit/widgets/directionality.h"

#include <typeinfo>

namespace tk {

// Declares `ro` in the calling function. The cast is unchecked, so `r` must be of the type that
// the same widget's createRenderObject made.
#define TK_RO(Type, r) auto& ro = static_cast<Type&>(r)

namespace {
// Absolute values depend on no scope, so a change of direction does not touch them.
template <class G>
auto resolved(const G& geometry, BuildContext& c) {
  // The ambient scope is looked up for directional geometry alone: a start inset of 8 becomes left
  // 8 under ltr and right 8 under rtl.
  return geometry.resolve(geometry.isDirectional() ? Directionality::of(c) : TextDirection::ltr);
}
}  // namespace

std::unique_ptr<RenderObject> Padding::createRenderObject(BuildContext& c) const {
  return std::make_unique<RenderPadding>(resolved(padding, c));
}
void Padding::updateRenderObject(BuildContext& c, RenderObject& r) const {
  TK_RO(RenderPadding, r);
  // Resolved again on each update, because the ambient direction can change while the widget's own
  // insets stay the same.
  ro.setPadding(resolved(padding, c));
}

std::unique_ptr<RenderObject> Align::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderPositionedBox>(*this, c, resolved(alignment, c));
}
void Align::updateRenderObject(BuildContext& c, RenderObject& r) const {
  TK_RO(RenderPositionedBox, r);
  ro.setAlignment(resolved(alignment, c));
  ro.setWidthFactor(widthFactor);
  ro.setHeightFactor(heightFactor);
}

std::unique_ptr<RenderObject> ConstrainedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderConstrainedBox>(constraints);
}
void ConstrainedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderConstrainedBox, r);
  ro.setAdditionalConstraints(constraints);
}

std::unique_ptr<RenderObject> IntrinsicWidth::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderIntrinsicWidth>(*this, c);
}
void IntrinsicWidth::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderIntrinsicWidth, r);
  ro.setStepWidth(stepWidth);
  ro.setStepHeight(stepHeight);
}

std::unique_ptr<RenderObject> Offstage::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderOffstage>(*this, c);
}
void Offstage::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderOffstage, r);
  ro.setOffstage(offstage);
}

std::unique_ptr<RenderObject> FittedBox::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderFittedBox>(*this, c);
}
void FittedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderFittedBox, r);
  ro.setFit(fit);
  ro.setAlignment(alignment);
  ro.setClipBehavior(clipBehavior);
}

std::unique_ptr<RenderObject> Opacity::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderOpacity>(opacity);
}
void Opacity::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderOpacity, r);
  ro.setOpacity(opacity);
}

std::unique_ptr<RenderObject> FadeTransition::createRenderObject(BuildContext&) const {
  // The render object gets the animation itself, not a value read from it now; Opacity above
  // passes a plain number.
  return std::make_unique<RenderAnimatedOpacity>(opacity);
}
void FadeTransition::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderAnimatedOpacity, r);
  ro.setOpacity(opacity);
}

// The angle is in radians, and with y pointing down a positive one turns clockwise: a quarter turn
// (pi / 2) takes the point (1, 0) to (0, 1). No alignment is passed, so the constructor's default,
// the centre, applies.
std::shared_ptr<Transform> Transform::rotate(double radians, WidgetRef child) {
  QTransform t;
  t.rotateRadians(radians);
  return make<Transform>(t, std::move(child));
}
std::unique_ptr<RenderObject> Transform::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderTransform>(*this, c);
}
void Transform::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderTransform, r);
  ro.setTransform(transform);
  ro.setAlignment(alignment);
  ro.setOrigin(origin);
  ro.setTransformHitTests(transformHitTests);
}

// The constructor has no parameter for the clipper, so it is set on the new widget before the
// widget is returned. The empty BorderRadius just fills the parameter before clip.
WidgetRef ClipPath(std::function<QPainterPath(QSizeF)> clipper, WidgetRef child, Clip clip) {
  auto w = make<ClipShape>(RenderClip::Kind::path, std::move(child), BorderRadius{}, clip);
  w->clipper = std::move(clipper);
  return w;
}
std::unique_ptr<RenderObject> ClipShape::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderClip>(*this, c, kind, clipBehavior);
}
void ClipShape::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderClip, r);
  ro.setBorderRadius(borderRadius);
  ro.setClipBehavior(clipBehavior);
  // The helpers for the other shapes leave clipper empty, and an empty one is not handed on.
  if (clipper) ro.setClipper(clipper);
}

std::unique_ptr<RenderObject> DecoratedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderDecoratedBox>(decoration, position);
}
void DecoratedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderDecoratedBox, r);
  ro.setDecoration(decoration);
  ro.setPosition(position);
}

std::unique_ptr<RenderObject> CustomPaint::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderCustomPaint>(*this, c);
}
void CustomPaint::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderCustomPaint, r);
  ro.setPainter(painter);
  ro.setForegroundPainter(foregroundPainter);
  ro.setPreferredSize(size);
  ro.setIsComplex(isComplex);
}

std::unique_ptr<RenderObject> RepaintBoundary::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderRepaintBoundary>();
}

std::unique_ptr<RenderObject> IgnorePointer::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderIgnorePointer>(*this, c);
}
void IgnorePointer::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderIgnorePointer, r);
  ro.setIgnoring(ignoring);
  ro.setAbsorbing(absorbing);
}

std::unique_ptr<RenderObject> MouseRegion::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderMouseRegion>(*this, c);
}
void MouseRegion::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderMouseRegion, r);
  // These are plain assignments without a comparison, as two std::function values cannot be tested
  // for equality. Overwriting them on each update also means the handlers use what the latest
  // build captured.
  ro.onEnter = onEnter;
  ro.onExit = onExit;
  ro.onHover = onHover;
  ro.cursor = cursor;
  // `opaque` wins: hitTestBehavior counts only when `opaque` is false.
  ro.setBehavior(opaque ? HitTestBehavior::opaque : hitTestBehavior);
}

std::unique_ptr<RenderObject> Filtered::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderFilter>(*this, c);
}
void Filtered::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderFilter, r);
  ro.setBlurSigma(blurSigma);
  ro.setColorFilter(matrix);
}

std::unique_ptr<RenderObject> BackdropFilter::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderBackdropFilter>(*this, c);
}
void BackdropFilter::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderBackdropFilter, r);
  // Blur and matrix go over in one call, where Filtered sets them one at a time.
  ro.setFilter(blurSigma, matrix);
}

std::unique_ptr<RenderObject> ShaderMask::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderShaderMask>(*this, c);
}
void ShaderMask::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderShaderMask, r);
  ro.setShaderCallback(shaderCallback);
  ro.setBlendMode(blendMode);
}

std::unique_ptr<RenderObject> Flex::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderFlex>(*this, c, direction);
}
void Flex::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderFlex, r);
  ro.setDirection(direction);
  ro.setMainAxisAlignment(mainAxisAlignment);
  ro.setCrossAxisAlignment(crossAxisAlignment);
  ro.setMainAxisSize(mainAxisSize);
  ro.setTextDirection(textDirection);
  ro.setSpacing(spacing);
}

void Flexible::applyParentData(RenderObject& ro) const {
  // A flex's own parent data is exactly FlexParentData: the type test skips the general cast.
  ParentData* data = ro.parentData();
  // The null test must come before typeid, which throws on a dereferenced null pointer. When data
  // is null or of another type the dynamic_cast takes over, giving null for anything that is not a
  // FlexParentData or derived from it.
  auto* pd = data && typeid(*data) == typeid(FlexParentData) ? static_cast<FlexParentData*>(data)
                                                              : dynamic_cast<FlexParentData*>(data);
  // Without flex parent data the widget has no effect. Equal values return early too, so a rebuild
  // with the same flex and fit asks for no layout.
  if (!pd || (pd->flex == flex && pd->fit == fit)) return;
  pd->flex = flex;
  pd->fit = fit;
  // The parent is marked rather than the child, because it is the parent's layout that shares out
  // space by these values. A render object not yet in a parent has nothing to mark.
  if (ro.parent()) ro.parent()->markNeedsLayout();
}

std::unique_ptr<RenderObject> Stack::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderStack>(*this, c);
}
void Stack::updateRenderObject(BuildContext&, RenderObject& r) const {
  TK_RO(RenderStack, r);
  ro.setAlignment(alignment);
  ro.setFit(fit);
  ro.setClipBehavior(clipBehavior);
}

// Sets the four edges and leaves width and height empty. In a stack of 100 by 60, an inset of 10
// leaves 80 by 40 for the child.
std::shared_ptr<Positioned> Positioned::fill(WidgetRef child, double inset) {
  auto p = make<Positioned>(std::move(child));
  p->left = p->top = p->right = p->bottom = inset;
  return p;
}

void Positioned::applyParentData(RenderObject& ro) const {
  // Gives null when the parent data is missing or not a stack's, and the widget then has no
  // effect.
  auto* pd = dynamic_cast<StackParentData*>(ro.parentData());
  if (!pd) return;
  if (pd->left == left && pd->top == top && pd->right == right && pd->bottom == bottom && pd->width == width &&
      pd->height == height)
    return;
  pd->left = left, pd->top = top, pd->right = right, pd->bottom = bottom, pd->width = width, pd->height = height;
  if (ro.parent()) ro.parent()->markNeedsLayout();
}

namespace {
class StatefulBuilderState final : public State<StatefulBuilder> {
 public:
  WidgetRef build(BuildContext& c) override {
    // The builder is read through widget() on each build. The function it receives captures this
    // state by raw pointer, so a copy kept by the builder must not be called once the state is
    // gone.
    return widget().builder(c, [this](const std::function<void()>& fn) { setState(fn); });
  }
};
}  // namespace

std::unique_ptr<StateBase> StatefulBuilder::createState() const { return std::make_unique<StatefulBuilderState>(); }

// Wraps the child from the inside out, so the order of the steps is the nesting order. With width
// 100, padding 10 and margin 10 on the left and right, the child gets 80, the decorated box is 100
// wide and the whole takes 120 where there is room. Moving a step changes what is painted or
// measured: padding lies inside the decoration and the size, margin outside both.
WidgetRef Container::build(BuildContext&) const {
  WidgetRef current = child;
  // An empty container gets a box that expands, unless its constraints already fix the size. Width
  // and height are not looked at here; they bound this box from outside further down.
  if (!current && (!constraints || !constraints->isTight()))
    current = make<ConstrainedBox>(BoxConstraints::expand(), nullptr);
  if (alignment) current = make<Align>(*alignment, current);
  if (padding) current = make<Padding>(*padding, current);
  // Sits inside the decoration, so the content is cut to the decoration's outline while the
  // decoration itself is not. The outline comes from the decoration, so without one there is no
  // clip. The lambda holds its own copy because it can be called after this Container is gone.
  if (clipBehavior != Clip::none && decoration)
    current = ClipPath([d = *decoration](QSizeF s) { return d.outerPath(QRectF(QPointF(), s)); }, current, clipBehavior);
  // Wrapped around the padding, so the colour fills that area as well, while the margin added
  // later stays clear.
  if (color) current = ColoredBox(*color, current);
  if (decoration) current = make<DecoratedBox>(*decoration, current);
  if (foregroundDecoration) current = make<DecoratedBox>(*foregroundDecoration, current, DecorationPosition::foreground);
  std::optional<BoxConstraints> c = constraints;
  // Tests whether a value is present, so a width of 0 counts as set.
  if (width || height) {
    const BoxConstraints t = BoxConstraints::tightFor(width, height);
    // When both are given, the tight size is passed through `constraints` instead of replacing
    // them.
    c = c ? t.enforce(*c) : t;
  }
  if (c) current = make<ConstrainedBox>(*c, current);
  if (margin) current = make<Padding>(*margin, current);
  // Outermost, so the margin is transformed along with the box.
  if (transform) current = make<Transform>(*transform, current);
  return current;
}

}  // namespace tk
