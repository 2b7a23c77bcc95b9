/*
 * Converts between RGB, HSV and HSL, builds the swatch and gradient tables, and draws a colour
 * picker in three modes. The caller's notifier holds the colour: a pick in any mode is written to
 * it, and its change rebuilds the content below the mode switch. The grid and the spectrum turn a
 * pointer's place into a colour through pickArea. The sliders work on an HSV triple kept in
 * PaletteState, because RGB can't hold the hue of a grey; PaletteState listens to the notifier and
 * recomputes the triple only when it no longer gives the notifier's colour.
 */
#include "app/common/ui/palette.h"

#include "app/l10n/l10n.h"
#include "app/tavik_ui/controls/segmented_control.h"
#include "app/tavik_ui/controls/slider.h"
#include "app/tavik_ui/hct/hct_solver.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/gestures/drag.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"

#include <algorithm>
#include <cmath>

namespace ov {

using namespace std::chrono_literals;

// ---- colour arithmetic

QColor HsvColor::color() const {
  // The standard rule: chroma v·s, the second component by the hue's place in its sextant.
  const double h = std::fmod(std::max(hue, 0.0), 360.0) / 60.0;
  // Hue 210, saturation 0.5, value 0.8: h is 3.5, c 0.4, x 0.2 and m 0.4. Sextant 3 puts x in
  // green and c in blue, and adding m gives (0.4, 0.6, 0.8), that is (102, 153, 204).
  const double c = value * saturation;
  const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
  const double m = value - c;
  double r = 0, g = 0, b = 0;
  switch (int(h)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  const auto channel = [](double f) { return std::clamp(int(std::lround(f * 255)), 0, 255); };
  return QColor(channel(r + m), channel(g + m), channel(b + m));
}

// The inverse of color() up to 8-bit rounding: (102, 153, 204) has max 0.8 and d 0.4, so
// saturation 0.5 and, with blue the largest, hue (-0.5 + 4) * 60 = 210. What RGB can't tell stays
// 0: the hue of a grey, and both hue and saturation of black.
HsvColor HsvColor::of(const QColor& color) {
  const double r = color.red() / 255.0, g = color.green() / 255.0, b = color.blue() / 255.0;
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  const double d = max - min;
  HsvColor out;
  out.value = max;
  out.saturation = max > 0 ? d / max : 0;
  if (d > 0) {
    double h = max == r ? std::fmod((g - b) / d, 6.0) : max == g ? (b - r) / d + 2 : (r - g) / d + 4;
    // Negative when red is largest and blue exceeds green: (255, 0, 128) gives about -0.5, which
    // becomes 5.5 and so a hue near 330.
    if (h < 0) h += 6;
    out.hue = h * 60;
  }
  return out;
}

namespace {

// Lightness 0.75 at full saturation gives c 0.5, hence value 1 and saturation 0.5. Black makes the
// value 0, which the test below keeps out of the division.
QColor hsl(double hue, double saturation, double lightness) {
  const double c = (1 - std::abs(2 * lightness - 1)) * saturation;
  HsvColor v;  // the same colour in HSV: value l + c/2, saturation c / value
  v.hue = hue;
  v.value = lightness + c / 2;
  v.saturation = v.value > 0 ? c / v.value : 0;
  return v.color();
}

QColor opaque(uint32_t argb) { return QColor::fromRgb(argb | 0xFF000000u); }

}  // namespace

// Built on the first call and kept for the life of the program, so the address never changes;
// GridPainter relies on that when it stores and compares a pointer to the table.
const PaletteRows& paletteRows() {
  static const PaletteRows rows = [] {
    PaletteRows out;
    // Chroma 0 with the tone falling in eleven equal steps, from 100 in the first column to
    // exactly 0 in the last.
    for (int i = 0; i < kPaletteColumns; ++i) out[0][size_t(i)] = opaque(tavik::HctSolver::solveToInt(0, 0, 100 - i * 100.0 / 11));
    constexpr double hues[kPaletteColumns] = {230, 262, 285, 310, 340, 20, 40, 60, 80, 100, 120, 145};
    constexpr double tones[kPaletteRows - 1] = {25, 33, 41, 49, 57, 65, 73, 81, 89};
    // Row 0 holds the greys, so row 1 starts at tones[0]; hence the array is one shorter than the
    // row count.
    for (int row = 1; row < kPaletteRows; ++row)
      for (int col = 0; col < kPaletteColumns; ++col)
        out[size_t(row)][size_t(col)] = opaque(tavik::HctSolver::solveToInt(hues[col], 200, tones[row - 1]));
    return out;
  }();
  return rows;
}

// In a 360 by 300 area, (100, 299) lands on row 9, column 3. A pick exactly on the bottom edge
// computes row 10, and the clamp brings it back to 9. An empty extent gives index 0 instead of
// dividing by zero.
std::pair<int, int> paletteCellAt(QPointF position, QSizeF size) {
  const auto cell = [](double at, double extent, int count) {
    return extent > 0 ? std::clamp(int(std::floor(at / extent * count)), 0, count - 1) : 0;
  };
  return {cell(position.y(), size.height(), kPaletteRows), cell(position.x(), size.width(), kPaletteColumns)};
}

// Halfway across and a quarter down is hue 180 at lightness 0.75, which comes out as (128, 255,
// 255).
QColor spectrumColorAt(double fx, double fy) { return hsl(std::clamp(fx * 360, 0.0, 359.99), 1, std::clamp(1 - fy, 0.0, 1.0)); }

// Undoes spectrumColorAt for saturated colours only. Saturation is dropped, so a muted colour
// shares the place of the vivid one with its hue and lightness, and each grey, white and black
// included, goes to the left edge.
QPointF spectrumPositionOf(const QColor& color) {
  const double hue = std::max(0.0, double(color.hslHueF()));  // -1 for a grey
  return {hue, 1 - double(color.lightnessF())};
}

const std::vector<QColor>& spectrumHueStops() {
  static const std::vector<QColor> stops = [] {
    std::vector<QColor> out;
    // The modulo turns the last stop back into red, closing the circle. Between neighbouring stops
    // a single channel changes, and linearly, so plain interpolation gives the true hues with just
    // seven stops.
    for (int h = 0; h <= 360; h += 60) out.push_back(hsl(h % 360, 1, 0.5));
    return out;
  }();
  return stops;
}

// These match the spectrum's stops: in hsl, lightness 0.5 at saturation 1 also works out as value
// 1 and saturation 1.
const std::vector<QColor>& sliderHueStops() {
  static const std::vector<QColor> stops = [] {
    std::vector<QColor> out;
    for (int h = 0; h <= 360; h += 60) out.push_back(HsvColor{double(h % 360), 1, 1}.color());
    return out;
  }();
  return stops;
}

namespace {

QPainterPath superellipse(const QRectF& rect, double radius) {
  return tk::superellipsePath(tk::RRect(rect, tk::BorderRadius::circular(radius)));
}

// A shadowed white disc with the colour inside it, leaving a 3-pixel white ring.
void paintColorThumb(tk::Canvas& canvas, QPointF centre, const QColor& color, double radius) {
  tk::Paint shadow = tk::Paint::ofColor(QColor(0, 0, 0, 71));  // 28 %
  shadow.maskBlurSigma = 2.5;
  canvas.drawCircle(centre + QPointF(0, 1), radius, shadow);
  canvas.drawCircle(centre, radius, tk::Paint::ofColor(Qt::white));
  canvas.drawCircle(centre, radius - 3, tk::Paint::ofColor(color));
}

// No stops: the colours spread evenly.
tk::Paint gradientPaint(const std::vector<QColor>& colors, std::vector<double> stops, tk::Alignment begin, tk::Alignment end,
                        const QRectF& over) {
  tk::Gradient g;
  g.colors = colors;
  g.stops = std::move(stops);
  g.begin = begin;
  g.end = end;
  tk::Paint p;
  p.shader = g.createShader(over);
  return p;
}

// ---- the pick area

// Claims its pointer on the way down, so an enclosing scroll view never takes the pick over.
class ImmediatePanGestureRecognizer final : public tk::DragGestureRecognizer {
 public:
  ImmediatePanGestureRecognizer() : tk::DragGestureRecognizer(tk::DragAxis::free) { dragStartBehavior = tk::DragStartBehavior::down; }
  // Where the area's origin lay in view coordinates at the down: moves are tracked in view
  // coordinates, so their place in the area is measured from here.
  QPointF origin;

 protected:
  void addAllowedPointer(const tk::PointerEvent& down) override {
    // Set before the base class sees the event, since later moves are measured from it. A down at
    // view (120, 340) and local (20, 40) gives origin (100, 300), so a move to (150, 310) reports
    // (50, 10).
    origin = down.position - down.localPosition;
    tk::DragGestureRecognizer::addAllowedPointer(down);
    resolvePointer(down.pointer, tk::GestureDisposition::accepted);
  }
};

using PickHandler = std::function<void(QPointF, QSizeF)>;

// Reports the pointer's place (clamped into the area) with the area's size on the way down and
// at every move.
tk::WidgetRef pickArea(PickHandler onPick, tk::WidgetRef child) {
  // Takes the largest allowed size as the area's size, so both limits must be finite. The grid and
  // the spectrum ensure the height by wrapping this in withAspect.
  return tk::make<tk::LayoutBuilder>([onPick = std::move(onPick), child](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    const QSizeF size(c.maxWidth, c.maxHeight);
    auto report = [onPick, size](QPointF at) {
      onPick(QPointF(std::clamp(at.x(), 0.0, size.width()), std::clamp(at.y(), 0.0, size.height())), size);
    };
    auto gestures = tk::make<tk::RawGestureDetector>(
        std::vector<tk::GestureRecognizerFactory>{tk::recognizerFactory<ImmediatePanGestureRecognizer>(
            [report](ImmediatePanGestureRecognizer& r) {
              r.onDown = [report](const tk::DragDownDetails& d) { report(d.localPosition); };
              // The raw pointer is sound because the callback is stored in the very recognizer it
              // points to.
              r.onUpdate = [report, recognizer = &r](const tk::DragUpdateDetails& d) { report(d.globalPosition - recognizer->origin); };
            })},
        tk::make<tk::SizedBox>(size.width(), size.height(), child));
    static_cast<tk::RawGestureDetector&>(*gestures).behavior = tk::HitTestBehavior::opaque;
    return tk::make<tk::MouseRegion>(gestures, tk::MouseCursor::click);
  });
}

// A box as wide as allowed with the height its aspect ratio (width over height) gives.
tk::WidgetRef withAspect(double ratio, tk::WidgetRef child) {
  // Needs a bounded width: 336 wide at a ratio of 1.2 is 280 high.
  return tk::make<tk::LayoutBuilder>([ratio, child](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    return tk::make<tk::SizedBox>(c.maxWidth, c.maxWidth / ratio, child);
  });
}

// ---- grid

class GridPainter final : public tk::CustomPainter {
 public:
  GridPainter(const PaletteRows* rows, QColor color) : _rows(rows), _color(color) {}
  void paint(tk::Canvas& canvas, QSizeF size) override {
    canvas.save();
    canvas.clipPath(superellipse(QRectF(QPointF(), size), 8));
    const double w = size.width() / kPaletteColumns, h = size.height() / kPaletteRows;
    // The match is remembered and its ring drawn after the loop; drawn inside it, the ring could
    // be painted over by the cells that follow. Should several swatches equal the colour, the last
    // one gets the ring, and with no match none is drawn.
    std::optional<QRectF> current;
    for (int row = 0; row < kPaletteRows; ++row)
      for (int col = 0; col < kPaletteColumns; ++col) {
        const QColor& swatch = (*_rows)[size_t(row)][size_t(col)];
        const QRectF cell(col * w, row * h, w, h);
        tk::Paint fill = tk::Paint::ofColor(swatch);
        fill.antiAlias = false;  // neighbouring cells leave no seams
        canvas.drawRect(cell, fill);
        // rgb() leaves out alpha, so a translucent colour still marks its swatch.
        if (swatch.rgb() == _color.rgb()) current = cell;
      }
    if (current) {
      tk::Paint ring = tk::Paint::ofColor(tavik::ThemeData::estimateBrightnessForColor(_color) == tk::Brightness::dark ? Qt::white : Qt::black);
      ring.style = tk::PaintingStyle::stroke;
      ring.strokeWidth = 3;
      // Inset by half the stroke's width, so the 3-pixel ring lies wholly inside its cell.
      canvas.drawPath(superellipse(current->adjusted(1.5, 1.5, -1.5, -1.5), 4), ring);
    }
    canvas.restore();
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const GridPainter*>(&old);
    return !o || o->_rows != _rows || o->_color != _color;
  }

 private:
  const PaletteRows* _rows;
  QColor _color;
};

tk::WidgetRef colorGrid(const QColor& color, std::function<void(QColor)> onPick) {
  auto painted = tk::make<tk::CustomPaint>(std::make_shared<GridPainter>(&paletteRows(), color));
  // Width over height equals columns over rows, which makes the cells square: 360 by 300 gives
  // cells of 30. The ratio is 1.2, the same as the spectrum's, so switching between the two modes
  // keeps the height.
  return withAspect(double(kPaletteColumns) / kPaletteRows, pickArea(
                                                                [onPick](QPointF at, QSizeF size) {
                                                                  const auto [row, col] = paletteCellAt(at, size);
                                                                  onPick(paletteRows()[size_t(row)][size_t(col)]);
                                                                },
                                                                painted));
}

// ---- spectrum

class SpectrumPainter final : public tk::CustomPainter {
 public:
  SpectrumPainter(QColor color, QPointF position) : _color(color), _position(position) {}
  void paint(tk::Canvas& canvas, QSizeF size) override {
    const QRectF area(QPointF(), size);
    const QPainterPath shape = superellipse(area, 8);
    canvas.drawPath(shape, gradientPaint(spectrumHueStops(), {}, tk::Alignment::centerLeft(),
                                         tk::Alignment::centerRight(), area));
    // Both middle colours are transparent and share the stop 0.5: the top half fades from white to
    // the bare hue, the bottom half from the hue to black. A quarter down, white at half strength
    // over cyan gives (128, 255, 255), the colour spectrumColorAt returns there, so the picture
    // and the picks must change together.
    const std::vector<QColor> shade{QColor(255, 255, 255, 255), QColor(255, 255, 255, 0), QColor(0, 0, 0, 0), QColor(0, 0, 0, 255)};
    canvas.drawPath(shape, gradientPaint(shade, {0, 0.5, 0.5, 1}, tk::Alignment::topCenter(), tk::Alignment::bottomCenter(), area));
    paintColorThumb(canvas, QPointF(_position.x() * size.width(), _position.y() * size.height()), _color, 14);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const SpectrumPainter*>(&old);
    return !o || o->_color != _color || o->_position != _position;
  }

 private:
  QColor _color;
  QPointF _position;
};

class Spectrum final : public tk::StatefulWidget {
 public:
  Spectrum(QColor color, std::function<void(QColor)> onPick) : color(color), onPick(std::move(onPick)) {}
  QColor color;
  std::function<void(QColor)> onPick;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class SpectrumState final : public tk::State<Spectrum> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override {
    const QColor color = widget().color;
    // The last pick's place while the colour is still that pick's: its lightness and hue may
    // not round-trip through the colour.
    const QPointF position = _last && _last->first == color ? _last->second : spectrumPositionOf(color);
    auto painted = tk::make<tk::CustomPaint>(std::make_shared<SpectrumPainter>(color, position));
    return withAspect(1.2, pickArea([this](QPointF at, QSizeF size) { _handlePicked(at, size); }, painted));
  }

 private:
  void _handlePicked(QPointF at, QSizeF size) {
    const double fx = size.width() > 0 ? at.x() / size.width() : 0;
    const double fy = size.height() > 0 ? at.y() / size.height() : 0;
    const QColor color = spectrumColorAt(fx, fy);
    // Stored before onPick, because that call changes the colour and the rebuild it causes reads
    // this place. Without it, a pick on the top edge, which is white at any hue, would send the
    // thumb to the left corner.
    _last = {color, QPointF(fx, fy)};
    widget().onPick(color);
  }
  std::optional<std::pair<QColor, QPointF>> _last;
};

std::unique_ptr<tk::StateBase> Spectrum::createState() const { return std::make_unique<SpectrumState>(); }

// ---- sliders

class GradientSliderShape final : public tavik::SliderShape {
 public:
  GradientSliderShape(std::vector<QColor> stops, QColor border, QColor thumb)
      : stops(std::move(stops)), border(border), thumb(thumb) {}
  std::vector<QColor> stops;
  QColor border, thumb;

  void paint(tk::Canvas& canvas, QSizeF size, std::optional<int>, bool, tk::TextDirection direction, double activation,
             double t) const override {
    const QRectF track(0, size.height() / 2 - 10, size.width(), 20);
    const tk::RRect pill(track, tk::BorderRadius::circular(1000));
    // The gradient spans the thumb centre's travel, not the whole pill, so the track's colour
    // under the centre is the one for that value. At width 328 it runs from 14 to 314, and a
    // quarter of the way the centre stands at 14 + 300 * 0.25 = 89. The max keeps a track narrower
    // than 28 from getting a negative width.
    const QRectF laid(14, track.top(), std::max(0.0, size.width() - 28), track.height());
    canvas.drawRRect(pill, gradientPaint(stops, {}, tk::Alignment::centerLeft(), tk::Alignment::centerRight(), laid));
    QColor edge = border;
    edge.setAlphaF(float(border.alphaF() * 0.6));
    tk::Paint outline = tk::Paint::ofColor(edge);
    outline.style = tk::PaintingStyle::stroke;
    outline.strokeWidth = 1;
    canvas.drawRRect(pill, outline);
    const double along = direction == tk::TextDirection::rtl ? 1 - t : t;
    // The radius grows from 14 at rest to 16 at activation 1.
    paintColorThumb(canvas, QPointF(14 + (size.width() - 28) * along, size.height() / 2), thumb, 14 + 2 * activation);
  }
  // Compares each field that paint reads. A new field that affects drawing belongs here too, or
  // shapes that look different would count as equal.
  bool equals(const tavik::SliderShape& other) const override {
    const auto* o = dynamic_cast<const GradientSliderShape*>(&other);
    return o && o->stops == stops && o->border == border && o->thumb == thumb;
  }
};

tk::WidgetRef labeledSlider(tk::BuildContext& context, const QString& label, const QString& valueText, tk::WidgetRef slider) {
  const tavik::ThemeDataRef theme = tavik::Theme::of(context);
  tk::TextStyle labelStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context, true);
  labelStyle.color = theme->colorScheme.onSurfaceVariant;
  tk::TextStyle valueStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context);
  valueStyle.color = theme->colorScheme.onSurfaceVariant;
  // Digits of equal width keep the number from shifting while the slider is dragged.
  valueStyle.tabularFigures = true;
  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(tk::make<tk::Text>(label, labelStyle)),
                                                          tk::make<tk::Text>(valueText, valueStyle)});
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{row, slider});
  column->spacing = 10;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

