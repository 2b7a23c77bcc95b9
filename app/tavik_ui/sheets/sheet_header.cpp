/*
 * Builds a sheet's top bar and floating header, and keeps a bottom bar in view while the sheet is
 * pulled down. The first two only compose widgets: the bar picks the piece above it by where it is
 * shown, and the header puts a fading gradient behind its child. SheetOverhangLift works at the
 * render level: it hands the notifier from SheetOverhangScope to its render object, which listens
 * to it and shifts painting and hit testing without a new layout.
 */
#include "app/tavik_ui/sheets/sheet_header.h"

#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/gesture_detector.h"

namespace tavik {

// ---- SheetToolBar

tk::WidgetRef SheetToolBar::build(tk::BuildContext& context) const {
  tk::WidgetRef top = !inBottomSheet || isSheetPage(context) ? tk::WidgetRef(tk::make<tk::SizedBox>(std::nullopt, 10.0))
                                                             : tk::WidgetRef(tk::make<SheetDragHandle>());
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{top, bar, tk::make<tk::SizedBox>(std::nullopt, 10.0)});
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::center;
  if (!inBottomSheet) return column;
  // An opaque area with no handlers: a drag that starts anywhere on the bar reaches the sheet.
  auto area = tk::make<tk::GestureDetector>(column);
  area->behavior = tk::HitTestBehavior::opaque;
  area->excludeFromSemantics = true;
  return area;
}

// ---- FloatingHeader

std::pair<std::vector<double>, std::vector<QColor>> FloatingHeader::scrim(QColor color, double fadeStart, double extension,
                                                                          double h) {
  static const tk::Cubic easeInOutCubic(0.42, 0, 0.58, 1);
  // `h` includes the extension, so the solid part ends at `fadeStart` of the header alone. With h
  // 100, extension 20 and fadeStart 0.5, c is 80 * 0.5 / 100 = 0.4: the colour holds to 0.4 and
  // fades out from there to 1. A height of zero would divide by zero, so c is 0 then.
  const double c = h > 0 ? (h - extension) * fadeStart / h : 0;
  std::vector<double> stops{0};
  std::vector<QColor> colors;
  QColor first = color;
  first.setAlphaF(0.9);
  colors.push_back(first);
  // Nine samples of the curve follow the first stop, which makes ten stops and ten colours; the
  // two lists must stay equally long.
  for (int i = 0; i <= 8; ++i) {
    const double t = i / 8.0;
    stops.push_back(c + (1 - c) * t);
    QColor k = color;
    // The ends bypass the curve, so the fade starts at exactly 0.9 and ends at exactly 0.
    k.setAlphaF(0.9 * (1 - (i == 0 ? 0.0 : i == 8 ? 1.0 : easeInOutCubic.transform(t))));
    colors.push_back(k);
  }
  return {stops, colors};
}

tk::WidgetRef FloatingHeader::build(tk::BuildContext&) const {
  const QColor c = color;
  const double start = fadeStart, ext = extension;
  auto paint = tk::make<tk::LayoutBuilder>([c, start, ext](tk::BuildContext&, const tk::BoxConstraints& box) -> tk::WidgetRef {
    // The layer reaches below the stack, so maxHeight is the header's height plus the extension,
    // the total that scrim() expects.
    const auto [stops, colors] = scrim(c, start, ext, box.maxHeight);
    tk::Gradient g;
    g.colors = colors;
    g.stops = stops;
    g.begin = tk::Alignment::topCenter();
    g.end = tk::Alignment::bottomCenter();
    tk::BoxDecoration d;
    d.gradient = g;
    return tk::make<tk::DecoratedBox>(d, tk::SizedBox::expand());
  });
  // The scrim also covers content below the header, which must still get its touches.
  auto layer = tk::make<tk::Positioned>(tk::make<tk::IgnorePointer>(true, paint));
  layer->left = 0;
  layer->top = 0;
  layer->right = 0;
  layer->bottom = -extension;
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{layer, child});
  // The negative bottom puts part of the scrim outside the stack; clipping would cut the fade off
  // at the header's edge.
  stack->clipBehavior = tk::Clip::none;
  return stack;
}

// ---- SheetOverhangLift

_RenderSheetOverhangLift::~_RenderSheetOverhangLift() {
  // The listener captures a bare `this`, and the shared notifier can outlive this object.
  if (_overhang) _overhang->removeListener(_listener);
}

// The old notifier is released before it is replaced, because the listener id belongs to it. The
// closing update takes over the new value at once instead of waiting for its next change; a null
// notifier brings the lift back to 0.
void _RenderSheetOverhangLift::setOverhang(std::shared_ptr<tk::ValueNotifier<double>> overhang) {
  if (overhang == _overhang) return;
  if (_overhang) _overhang->removeListener(_listener);
  _overhang = std::move(overhang);
  _listener = _overhang ? _overhang->addListener([this] { _update(); }) : 0;
  _update();
}

void _RenderSheetOverhangLift::_update() {
  const double v = _overhang ? _overhang->value() : 0;
  if (v == _lift) return;
  _lift = v;
  markNeedsPaint();
}

void _RenderSheetOverhangLift::performLayout() {
  tk::RenderProxyBox::performLayout();
  _update();
}

void _RenderSheetOverhangLift::paint(tk::PaintingContext& context, QPointF offset) {
  if (_child) context.paintChild(*_child, offset + QPointF(0, -_lift));
}

// Must use the same shift as paint(), or taps would miss the bar where it is drawn. With a lift of
// 30, a hit at y 10 is tested at y 40 in the child.
bool _RenderSheetOverhangLift::hitTestChildren(tk::BoxHitTestResult& result, QPointF position) {
  return _child && result.addWithPaintOffset(QPointF(0, -_lift), position,
                                             [this](tk::BoxHitTestResult& r, QPointF p) { return _child->hitTest(r, p); });
}

void _RenderSheetOverhangLift::applyPaintTransform(const tk::RenderObject&, QTransform& transform) const {
  transform = transform * QTransform::fromTranslate(0, -_lift);
}

std::unique_ptr<tk::RenderObject> SheetOverhangLift::createRenderObject(tk::BuildContext& context) const {
  auto r = std::make_unique<_RenderSheetOverhangLift>();
  updateRenderObject(context, *r);
  return r;
}

// The scope lookup is a dependency, so a sheet that supplies another notifier gets it passed on
// here.
void SheetOverhangLift::updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const {
  static_cast<_RenderSheetOverhangLift&>(r).setOverhang(SheetOverhangScope::of(context));
}

}  // namespace tavik
