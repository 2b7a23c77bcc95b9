/*
 * Draws a tinted shape with a glyph on it and small accents around it, and plays one of three
 * entrances. The state picks shape, accent layout and entrance at random once, and its controller
 * supplies the time t. On each repaint the painter turns t into poses through illustrationPoseAt
 * and illustrationAccentAt, which keep no state between calls. Sizes and offsets are fractions of
 * the shorter side, so the picture scales as a whole.
 */
#include "app/tavik_ui/status/empty_illustration.h"

#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/shapes/material_shapes.h"
#include "app/tavik_ui/shapes/morph.h"
#include "app/tavik_ui/shapes/shape_painter.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/curves.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/widgets/media_query.h"

#include <cmath>
#include <map>
#include <random>

namespace tavik {

namespace {

using K = IllustrationAccentKind;

// Seeded once and shared by all illustrations. It has no lock, so draw from it on one thread only.
std::mt19937& random() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

// Circle, 9-sided cookie, 12-sided cookie, rectangle; all in the unit square.
const RoundedPolygonRef& shapeAt(int index) {
  // Static so that its address stays the same: morphTo uses the address as a key and shouldRepaint
  // compares shapes by pointer.
  static const RoundedPolygonRef rectangle = std::make_shared<const RoundedPolygon>(RoundedPolygon::rectangle().normalized());
  switch (index) {
    case 0: return MaterialShapes::circle();
    case 1: return MaterialShapes::cookie9Sided();
    case 2: return MaterialShapes::cookie12Sided();
    default: return rectangle;
  }
}

// The morph from the catalogue circle to a shape, made once per shape.
const Morph& morphTo(const RoundedPolygonRef& shape) {
  // The map doesn't own its key shapes, so a shape passed in must live as long as the program, or
  // a new one at the same address would get the wrong morph.
  static std::map<const RoundedPolygon*, std::unique_ptr<Morph>> morphs;
  auto& slot = morphs[shape.get()];
  if (!slot) slot = std::make_unique<Morph>(*MaterialShapes::circle(), *shape);
  return *slot;
}

// One full wave, 1 wide and centred on the origin. A quadratic curve reaches half its control
// point's height, so the crests lie at -0.25 and 0.25, and both halves share a tangent where they
// meet.
const QPainterPath& wavePath() {
  static const QPainterPath path = [] {
    QPainterPath p(QPointF(-0.5, 0));
    p.quadTo(QPointF(-0.25, -0.5), QPointF(0, 0));
    p.quadTo(QPointF(0.25, 0.5), QPointF(0.5, 0));
    return p;
  }();
  return path;
}

double ph(double t, double a, double b, const tk::CurveRef& curve) {
  const double k = std::clamp((t - a) / (b - a), 0.0, 1.0);
  return curve ? curve->transform(k) : k;
}
// k isn't clamped, so a curve's overshoot carries through: k = 1.1 between 0.6 and 1 gives 1.04.
double lerp(double x, double y, double k) { return x + (y - x) * k; }

const tk::CurveRef& elasticOut(double period) {
  static const tk::CurveRef p6 = std::make_shared<tk::ElasticOutCurve>(0.6);
  static const tk::CurveRef p5 = std::make_shared<tk::ElasticOutCurve>(0.5);
  return period > 0.55 ? p6 : p5;
}

QColor scaledAlpha(QColor c, double k) {
  c.setAlphaF(float(std::clamp(c.alphaF() * k, 0.0, 1.0)));
  return c;
}

class IllustrationPainter final : public tk::CustomPainter {
 public:
  IllustrationPainter(RoundedPolygonRef shape, ov::Glyph glyph, QColor color, int layout, IllustrationEntrance entrance,
                      std::shared_ptr<tk::AnimationController> controller)
      : _shape(std::move(shape)), _glyph(std::move(glyph)), _color(color), _layout(layout), _entrance(entrance),
        _controller(std::move(controller)) {
    // The controller drives repaints directly, so the entrance runs without rebuilding the widget.
    repaint = _controller.get();
  }

