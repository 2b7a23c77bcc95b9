/*
 * Paints a small phone screen from a snapshot of its settings and lays tap areas over its
 * navigation bar. The painter works out geometry and colours from the size it is given, then
 * paints the background, the pages and the bar, in that order. The widget computes the same
 * geometry again at layout time, which keeps the tap areas on the painted destinations. A glass
 * bar paints the pages a second time, blurred, within its capsule. Two further widgets crop and
 * scale a screen into a thumbnail and split two screens along a diagonal.
 */
#include "app/features/theme/ui/mini_screen.h"

#include "app/features/theme/preview_moves.h"
#include "app/tavik_ui/glass/glass_style.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/builders.h"

#include <QPainterPath>

#include <algorithm>

namespace ov {

namespace {

QColor miniAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
  return c;
}

bool miniIsDark(const tavik::ColorScheme& scheme) { return scheme.brightness == tk::Brightness::dark; }

// The attached and plain floating bars are filled with this level, and their indicator is raised
// from the same one, so the two keep their contrast together.
tavik::SurfaceLevel miniBarLevel(const tavik::ColorScheme& scheme) {
  return miniIsDark(scheme) ? tavik::SurfaceLevel::block : tavik::SurfaceLevel::card;
}

tk::RRect miniCapsule(const QRectF& r) { return tk::RRect(r, tk::BorderRadius::circular(r.height() / 2)); }

// The pages as the change has them: the one being left first, each clipped to its rectangle;
// a page at partial opacity goes through a layer, one at none is skipped.
void paintMiniPages(tk::Canvas& canvas, const MiniScreenLook& look, const _MiniGeometry& g, const _SketchInks& inks) {
  // The movement is worked out from the full miniature width, not the narrower page width.
  const MiniFrame frame = miniFrame(look.page, look.previousPage, look.progress, look.tabAnimation, g.size.width());
  for (const std::optional<MiniPageFrame>& page : {frame.previous, std::optional<MiniPageFrame>(frame.current)}) {
    if (!page || page->opacity <= 0) continue;
    const QRectF rect = g.page(page->shift);
    // A page that has slid entirely out of view is not drawn.
    if (!rect.intersects(QRectF(QPointF(), g.size))) continue;
    canvas.save();
    canvas.clipRect(rect);
    // Fading the page as one layer keeps its overlapping shapes from showing through each other,
    // as they would if faded one by one. Only the alpha of this paint's colour matters.
    if (page->opacity < 1) canvas.saveLayer(rect, tk::Paint::ofColor(QColor::fromRgbF(0, 0, 0, static_cast<float>(page->opacity))));
    // The page index is cast directly, so the numbering of the pages must match the order of the
    // enum.
    _PageSketch(canvas, rect, g.u, inks).paint(static_cast<_MiniPage>(page->page));
    // Ends the layer; the next restore ends the clip. Both conditions on opacity must stay the
    // same or the saves and restores no longer pair up.
    if (page->opacity < 1) canvas.restore();
    canvas.restore();
  }
}

// The glass capsule: its shadow outside it only, inside the pages again blurred under the pill
// glass's tint, and a white rim fading from the top left to the bottom right.
void paintMiniGlassBar(tk::Canvas& canvas, const MiniScreenLook& look, const _MiniGeometry& g, const _SketchInks& inks) {
  const tavik::ColorScheme& scheme = look.colorScheme;
  const tk::RRect capsule = miniCapsule(g.bar);
  const tavik::LiquidGlassStyle pill = tavik::LiquidGlassStyle::pill(scheme);

  canvas.save();
  QPainterPath outside;
  outside.addRect(QRectF(QPointF(), g.size));
  outside.addPath(tk::Shape::ofRRect(capsule).toPath());
  // A point inside the capsule lies in both shapes, counts twice and drops out, which leaves the
  // area around it. Without this the shadow would darken the glass from beneath.
  outside.setFillRule(Qt::OddEvenFill);
  canvas.clipPath(outside);
  tk::Paint shadow = tk::Paint::ofColor(miniAlpha(scheme.shadow, 0.12));
  shadow.maskBlurSigma = tk::blurRadiusToSigma(g.u);
  canvas.drawRRect(capsule.shifted(QPointF(0, 0.3 * g.u)), shadow);
  canvas.restore();

  canvas.save();
  canvas.clipRRect(capsule);
  const double sigma = 0.4 * g.u;
  tk::Paint frost;
  frost.imageBlurSigma = sigma;
  // Widened by three sigmas, beyond which a Gaussian blur picks up next to nothing. With u = 4.8
  // sigma is 1.92 and the margin 5.76.
  const QRectF reach = g.bar.adjusted(-3 * sigma, -3 * sigma, 3 * sigma, 3 * sigma);
  canvas.saveLayer(reach, frost);
  // The layer starts out transparent and the pages leave gaps between their cards, so the page
  // colour has to go in first.
  canvas.drawColor(tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevel::page, scheme));
  paintMiniPages(canvas, look, g, inks);
  // Ending the layer applies the blur; the tint is drawn after it and so lies evenly on top.
  canvas.restore();
  canvas.drawColor(pill.tint);
  canvas.restore();