tk::WidgetRef gradientSlider(double value, double max, const QColor& thumb, std::vector<QColor> stops, const QColor& border,
                             std::function<void(double)> onChanged) {
  auto slider = tk::make<tavik::Slider>(value, std::move(onChanged));
  auto& s = static_cast<tavik::Slider&>(*slider);
  s.max = max;
  s.shape = std::make_shared<GradientSliderShape>(std::move(stops), border, thumb);
  return slider;
}

QString rounded(double v) { return QString::number(qint64(std::round(v))); }  // halves away from zero

tk::WidgetRef hsvSliders(tk::BuildContext& context, const HsvColor& hsv, std::function<void(HsvColor)> onChanged) {
  const AppLocalizations t = AppLocalizations::of(context);
  const tavik::ThemeDataRef theme = tavik::Theme::of(context);
  const QColor border = theme->colorScheme.outlineVariant;
  const QColor current = hsv.color();
  // Makes the handler for one slider: it copies the whole triple and replaces a single field, so
  // the other two pass through without RGB rounding. Everything is captured by value, since the
  // handlers outlive this call.
  auto with = [hsv, onChanged](double HsvColor::*field) {
    return [hsv, onChanged, field](double v) {
      HsvColor next = hsv;
      next.*field = v;
      onChanged(next);
    };
  };
  // The saturation and brightness tracks show what moving that one slider would give, with the
  // other two fields held. For (210, 0.5, 0.8) saturation runs from (204, 204, 204) to (0, 102,
  // 204), and brightness from black to (128, 191, 255). The hue track and its thumb stay fully
  // vivid, so they remain readable when the colour itself is grey or black.
  std::vector<tk::WidgetRef> rows{
      labeledSlider(context, t.hue(), rounded(hsv.hue) + QChar(0x00B0),
                    gradientSlider(hsv.hue, 360, HsvColor{hsv.hue, 1, 1}.color(), sliderHueStops(), border, with(&HsvColor::hue))),
      labeledSlider(context, t.saturation(), rounded(hsv.saturation * 100) + QLatin1Char('%'),
                    gradientSlider(hsv.saturation, 1, current,
                                   {HsvColor{hsv.hue, 0, hsv.value}.color(), HsvColor{hsv.hue, 1, hsv.value}.color()}, border,
                                   with(&HsvColor::saturation))),
      labeledSlider(context, t.brightness(), rounded(hsv.value * 100) + QLatin1Char('%'),
                    gradientSlider(hsv.value, 1, current,
                                   {HsvColor{hsv.hue, hsv.saturation, 0}.color(), HsvColor{hsv.hue, hsv.saturation, 1}.color()},
                                   border, with(&HsvColor::value)))};
  auto column = tk::make<tk::Column>(rows);
  column->spacing = 20;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;

  // The panel is painted at this level and the scope passes the same level down, so the sliders
  // see the surface they lie on.
  const tavik::SurfaceLevel level = tavik::SurfaceContext::raisedSurfaceLevel(context);
  tk::BoxDecoration panel;
  panel.color = tavik::SurfaceLevelExt::colorOf(level, theme->colorScheme);
  panel.shape = tk::BoxShape::superellipse;
  panel.borderRadius = tk::BorderRadius::circular(24);
  return tk::make<tk::DecoratedBox>(panel, tk::make<tavik::SurfaceScope>(level, tk::make<tk::Padding>(tk::EdgeInsets::all(16), column)));
}

}  // namespace