  void paint(tk::Canvas& canvas, QSizeF size) override {
    const double t = _controller->value();
    const double d = std::min(size.width(), size.height());
    const QPointF c(size.width() / 2, size.height() / 2);
    const IllustrationPose pose = illustrationPoseAt(_entrance, t);

    // The shape, its unit square centred, turned and scaled to 0.72 D s.
    const QPainterPath path = pose.morph >= 1 ? *shapePathOf(_shape) : morphTo(_shape).toPath(pose.morph);
    canvas.save();
    canvas.translate(c.x(), c.y());
    canvas.rotate(pose.turn);
    const double edge = 0.72 * d * pose.scale;
    canvas.scale(edge, edge);
    // The last transform set is the first applied to the path, so the unit square is centred
    // before it is scaled and turned.
    canvas.translate(-0.5, -0.5);
    canvas.drawPath(path, tk::Paint::ofColor(scaledAlpha(_color, 0.15)));
    canvas.restore();

    if (pose.glyphScale > 0) {
      const double g = 0.4 * d * pose.glyphScale;
      canvas.save();
      canvas.translate(c.x() - g / 2, c.y() + pose.shift * d - g / 2);
      GlyphPainter(_glyph, pose.fill, scaledAlpha(_color, pose.opacity)).paint(canvas, QSizeF(g, g));
      canvas.restore();
    }

    const auto& accents = illustrationAccentLayout(_layout);
    for (int i = 0; i < int(accents.size()); ++i) {
      const IllustrationAccent& a = accents[size_t(i)];
      const IllustrationAccentPose p = illustrationAccentAt(_entrance, t, i, int(accents.size()));
      // Skips accents whose window hasn't opened yet, which would otherwise be drawn at zero
      // scale.
      if (p.progress <= 0) continue;
      const double dist = std::hypot(a.offset.x(), a.offset.y());
      // The offset is taken apart into distance and angle, so that an entrance can swing an accent
      // round the centre with `angle` and draw it in with `radial`. An offset of (-0.42, -0.2)
      // lies about 74 pixels out when d is 160.
      const double theta = std::atan2(a.offset.y(), a.offset.x()) + p.angle;
      canvas.save();
      canvas.translate(c.x() + std::cos(theta) * dist * d * p.radial, c.y() + std::sin(theta) * dist * d * p.radial);
      canvas.rotate(a.rotation + p.turn);
      const double s = d * a.size * p.progress;
      canvas.scale(s, s);
      paintAccent(canvas, a.kind);
      canvas.restore();
    }
  }

  // Leaves out progress, which arrives through the controller, and compares just what a rebuild
  // can change.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    auto* o = dynamic_cast<const IllustrationPainter*>(&old);
    return !o || o->_shape != _shape || !(o->_glyph == _glyph) || o->_layout != _layout || o->_entrance != _entrance ||
           o->_controller != _controller || o->_color != _color;
  }

 private:
  // Draws in a unit box about the origin that the caller has already scaled, so stroke widths grow
  // with the accent. Line lengths allow for the round caps: the plus reaches 0.37 + 0.13 = 0.5.
  void paintAccent(tk::Canvas& canvas, K kind) const {
    tk::Paint stroke = tk::Paint::ofColor(_color);
    stroke.style = tk::PaintingStyle::stroke;
    stroke.strokeCap = Qt::RoundCap;
    const QColor faint = scaledAlpha(_color, 0.4);
    switch (kind) {
      case K::dot: canvas.drawCircle(QPointF(), 0.5, tk::Paint::ofColor(_color)); break;
      case K::ring:
        stroke.strokeWidth = 0.28;
        canvas.drawCircle(QPointF(), 0.36, stroke);
        break;
      case K::tile: {
        QPainterPath p = tk::RoundedSuperellipseBorder(tk::BorderRadius::circular(0.3)).getOuterPath(QRectF(-0.5, -0.5, 1, 1));
        canvas.drawPath(p, tk::Paint::ofColor(faint));
        break;
      }
      case K::plus:
        stroke.strokeWidth = 0.26;
        canvas.drawLine(QPointF(-0.37, 0), QPointF(0.37, 0), stroke);
        canvas.drawLine(QPointF(0, -0.37), QPointF(0, 0.37), stroke);
        break;
      case K::dash:
        stroke.strokeWidth = 0.24;
        stroke.color = faint;
        canvas.drawLine(QPointF(-0.38, 0), QPointF(0.38, 0), stroke);
        break;
      case K::wave:
        stroke.strokeWidth = 0.2;
        stroke.color = faint;
        canvas.drawPath(wavePath(), stroke);
        break;
    }
  }

  RoundedPolygonRef _shape;
  ov::Glyph _glyph;
  QColor _color;
  int _layout;
  IllustrationEntrance _entrance;
  std::shared_ptr<tk::AnimationController> _controller;
};

}  // namespace