  const double w = pill.edgeLight;
  const double rim = 0.15 * g.u;
  tk::Paint edge;
  edge.style = tk::PaintingStyle::stroke;
  edge.strokeWidth = rim;
  edge.color = Qt::white;
  auto white = [](double a) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(std::clamp(a, 0.0, 1.0))); };
  // The light is strongest at the top left, drops to 0.15 of that halfway and returns to half at
  // the bottom right.
  edge.shader = tk::Shader::linear(g.bar.topLeft(), g.bar.bottomRight(), {white(w), white(0.15 * w), white(0.5 * w)});
  // A stroke is centred on its path, so moving the path in by half its width keeps the rim inside
  // the bar.
  canvas.drawRRect(miniCapsule(g.bar.adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2)), edge);
}

void paintMiniBar(tk::Canvas& canvas, const MiniScreenLook& look, const _MiniGeometry& g, const _SketchInks& inks) {
  const tavik::ColorScheme& scheme = look.colorScheme;
  const QColor barColor = tavik::SurfaceLevelExt::colorOf(miniBarLevel(scheme), scheme);
  // Glass needs a floating bar; the flag has no effect on an attached one.
  const bool glass = look.floatingBar && look.liquidGlass;
  if (!look.floatingBar) {
    canvas.drawRect(g.bar, tk::Paint::ofColor(barColor));
  } else if (!glass) {
    tk::Paint shadow = tk::Paint::ofColor(miniAlpha(scheme.shadow, 0.12));
    shadow.maskBlurSigma = tk::blurRadiusToSigma(g.u);
    // Unlike under glass, the shadow is drawn whole, because the bar painted next covers its
    // middle.
    canvas.drawRRect(miniCapsule(g.bar).shifted(QPointF(0, 0.3 * g.u)), shadow);
    canvas.drawRRect(miniCapsule(g.bar), tk::Paint::ofColor(barColor));
  } else {
    paintMiniGlassBar(canvas, look, g, inks);
  }

  // The four destinations in equal slots, the current one over its indicator.
  const QColor indicator = glass ? miniAlpha(scheme.onSurface, miniIsDark(scheme) ? 0.14 : 0.08)
                                 : tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevelExt::raised(miniBarLevel(scheme)), scheme);
  // The bar is 17 units wide when floating and 20 when attached, so a slot is 4.25 or 5 units.
  const double slot = g.bar.width() / kMiniPageCount;
  const double middle = g.bar.center().y();
  // Depends on the current page alone, so the highlight changes at once instead of following the
  // transition's progress.
  const int selected = miniPageOf(look.page);
  for (int i = 0; i < kMiniPageCount; ++i) {
    const double cx = g.bar.left() + slot * (i + 0.5);
    const double iconY = middle - 0.4 * g.u;
    if (i == selected) {
      // On a floating bar the indicator fills the slot with 0.25 units free on all sides, 3.75 by
      // 2.7 units. On an attached bar it is a smaller capsule of 2.8 by 1.5 units around the icon
      // only.
      const QRectF behind = look.floatingBar
                                ? QRectF(cx - (slot - 0.5 * g.u) / 2, g.bar.top() + 0.25 * g.u, slot - 0.5 * g.u, g.barHeight - 0.5 * g.u)
                                : QRectF(cx - 1.4 * g.u, iconY - 0.75 * g.u, 2.8 * g.u, 1.5 * g.u);
      canvas.drawRRect(miniCapsule(behind), tk::Paint::ofColor(indicator));
    }
    const QColor color = i == selected ? scheme.primary : scheme.onSurfaceVariant;
    const double icon = 0.9 * g.u;
    canvas.drawOval(QRectF(cx - icon / 2, iconY - icon / 2, icon, icon), tk::Paint::ofColor(color));
    const QRectF label(cx - 0.85 * g.u, middle + 0.8 * g.u - 0.175 * g.u, 1.7 * g.u, 0.35 * g.u);
    canvas.drawRRect(miniCapsule(label), tk::Paint::ofColor(miniAlpha(color, 0.6)));
  }
}

}  // namespace