// ---- the palette

std::unique_ptr<tk::StateBase> Palette::createState() const { return std::make_unique<PaletteState>(); }

void PaletteState::initState() {
  _hsv = HsvColor::of(widget().color->value());
  _listen();
}

// Acts only when the widget brings another holder. The listener must come off the old one first,
// because _listen overwrites both the holder and the listener id; _listening shares ownership, so
// the old holder is still alive here.
void PaletteState::didUpdateWidget(const tk::Widget&) {
  if (_listening == widget().color) return;
  _listening->removeListener(_listener);
  _listen();
  _syncHsv();
}

// The listener captures this and the holder belongs to the caller, so a listener left behind could
// run on a destroyed state.
void PaletteState::dispose() { _listening->removeListener(_listener); }

void PaletteState::_listen() {
  _listening = widget().color;
  _listener = _listening->addListener([this] { _syncHsv(); });
}

void PaletteState::_syncHsv() {
  const QColor color = _listening->value();
  // The triple stays while it still gives the holder's colour. With (210, 0, 0.8) the holder has
  // (204, 204, 204), and converting that back would reset the hue to 0.
  if (_hsv.color().rgb() == color.rgb()) return;
  setState([&] { _hsv = HsvColor::of(color); });
}

// Leaves _hsv alone: the holder's listener updates it through _syncHsv, so the sliders already
// show the pick when their mode is opened.
void PaletteState::_pick(const QColor& color) { _listening->setValue(color); }