const std::vector<IllustrationAccent>& illustrationAccentLayout(int index) {
  static const std::vector<IllustrationAccent> layouts[8] = {
      {{K::dot, {-0.42, -0.2}, 0.05, 0}, {K::ring, {0.43, 0.12}, 0.075, 0}, {K::tile, {-0.33, 0.35}, 0.12, 0.26}},
      {{K::plus, {0.38, -0.36}, 0.09, 0}, {K::dot, {0.46, -0.1}, 0.04, 0}, {K::dash, {-0.4, 0.3}, 0.12, -0.8},
       {K::ring, {-0.38, -0.36}, 0.06, 0}},
      {{K::wave, {-0.38, -0.38}, 0.15, 0}, {K::dot, {0.4, 0.34}, 0.06, 0}, {K::dot, {0.46, 0.18}, 0.035, 0},
       {K::plus, {-0.43, 0.2}, 0.09, 0.4}},
      {{K::ring, {0.37, -0.37}, 0.1, 0}, {K::dash, {0.42, 0.28}, 0.1, 1.1}, {K::dot, {-0.44, -0.05}, 0.045, 0},
       {K::tile, {-0.38, 0.36}, 0.08, -0.4}},
      {{K::tile, {0.38, -0.36}, 0.11, 0.4}, {K::wave, {-0.36, 0.4}, 0.16, -0.2}, {K::dot, {-0.42, -0.28}, 0.05, 0}},
      {{K::dot, {-0.33, -0.4}, 0.07, 0}, {K::dot, {-0.46, -0.22}, 0.035, 0}, {K::plus, {0.42, 0.3}, 0.09, 0.3},
       {K::dash, {0.38, -0.38}, 0.11, 0.8}},
      {{K::plus, {-0.4, -0.33}, 0.1, 0}, {K::ring, {0.42, 0.33}, 0.085, 0}, {K::wave, {0.36, -0.4}, 0.14, 0.2},
       {K::dot, {-0.44, 0.26}, 0.04, 0}},
      {{K::ring, {-0.36, 0.38}, 0.11, 0}, {K::dot, {0.4, -0.34}, 0.06, 0}, {K::tile, {0.46, -0.12}, 0.06, 0.3},
       {K::dash, {-0.44, -0.2}, 0.1, 1.4}},
  };
  return layouts[std::clamp(index, 0, 7)];
}

// All three entrances reach full scale, no turn and no shift by t = 1, so the last frame is also
// the resting picture. A new case must end the same way.
IllustrationPose illustrationPoseAt(IllustrationEntrance entrance, double t) {
  using tk::Curves;
  IllustrationPose p;
  switch (entrance) {
    case IllustrationEntrance::spin: {
      const double k = ph(t, 0, 0.65, Curves::easeOutBack);
      p.morph = 1;
      p.scale = lerp(0.6, 1, k);
      p.turn = -(1 - k) * M_PI / 3;
      p.opacity = ph(t, 0.1, 0.3, nullptr);
      p.fill = ph(t, 0.2, 0.6, Curves::easeInOutCubic);
      p.shift = 0;
      // The sine adds a pulse once the glyph has reached full size: it peaks at 1.08 at t = 0.7
      // and is back to 1 by 0.85.
      p.glyphScale = lerp(0.5, 1, ph(t, 0.1, 0.55, Curves::easeOutBack)) + 0.08 * std::sin(M_PI * ph(t, 0.55, 0.85, nullptr));
      break;
    }
    case IllustrationEntrance::morph: {
      p.morph = ph(t, 0.05, 0.65, Curves::easeInOutCubic);
      p.scale = lerp(0.5, 1, ph(t, 0.05, 0.55, Curves::easeOutBack));
      // Uses the eased morph just set above, so the shape stops turning exactly when it has
      // finished changing form.
      p.turn = (1 - p.morph) * M_PI / 2;
      const double q = ph(t, 0.2, 0.6, Curves::easeOutBack);
      p.opacity = ph(t, 0.2, 0.35, nullptr);
      p.fill = ph(t, 0.3, 0.7, Curves::easeInOutCubic);
      // Starts 0.14 of the side below the centre. As easeOutBack passes 1, the shift turns
      // slightly negative and the glyph rises past the centre before it settles.
      p.shift = (1 - q) * 0.14;
      p.glyphScale = lerp(0.8, 1, q);
      break;
    }
    case IllustrationEntrance::orbit: {
      p.morph = 1;
      p.scale = lerp(0.3, 1, ph(t, 0, 0.6, elasticOut(0.6)));
      p.turn = 0;
      p.opacity = ph(t, 0.15, 0.25, nullptr);
      p.fill = ph(t, 0.3, 0.7, Curves::easeInOutCubic);
      p.shift = 0;
      // Grows from nothing, so the painter draws no glyph until t passes 0.15.
      p.glyphScale = ph(t, 0.15, 0.7, elasticOut(0.5));
      break;
    }
  }
  return p;
}