// The width alone sets the unit. At 100 wide u is 5 and the margin 7.5; a floating bar is then 85
// by 16, an attached one 100 by 18.
_MiniGeometry::_MiniGeometry(QSizeF size, bool floatingBar) : size(size) {
  u = size.width() / 20;
  margin = 1.5 * u;
  barHeight = (floatingBar ? 3.2 : 3.6) * u;
  // Under a floating bar the page continues to the bottom edge, which gives the glass something to
  // blur; with an attached bar it ends where the bar begins.
  pageBottom = floatingBar ? 0 : barHeight;
  bar = floatingBar ? QRectF(margin, size.height() - margin - barHeight, size.width() - 2 * margin, barHeight)
                    : QRectF(0, size.height() - barHeight, size.width(), barHeight);
}

QRectF _MiniGeometry::page(double shift) const {
  return QRectF(margin + shift, margin, size.width() - 2 * margin, size.height() - pageBottom - margin);
}

MiniScreen::MiniScreen(tavik::ColorScheme colorScheme, bool floatingBar, bool liquidGlass, int page, tk::KeyRef key)
    : tk::StatelessWidget(std::move(key)), colorScheme(std::move(colorScheme)), floatingBar(floatingBar),
      liquidGlass(liquidGlass), page(page) {}

MiniScreenLook MiniScreen::look() const {
  // Filled by position, so the order here must match the order of the fields in the struct.
  return {colorScheme, floatingBar, liquidGlass, page, previousPage, progress, tabAnimation};
}

tk::WidgetRef MiniScreen::build(tk::BuildContext&) const {
  auto paint = tk::make<tk::CustomPaint>(std::make_shared<_MiniScreenPainter>(look()));
  // Without a callback the painting alone is enough, and no layout builder or tap areas are made.
  if (!onSelect) return tk::SizedBox::expand(paint);
  const bool floating = floatingBar;
  // The builder runs later, at layout, so it captures copies and does not refer back to this
  // widget.
  const std::function<void(int)> select = onSelect;
  return tk::make<tk::LayoutBuilder>([paint, floating, select](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    // Must use the size and bar style the painter gets, or taps would land beside the painted
    // icons.
    const _MiniGeometry g(c.biggest(), floating);
    std::vector<tk::WidgetRef> layers{tk::SizedBox::expand(paint)};
    const double quarter = g.bar.width() / kMiniPageCount;
    for (int i = 0; i < kMiniPageCount; ++i) {
      auto tap = tk::make<tk::GestureDetector>(tk::make<tk::MouseRegion>(nullptr, tk::MouseCursor::click));
      // The area has no visible content, so opaque hit testing is what makes all of it respond.
      tap->behavior = tk::HitTestBehavior::opaque;
      tap->onTap = [select, i] { select(i); };
      auto area = tk::make<tk::Positioned>(tap);
      area->left = g.bar.left() + quarter * i;
      area->top = g.bar.top();
      area->width = quarter;
      area->height = g.bar.height();
      layers.push_back(area);
    }
    return tk::make<tk::Stack>(std::move(layers));
  });
}

