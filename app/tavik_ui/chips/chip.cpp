/*
 * Builds three small label chips and the render object that centres capital letters vertically.
 * Each chip takes its text style through the context, overrides the colour, makes a one-line label
 * and puts it on a surface or card. A tonal chip also sends its label through the cap-centring
 * widget, which hands a scaled cap height to its render object; that object lays the text out and
 * moves it by the difference between the line box and the letters. The width helpers measure with
 * the style the tonal chip builds with, so the two must change together.
 */
#include "app/tavik_ui/chips/chip.h"

#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/controls/label_measure.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

namespace tavik {

// ---- cap centring

void _RenderCapCentered::setCapHeight(double v) {
  // Rebuilds call this through updateRenderObject, so an unchanged value must not cause another
  // layout.
  if (_capHeight == v) return;
  _capHeight = v;
  markNeedsLayout();
}

void _RenderCapCentered::performLayout() {
  const tk::BoxConstraints& c = boxConstraints();
  if (!child()) {
    setSize(c.smallest());
    return;
  }
  child()->layoutBox(c, true);
  setSize(child()->size());
  // Text always has a baseline; a child without one stays at the top.
  const std::optional<double> baseline = child()->getDistanceToBaseline(true);
  // The child must be laid out before its baseline is read. For a box 16 high with baseline 12 and
  // cap height 8.4, the shift is (16 + 8.4) / 2 - 12 = 0.2, which leaves 3.8 above the capitals
  // and 3.8 below the baseline.
  setChildOffset(QPointF(0, baseline ? shift(size(), *baseline) : 0.0));
}

QSizeF _RenderCapCentered::computeDryLayout(const tk::BoxConstraints& c) {
  return child() ? child()->getDryLayout(c) : c.smallest();
}

// Adds the shift, so a parent aligning by baseline meets the text where it is drawn and not where
// the child alone would report it.
std::optional<double> _RenderCapCentered::computeDistanceToActualBaseline() {
  if (!child()) return std::nullopt;
  const std::optional<double> b = child()->getDistanceToBaseline(true);
  if (!b) return std::nullopt;
  return *b + childOffset().y();
}

double _CapCentered::_capHeight(tk::BuildContext& context) const {
  return tk::MediaQuery::textScalerOf(context).scale(fontSize) * 0.7;
}

std::unique_ptr<tk::RenderObject> _CapCentered::createRenderObject(tk::BuildContext& context) const {
  return tk::createConfigured<_RenderCapCentered>(*this, context);
}

void _CapCentered::updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const {
  static_cast<_RenderCapCentered&>(r).setCapHeight(_capHeight(context));
}

// ---- chips

namespace {

// Without wrapping, a label too long for its space ends in an ellipsis and the chip keeps the
// height of one line.
tk::WidgetRef oneLine(const QString& text, const tk::TextStyle& style) {
  auto t = tk::make<tk::Text>(text, style);
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

// Built on the first call and returned by reference from then on. The two strokes are diagonals
// that cross at (12, 12).
const ov::Glyph& cross() {
  static const ov::Glyph glyph = [] {
    ov::GlyphPolyline a, b;
    a.role = b.role = ov::GlyphRole::line;
    a.vertices = {ov::GlyphVertex{6, 6, 0}, ov::GlyphVertex{18, 18, 0}};
    b.vertices = {ov::GlyphVertex{18, 6, 0}, ov::GlyphVertex{6, 18, 0}};
    ov::Glyph g;
    g.shapes = {ov::GlyphShape(a), ov::GlyphShape(b)};
    return g;
  }();
  return glyph;
}

QColor raisedColour(tk::BuildContext& context) {
  return SurfaceLevelExt::colorOf(SurfaceContext::raisedSurfaceLevel(context), BuildContextExtension::colorScheme(context));
}

}  // namespace

double chipLabelWidth(tk::BuildContext& context, const QString& label) {
  return measureLabel(context, label, AppTextStyleExt::of(AppTextStyle::caption1, context, true)).width();
}

// The 12 is the horizontal padding of 6 on both sides set in build, so a label 40 wide gives 52.
// Change the two together.
double TonalChip::widthOf(tk::BuildContext& context, const QString& label) { return chipLabelWidth(context, label) + 12; }

tk::WidgetRef Chip::build(tk::BuildContext& context) const {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::subheadline, context, true);
  style.color = scheme.onSurface;
  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{
      tk::make<tk::Flexible>(oneLine(label, style)), tk::make<GlyphIcon>(cross(), std::nullopt, 16.0, scheme.onSurfaceVariant)});
  // The row shrinks to its content. In a narrow space the flexible label gives way first and the
  // cross keeps its 16. The cross has no handler of its own; a press anywhere on the card runs
  // onPressed.
  row->mainAxisSize = tk::MainAxisSize::min;
  row->spacing = 6;
  row->textDirection = tk::Directionality::of(context);
  auto card = tk::make<Card>(row);
  card->onPressed = onPressed;
  card->padding = tk::EdgeInsets{16, 0, 12, 0};
  card->shape = AppShape::all(1000);
  return tk::make<tk::SizedBox>(std::nullopt, TonalButtonSizeExt::extentOf(TonalButtonSize::section), card);
}

tk::WidgetRef TonalChip::build(tk::BuildContext& context) const {
  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::caption1, context, true);
  style.color = foreground;
  // The font size goes in unscaled because _CapCentered applies the text scaler itself; a scaled
  // size would be scaled twice.
  auto content = tk::make<tk::Padding>(tk::EdgeInsets::symmetric(6, 1),
                                       tk::make<_CapCentered>(style.fontSize.value_or(12), oneLine(label, style)));
  // Without a callback the tag is a plain surface with the same colour and corner radius as the
  // pressable one below.
  if (!onPressed) {
    auto box = tk::make<Surface>(content);
    box->color = background;
    box->shape = AppShape::all(8);
    return box;
  }
  auto surface = tk::make<PressSurface>(content);
  surface->color = background;
  surface->shape = AppShape::all(8);
  surface->look = PressLook::ink;
  surface->inkColor = foreground;
  surface->onPressed = onPressed;
  surface->showsHover = true;
  surface->childFills = true;
  return surface;
}

tk::WidgetRef MetaChip::build(tk::BuildContext& context) const {
  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::caption2, context, true);
  style.color = BuildContextExtension::colorScheme(context).onSurfaceVariant;
  auto box = tk::make<Surface>(tk::make<tk::Padding>(tk::EdgeInsets::symmetric(4, 2), oneLine(label, style)));
  box->color = raisedColour(context);
  box->shape = AppShape::all(8);
  return box;
}

}  // namespace tavik