void PaletteState::_pickHsv(const HsvColor& hsv) {
  // The triple goes first. setValue can run _syncHsv, which then finds a matching colour and
  // returns; in the reverse order it would replace the exact triple with one derived from RGB. The
  // setState is also needed for moves that leave the colour as it was, such as turning the hue of
  // a grey.
  setState([&] { _hsv = hsv; });
  _listening->setValue(hsv.color());
}

tk::WidgetRef PaletteState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  auto segments = tk::make<tavik::SegmentedControl<PaletteMode>>(
      std::vector<std::pair<PaletteMode, QString>>{{PaletteMode::grid, t.grid()}, {PaletteMode::spectrum, t.spectrum()}, {PaletteMode::sliders, t.sliders()}},
      _mode, [this](const PaletteMode& m) { setState([&] { _mode = m; }); });
  static_cast<tavik::SegmentedControl<PaletteMode>&>(*segments).fillWidth = true;

  const PaletteMode mode = _mode;
  auto content = tk::make<tk::ValueListenableBuilder<QColor>>(
      _listening, [this, mode](tk::BuildContext& c, const QColor& color, const tk::WidgetRef&) -> tk::WidgetRef {
        auto pick = [this](QColor picked) { _pick(picked); };
        switch (mode) {
          case PaletteMode::grid: return colorGrid(color, pick);
          case PaletteMode::spectrum: return tk::make<Spectrum>(color, pick);
          case PaletteMode::sliders: break;
        }
        // Takes _hsv and not the colour handed to the builder, which has lost the hue of a grey
        // and the saturation of black.
        return hsvSliders(c, _hsv, [this](HsvColor hsv) { _pickHsv(hsv); });
      });
  auto sized = tk::make<tk::AnimatedSize>(content, 250ms, tk::Curves::easeOutCubic);
  // Pinned at the top, so that a change of height between modes shows at the lower edge while the
  // content stays in place under the segments.
  static_cast<tk::AnimatedSize&>(*sized).alignment = tk::Alignment::topCenter();

  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{segments, tk::make<tk::SizedBox>(std::nullopt, 16.0), sized});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

}  // namespace ov