void _MiniScreenPainter::paint(tk::Canvas& canvas, QSizeF size) {
  // A zero width would give a zero unit, by which the page sketch divides to get its column count.
  if (size.isEmpty()) return;
  const _MiniGeometry g(size, look.floatingBar);
  const _SketchInks inks(look.colorScheme);
  canvas.save();
  // Keeps sliding pages and the bar's shadow from spilling over the miniature's edges.
  canvas.clipRect(QRectF(QPointF(), size));
  canvas.drawRect(QRectF(QPointF(), size), tk::Paint::ofColor(tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevel::page, look.colorScheme)));
  paintMiniPages(canvas, look, g, inks);
  paintMiniBar(canvas, look, g, inks);
  canvas.restore();
}

bool _MiniScreenPainter::shouldRepaint(const tk::CustomPainter& old) const {
  // A painter of another type gives null here and leads to a repaint; otherwise any difference in
  // the snapshot does.
  const auto* o = dynamic_cast<const _MiniScreenPainter*>(&old);
  return !o || !(o->look == look);
}

tk::WidgetRef MiniScreenThumb::build(tk::BuildContext&) const {
  auto screen = tk::make<tk::Positioned>(child);
  screen->left = 0;
  // Lines up the bottom edges: top plus height equals the shown height. A screen taller than the
  // window gets a negative top and loses its upper part, so the bar stays in view.
  screen->top = kShownHeight - kScreenHeight;
  screen->width = kScreenWidth;
  screen->height = kScreenHeight;
  auto window = tk::make<tk::SizedBox>(kScreenWidth, kShownHeight, tk::make<tk::Stack>(std::vector<tk::WidgetRef>{screen}));
  auto fitted = tk::make<tk::FittedBox>(tk::BoxFit::fill, window);
  // The width is scaled by the same factor as the height, so the fill fit above stretches nothing
  // out of proportion.
  auto sized = tk::make<tk::SizedBox>(kScreenWidth * kHeight / kShownHeight, kHeight, fitted);
  return tk::make<tk::ClipShape>(tk::RenderClip::Kind::rrect, sized, tk::BorderRadius::circular(kRadius));
}

namespace {
// Dark's share of the split: right of the line from 70 % of the width at the top to 30 % at
// the bottom. Depends only on the size, so the clip is never rebuilt for a new widget.
QPainterPath miniDiagonal(QSizeF s) {
  QPainterPath p;
  // For a size of 100 by 200 the corners are (70, 0), (100, 0), (100, 200) and (30, 200).
  p.moveTo(0.7 * s.width(), 0);
  p.lineTo(s.width(), 0);
  p.lineTo(s.width(), s.height());
  p.lineTo(0.3 * s.width(), s.height());
  p.closeSubpath();
  return p;
}
}  // namespace

tk::WidgetRef MiniSplitScreen::build(tk::BuildContext&) const {
  auto clip = tk::make<tk::ClipShape>(tk::RenderClip::Kind::path, dark);
  clip->clipper = miniDiagonal;
  // Order matters: the light screen lies whole underneath and the clipped dark one covers its
  // share. Both fill the same area, so their shapes meet along the line.
  return tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::Positioned::fill(light), tk::Positioned::fill(clip)});
}

}  // namespace ov