// Staggers the accents by index: in the spin entrance accent 2 runs from 0.56 to 0.91. Pose fields
// that a case doesn't set keep the struct's defaults.
IllustrationAccentPose illustrationAccentAt(IllustrationEntrance entrance, double t, int i, int n) {
  using tk::Curves;
  IllustrationAccentPose p;
  switch (entrance) {
    case IllustrationEntrance::spin: {
      const double b = 0.4 + 0.08 * i;
      p.progress = ph(t, b, b + 0.35, Curves::easeOutBack);
      p.radial = lerp(0.7, 1, p.progress);
      p.turn = -(1 - p.progress) * M_PI / 4;
      break;
    }
    case IllustrationEntrance::morph: {
      const double b = 0.45 + 0.07 * (n - i - 1);  // the last accent first
      p.progress = ph(t, b, b + 0.3, Curves::easeOutBack);
      p.turn = -(1 - p.progress) * M_PI / 2;
      break;
    }
    case IllustrationEntrance::orbit: {
      const double b = 0.3 + 0.1 * i;
      // Position uses a curve without overshoot and size one with it, so an accent grows slightly
      // too large but doesn't swing past its place. It starts 126 degrees back along its circle.
      const double q = ph(t, b, b + 0.4, Curves::easeOutCubic);
      p.progress = ph(t, b, b + 0.3, Curves::easeOutBack);
      p.radial = lerp(0.55, 1, q);
      p.angle = -0.7 * M_PI * (1 - q);
      p.turn = -(1 - q) * M_PI / 2;
      break;
    }
  }
  return p;
}

double EmptyIllustration::dimensionOf(tk::BuildContext& context) {
  const double h = tk::MediaQuery::sizeOf(context).height();
  // A NaN height fails the comparison, so it is tested first and gets the large size. A height of
  // 560 gives 160, and 559 gives 120.
  return std::isnan(h) || h >= 560 ? 160 : 120;
}

bool skipsEntrance(tk::BuildContext& context) {
  return tk::MediaQuery::disableAnimationsOf(context) || isRouteArriving(context);
}

std::unique_ptr<tk::StateBase> EmptyIllustration::createState() const { return std::make_unique<EmptyIllustrationState>(); }

void EmptyIllustrationState::initState() {
  // Both ends of these ranges are included, so they must match the number of entrances, shapes and
  // layouts. Drawing here rather than in build keeps the picture the same across rebuilds.
  entrance = IllustrationEntrance(std::uniform_int_distribution<int>(0, 2)(random()));
  shapeIndex = std::uniform_int_distribution<int>(0, 3)(random());
  accentLayout = std::uniform_int_distribution<int>(0, 7)(random());
  controller = std::make_shared<tk::AnimationController>(*this, EmptyIllustration::kEntrance, std::nullopt, 1.0);
}

void EmptyIllustrationState::didChangeDependencies() {
  // This can run again whenever a dependency changes. The flag is set even when the entrance is
  // skipped, so it won't start later on a picture already on show.
  if (_started) return;
  _started = true;
  if (!skipsEntrance(context())) controller->forward(0.0);
}

// The painter shares ownership of the controller, so stopping it here ends the motion even if a
// painter still holds it.
void EmptyIllustrationState::dispose() { controller->stop(); }

tk::WidgetRef EmptyIllustrationState::build(tk::BuildContext& context) {
  const auto& w = widget();
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  // Without an illustration the primary colour and an empty glyph are used, and the shape and
  // accents are still drawn.
  const QColor color = w.illustration && w.illustration->isError() ? scheme.error : scheme.primary;
  auto painter = std::make_shared<IllustrationPainter>(shapeAt(shapeIndex), w.illustration ? w.illustration->glyph() : ov::Glyph{},
                                                       color, accentLayout, entrance, controller);
  auto paint = tk::make<tk::CustomPaint>(painter, nullptr, QSizeF(w.dimension, w.dimension));
  // The boundary keeps the repaints of each entrance frame from spreading to the widgets around
  // it.
  return tk::make<tk::RepaintBoundary>(tk::make<tk::SizedBox>(w.dimension, w.dimension, paint));
}

}  // namespace tavik
