/*
 * Captures what lies behind glass panes and draws the panes from it. Before compositing, the
 * outermost host gathers the panes beneath it in paint order, gives each a capture area, and sorts
 * them into levels so that a pane is captured after those it can see. A level's backdrops are
 * replayed into one atlas image, blurred, and published to its panes, which record a picture
 * through the shader or a painted fallback. A global generation counter ties a pane's picture to
 * the latest capture; a pane with an older number paints plain frost. All of this relies on
 * running on the UI thread.
 */
#include "app/tavik_ui/glass/glass_layers.h"

#include "toolkit/painting/box_blur.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/picture.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace tavik {

namespace {

// Copies `from` of `src` to `to` in `dst` (both premultiplied ARGB32), pixel for pixel.
void copyPixels(const QImage& src, const QRect& from, QImage& dst, QPoint to) {
  // Clipping at the target's left or top edge shifts the start in the source by the same amount,
  // so the pixels still line up. The source is not clipped: `from` has to lie inside it. The
  // factor 4 is the bytes per pixel.
  const QRect target = QRect(to, from.size()).intersected(dst.rect());
  const size_t bytes = size_t(target.width()) * 4;
  for (int y = 0; y < target.height(); ++y)
    std::memcpy(dst.scanLine(target.top() + y) + size_t(target.left()) * 4,
                src.constScanLine(from.top() + (target.top() - to.y()) + y) + size_t(from.left() + target.left() - to.x()) * 4,
                bytes);
}

int gGeneration = 0;   // UI thread only
// A counter and not a flag, so nested requests add up; panes draw nothing while it is above zero.
int gSuppressed = 0;
int gReplaying = 0;    // > 0 while a backdrop is being replayed into an atlas band

// The raster painter cannot draw into an image with a side beyond this.
constexpr int kMaxAtlasSide = 32767;

// Takes the larger of the two axis scales, so a stretched pane gets enough blur and margin along
// both axes. A result of 0 makes place() turn the pane away.
double scaleOf(const QTransform& m) { return std::max(std::abs(m.m11()), std::abs(m.m22())); }

bool axisAligned(const QTransform& m) { return m.m12() == 0 && m.m21() == 0 && m.m13() == 0 && m.m23() == 0; }

// Strict overlap on all four sides; a NaN coordinate counts as overlapping.
bool overlaps(const QRectF& a, const QRectF& b) {
  // The tests are negated so that a comparison with NaN comes out as overlapping. Edges that just
  // touch do not overlap: 0 to 10 against 10 to 20 gives false.
  const double al = a.left(), ar = a.right(), at = a.top(), ab = a.bottom();
  const double bl = b.left(), br = b.right(), bt = b.top(), bb = b.bottom();
  return !(al >= br) && !(bl >= ar) && !(at >= bb) && !(bt >= ab);
}

// Negated as well, but here a NaN coordinate makes the rectangle count as empty.
bool isEmptyRect(const QRectF& r) { return !(r.left() < r.right()) || !(r.top() < r.bottom()); }

// Source-over for colours that are not premultiplied, hence the division by the resulting alpha,
// which must not be zero. Half-opaque white over opaque black gives alpha 1 and channels of 0.5.
QColor composeOver(const QColor& top, const QColor& bottom) {
  const double ta = top.alphaF(), ba = bottom.alphaF();
  const double a = ta + ba * (1 - ta);
  if (a <= 0) return Qt::transparent;
  auto ch = [&](double t, double b) { return (t * ta + b * ba * (1 - ta)) / a; };
  return QColor::fromRgbF(float(ch(top.redF(), bottom.redF())), float(ch(top.greenF(), bottom.greenF())),
                          float(ch(top.blueF(), bottom.blueF())), float(a));
}

// For rounded and path clips this is the bounding box and not the exact shape. No value means that
// the layer is not one of the three clip kinds.
std::optional<QRectF> clipBoundsOf(const tk::Layer& l) {
  if (auto* c = dynamic_cast<const tk::ClipRectLayer*>(&l)) return c->clipRect();
  if (auto* c = dynamic_cast<const tk::ClipRRectLayer*>(&l)) return c->clipRRect().rect;
  if (auto* c = dynamic_cast<const tk::ClipPathLayer*>(&l)) return c->clipPath().boundingRect();
  return std::nullopt;
}

// A container that renders its children offscreen: the panes beneath it are captured against
// its own content and composited with the source blend.
bool drawsOffscreen(const tk::Layer& l) {
  if (auto* o = dynamic_cast<const tk::OpacityLayer*>(&l)) return o->alpha() < 255;
  return dynamic_cast<const tk::ColorFilterLayer*>(&l) || dynamic_cast<const tk::ImageFilterLayer*>(&l) ||
         dynamic_cast<const tk::ShaderMaskLayer*>(&l) || dynamic_cast<const tk::BackdropFilterLayer*>(&l);
}

int fadeAlphaOf(const tk::Layer& l) {
  if (auto* f = dynamic_cast<const GlassFadeLayer*>(&l)) return f->alpha();
  if (auto* o = dynamic_cast<const tk::OpacityLayer*>(&l)) return o->alpha();
  return 255;
}

// Appends to the description of what was drawn into a band. Equal descriptions let old pixels be
// reused, so whatever affects the pixels has to be written into it, or a change would go
// unnoticed.
void pushTransform(std::vector<double>& drawn, const QTransform& m) {
  for (double v : {m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31(), m.m32(), m.m33()}) drawn.push_back(v);
}

void pushRect(std::vector<double>& drawn, const QRectF& r) {
  for (double v : {r.left(), r.top(), r.width(), r.height()}) drawn.push_back(v);
}

// An address serves as identity in the description. That holds for pictures because the level
// keeps references to them, so a new picture cannot take over the address while the old
// description is still compared.
double identity(const void* p) { return double(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

int glassCaptureGeneration() { return gGeneration; }
// Makes the pictures held by panes out of date in one step, since composite() compares a pane's
// generation with this number.
void advanceGlassCaptureGeneration() { ++gGeneration; }
int glassPanesSuppressed() { return gSuppressed; }
void adjustGlassPanesSuppressed(int delta) { gSuppressed += delta; }

// Folds saturation s and brightness b into one matrix. The luminance weights add up to 1, so each
// colour row sums to b and grey stays grey. With both at 1 the result is exactly the identity,
// which frostFrom() uses to skip the pixel pass.
tk::ColorMatrix glassOptics(double s, double b) {
  const double r = 0.2126 * b * (1 - s), g = 0.7152 * b * (1 - s), bl = 0.0722 * b * (1 - s), d = s * b;
  tk::ColorMatrix m;
  m.m = {float(r + d), float(g), float(bl), 0, 0,  //
         float(r), float(g + d), float(bl), 0, 0,  //
         float(r), float(g), float(bl + d), 0, 0,  //
         0, 0, 0, 1, 0};
  return m;
}

// Finds the flat middle of a pane by insetting rect past its edge effects, or returns an empty
// rectangle when there is none. For a 200 by 100 pane with bezel 12, edge width 1, no rim and
// radius 30, e is 10, b is 12.01 and the inset is 12.01 + 17.99 × 0.2929, about 17.28.
QRectF liquidGlassInner(const QRectF& rect, double radius, QSizeF size, const LiquidGlassStyle& style, bool hasRim) {
  if (style.refraction < 0 || style.zoom != 0) return {};
  const double e = std::max({10.0, style.edgeWidth + 0.67, hasRim ? 5.0 : 0.0});
  const double shorter = std::min(size.width(), size.height());
  double b = std::min(style.bezel, shorter / 4);
  b = std::max(b, e + 0.03 * shorter / 2) + 0.01;
  const double x = std::max(radius - b, 0.0);
  // The factor is 1 - 1/√2, the share of a radius by which a rounded corner cuts into the
  // diagonal, so the rectangle's own corner stays inside the curve.
  const double inset = b + x * 0.2928932188134524;
  const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
  if (isEmptyRect(r)) return {};
  return r;
}

// ---------------------------------------------------------------------------------------------
// Pane layer

GlassPaneLayer::GlassPaneLayer() = default;
GlassPaneLayer::~GlassPaneLayer() = default;

bool GlassPaneLayer::FrostKey::operator==(const FrostKey& o) const {
  const bool samePath = path.has_value() == o.path.has_value() && (!path || *path == *o.path);
  return rect == o.rect && radius == o.radius && samePath && style == o.style && rim == o.rim;
}

QPainterPath GlassPaneLayer::outline() const {
  if (path) return *path;
  return tk::superellipsePath(tk::RRect(rect, borderRadius));
}

// The margin covers an edge stroke that reaches past the outline, with at least 1 for the stroke
// and 1 more for smoothing: an edge width of 2 gives 3.
QRectF GlassPaneLayer::paintBounds() const {
  if (isEmptyRect(rect)) return {};
  const QRectF r = path ? path->boundingRect() : rect;
  const double out = std::max(style.edgeWidth, 1.0) + 1;
  return r.adjusted(-out, -out, out, out);
}

void GlassPaneLayer::collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                                          std::vector<tk::BackdropArea>& out) const {
  const QRectF target = parentToDevice.mapRect(paintBounds()).intersected(deviceClip);
  if (target.isEmpty()) return;
  // The capture margin: blur spread plus refraction and dispersion reach.
  const double f = style.softness + std::max(style.blur, style.hazeBlur);
  const double e = std::max(0.0, -style.refraction) + style.dispersion;
  // With softness 1, blur 10, a smaller haze blur, refraction -6, no dispersion and a scale of 2,
  // f is 11 and e is 6, so the reach is (33 + 6 + 2) × 2 + 1 = 83 device pixels. Positive
  // refraction adds nothing.
  const double reach = std::ceil((3 * f + e + 2) * scaleOf(parentToDevice)) + 1;
  QRectF sample = target.adjusted(-reach, -reach, reach, reach);
  if (hold) sample = sample.united(parentToDevice.mapRect(*hold));
  // The target is rounded outwards to whole pixels, while the sample area keeps its fractions.
  out.push_back({QRectF(target.toAlignedRect()), sample});
}

void GlassPaneLayer::drawFrost(tk::Canvas& canvas, bool overCapture, bool withShine) const {
  // Paints tint, edge and inner line, and optionally the rim's shine. Without a capture
  // underneath, the tint's alpha is raised by 0.2 and capped: 0.3 becomes 0.5 and 0.9 becomes 1.
  tk::Paint fill = tk::Paint::ofColor(style.tint);
  if (!overCapture) {
    QColor c = style.tint;
    c.setAlphaF(float(std::min(c.alphaF() + 0.2, 1.0)));
    fill.color = c;
  }
  const auto white = [](double a) { return QColor::fromRgbF(1, 1, 1, float(std::clamp(a, 0.0, 1.0))); };
  tk::Paint edge;
  edge.style = tk::PaintingStyle::stroke;
  edge.strokeWidth = style.edgeWidth;
  edge.shader = tk::Shader::linear(rect.topLeft(), rect.bottomRight(),
                                   {white(style.edgeLight), white(0.15 * style.edgeLight), white(0.5 * style.edgeLight)});
  tk::Paint innerLine;
  innerLine.style = tk::PaintingStyle::stroke;
  innerLine.color = QColor::fromRgbF(0, 0, 0, float(std::clamp((style.innerShadow + style.innerShadowFarOrNear()) / 2 * 0.3, 0.0, 1.0)));
  if (path) {
    canvas.drawPath(*path, fill);
    // This stroke is centred on the path and the callers clip to the outline, so its outer half is
    // cut away; doubling the width leaves edgeWidth visible. The 1.34 below is likewise twice the
    // 0.67 used for plain corners.
    edge.strokeWidth = 2 * style.edgeWidth;
    canvas.drawPath(*path, edge);
    innerLine.strokeWidth = 1.34;
    canvas.drawPath(*path, innerLine);
    return;
  }
  const tk::RRect shape(rect, borderRadius);
  canvas.drawPath(tk::superellipsePath(shape), fill);
  // Shrinks rectangle and radii by the same amount, which keeps the strokes parallel to the
  // outline and inside it. If nothing is left, the empty path draws nothing.
  auto deflated = [&](double by) {
    const QRectF r = rect.adjusted(by, by, -by, -by);
    if (isEmptyRect(r)) return QPainterPath();
    auto less = [by](tk::Radius x) { return tk::Radius{std::max(x.x - by, 0.0), std::max(x.y - by, 0.0)}; };
    return tk::superellipsePath(tk::RRect(r, {less(borderRadius.topLeft), less(borderRadius.topRight),
                                              less(borderRadius.bottomLeft), less(borderRadius.bottomRight)}));
  };
  if (style.edgeWidth > 0) canvas.drawPath(deflated(style.edgeWidth / 2), edge);
  innerLine.strokeWidth = 0.67;
  canvas.drawPath(deflated(0.335), innerLine);
  if (rim && withShine) rim->paintShine(canvas, rect, borderRadius.topLeft.x);
}

void GlassPaneLayer::frostFrom(tk::Canvas& canvas, const QImage& image, const GlassHostValues& v, tk::BlendMode blend,
                               const LiquidGlassStyle& s) const {
  canvas.save();
  canvas.clipPath(outline(), true);
  const tk::ColorMatrix optics = glassOptics(s.saturation, s.brightness);
  const bool neutral = optics.m == tk::ColorMatrix::identity().m;
  // The four values at k map atlas pixels to pane coordinates as offset and scale, and are
  // inverted here. An offset of -100 with a scale of 2 puts the pane's left edge at atlas pixel
  // 50, and a pane 80 wide covers 40 pixels. A zero scale cannot be inverted and is skipped.
  auto drawFrom = [&](int k, double opacity) {
    if (v[k + 2] == 0 || v[k + 3] == 0) return;
    const double left = -v[k] / v[k + 2], top = -v[k + 1] / v[k + 3];
    const QRectF src(left, top, rect.width() / v[k + 2], rect.height() / v[k + 3]);
    // Only the pane's part of the atlas, colour-corrected once here rather than at every
    // playback of the recorded picture.
    const QRect part = src.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(image.rect());
    if (part.isEmpty()) return;
    QImage piece = image.copy(part);
    if (!neutral) tk::applyColorMatrix(piece, optics);
    tk::Paint p;
    p.blendMode = blend;
    p.color = QColor::fromRgbF(0, 0, 0, float(opacity));
    canvas.drawImageRect(piece, src.translated(-part.topLeft()), rect, p);
  };
  // The order matters: main blur first, haze over it at its own strength, then the veil colour
  // that was held back from the atlas.
  drawFrom(0, 1);
  if (v[18] > 0) drawFrom(10, std::min(v[18], 1.0));
  if (v[22] > 0) canvas.drawColor(QColor::fromRgbF(float(v[19]), float(v[20]), float(v[21]), float(v[22])));
  canvas.restore();
  // Input 8 is logical pixels per device pixel.
  const double scale = v[8] > 0 ? 1 / v[8] : 1;
  const FrostKey key{rect, borderRadius, path, style, rim};
  // Tint and edges do not depend on the backdrop, so their image outlives a capture and is redrawn
  // when the scale or one of the key's values changes.
  if (_decor.isNull() || _decorScale != scale || !_decorKey || !(*_decorKey == key)) {
    // Whole device pixels from the outline's corner (a pixel of reach for its edge), so the
    // picture lands on the pixels it was drawn for.
    const QRectF bounds = outline().boundingRect().adjusted(-1, -1, 1, 1);
    _decorOrigin = QPointF(std::floor(bounds.left() * scale) / scale, std::floor(bounds.top() * scale) / scale);
    const QSize size(int(std::ceil((bounds.right() - _decorOrigin.x()) * scale)),
                     int(std::ceil((bounds.bottom() - _decorOrigin.y()) * scale)));
    // An image with no pixels cannot be painted on, so it is at least 1 by 1.
    _decor = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    _decor.fill(Qt::transparent);
    QPainter painter(&_decor);
    tk::PainterCanvas decor(&painter, QRectF(_decor.rect()));
    decor.scale(scale, scale);
    decor.translate(-_decorOrigin.x(), -_decorOrigin.y());
    decor.clipPath(outline(), true);
    drawFrost(decor, true);
    _decorScale = scale;
    _decorKey = key;
  }
  canvas.drawImageRect(_decor, QRectF(_decor.rect()), QRectF(_decorOrigin, QSizeF(_decor.size()) / scale), tk::Paint{});
}

// Edges are passed as left, top, right and bottom, not as a size. Four zeros mean that there is no
// flat interior.
std::array<double, 4> GlassPaneLayer::innerValues(const LiquidGlassStyle& s) const {
  if (!inner) return {0, 0, 0, 0};
  const QRectF r = liquidGlassInner(inner->first, inner->second, rect.size(), s, rim.has_value());
  if (r.isNull()) return {0, 0, 0, 0};
  return {r.left(), r.top(), r.right(), r.bottom()};
}

// The order of these values is the shader's input layout, following the six leading inputs and the
// host values. A value added or moved here shifts all that come after it, so the program has to
// change along with it.
std::vector<double> GlassPaneLayer::look(const LiquidGlassStyle& s) const {
  std::vector<double> out;
  out.reserve(256);
  out.insert(out.end(), {rect.width(), rect.height(), s.bezel, s.blur, borderRadius.topLeft.x, borderRadius.topRight.x,
                         borderRadius.bottomRight.x, borderRadius.bottomLeft.x});
  const auto curves = liquidGlassCornerCurves(rect.size(), borderRadius);
  out.insert(out.end(), curves.begin(), curves.end());
  out.insert(out.end(), {s.refraction, s.saturation, s.brightness, s.tint.redF(), s.tint.greenF(), s.tint.blueF(),
                         s.tint.alphaF(), s.edgeLight, s.edgeWidth, s.zoom, glow.center.x(), glow.center.y(),
                         glow.strength, s.shade, glow.radius, glow.focus, s.innerShadow, s.dispersion, s.softness,
                         s.sheen, s.sheenWidth, s.sheenOffset, s.innerShadowFarOrNear()});
  // Tells the program the kind of outline: 0 for corners, 1 for a path, 2 for a merged shape.
  out.push_back(!path ? 0 : isGoo ? 2 : 1);
  out.insert(out.end(), profile.begin(), profile.end());
  const auto shine = rim ? rim->uniforms(rect.size(), borderRadius.topLeft.x) : glassNoShine();
  out.insert(out.end(), shine.begin(), shine.end());
  out.insert(out.end(), goo.begin(), goo.end());
  const auto in = innerValues(s);
  out.insert(out.end(), in.begin(), in.end());
  return out;
}

void GlassPaneLayer::captureFrom(int gen, const QImage& image, const GlassHostValues& values, tk::BlendMode blend,
                                 const LiquidGlassStyle& s) {
  // Set before the early return below, so a picture that is reused still counts as current.
  generation = gen;
  std::vector<double> inputs{double(image.width()), double(image.height()), -rect.left(), -rect.top(), 1.0, 1.0};
  inputs.insert(inputs.end(), values.begin(), values.end());
  const auto l = look(s);
  inputs.insert(inputs.end(), l.begin(), l.end());
  CaptureKey key{image.cacheKey(), path ? static_cast<const void*>(&*path) : nullptr, blend, program.get(), inputs};
  _inputs = std::move(inputs);
  // Same atlas pixels, same inputs: the recorded picture is kept and no recomposite is asked for.
  // This works because snapshot() hands back the old image, with its old cache key, when nothing
  // in it changed.
  if (_held && _captureKey && *_captureKey == key) return;
  tk::RecordingCanvas canvas;
  if (program) {
    // The shader object is made once and kept until dropCaptured(). If the program cannot supply
    // one, the painted fallback is used.
    if (!_shader) _shader = program->makeShader();
    if (_shader) {
      for (size_t i = 0; i < _inputs.size(); ++i) _shader->setFloat(int(i), float(_inputs[i]));
      _shader->setImage(0, image);
      // Input 14 is logical pixels per device pixel.
      _shader->setPixelRatio(_inputs[14] > 0 ? 1 / _inputs[14] : 1);
      _shader->setBlendMode(blend);
      canvas.save();
      canvas.clipPath(outline(), true);
      _shader->fillRect(canvas, rect);
      canvas.restore();
    } else {
      frostFrom(canvas, image, values, blend, s);
    }
  } else {
    frostFrom(canvas, image, values, blend, s);
  }
  _held = canvas.endRecording();
  _captureKey = std::move(key);
  markNeedsRecomposite();
}

// The key goes together with the picture, so that the next captureFrom() records again whatever
// its inputs are.
void GlassPaneLayer::dropCaptured() {
  _held.reset();
  _captureKey.reset();
  _shader.reset();
}

void GlassPaneLayer::composite(tk::Canvas& canvas) const {
  if (gSuppressed > 0 || isEmptyRect(rect)) return;
  // A current generation without a picture means that place() turned the pane away, so nothing is
  // drawn. Plain frost is for panes that no capture has dealt with.
  if (generation == gGeneration) {
    if (_held) canvas.drawPicture(_held);
    return;
  }
  if (gReplaying > 0) return;  // a pane not yet captured is no one's backdrop
  const_cast<GlassPaneLayer*>(this)->dropCaptured();
  const FrostKey key{rect, borderRadius, path, style, rim};
  // On a device canvas under a plain scale, a pane that stays put is drawn from an image of its
  // frost in device pixels: the same pixels as drawing the vectors, at the cost of one copy.
  const QTransform t = canvas.transform();
  // Rotation, shear, mirroring or a recording canvas rule out the cached image, as its pixels
  // could not be laid one to one onto the device.
  if (dynamic_cast<tk::PainterCanvas*>(&canvas) && t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0) {
    const QRectF device = t.mapRect(outline().boundingRect().adjusted(-1, -1, 1, 1));
    const QPoint origin(int(std::floor(device.left())), int(std::floor(device.top())));
    const QSize size(int(std::ceil(device.right())) - origin.x(), int(std::ceil(device.bottom())) - origin.y());
    if (size.width() > 0 && size.height() > 0 && size.width() <= 4096 && size.height() <= 4096) {
      // The key holds the fraction of a pixel by which the pane is offset, not its position.
      // Moving by a whole pixel shifts origin along with it, so the image can be kept.
      PlainKey placed{key, t.m11(), t.m22(), t.dx() - origin.x(), t.dy() - origin.y()};
      // The image is made on the second drawing with an equal key. The first one stores the key
      // and draws vectors, so a pane whose scale or fraction changes on every frame does not pay
      // for an image each time.
      if (_plainKey && *_plainKey == placed) {
        if (_plain.isNull() || _plain.size() != size) rasterisePlainFrost(t, origin, size);
        // The image's pixels onto the device pixels from `origin`, one to one.
        const QRectF to((origin.x() - t.dx()) / t.m11(), (origin.y() - t.dy()) / t.m22(), size.width() / t.m11(),
                        size.height() / t.m22());
        canvas.drawImageRect(_plain, QRectF(_plain.rect()), to, tk::Paint{});
        // The shine adds to the pixels beneath, which the image does not hold.
        if (rim && !path) {
          canvas.save();
          canvas.clipPath(outline(), true);
          rim->paintShine(canvas, rect, borderRadius.topLeft.x);
          canvas.restore();
        }
        return;
      }
      _plainKey = std::move(placed);
      _plain = QImage();
    }
  }
  // The recorded picture is in the pane's own coordinates, so it survives a change of transform
  // and is renewed when the look changes.
  if (!_frost || !_frostKey || !(*_frostKey == key)) {
    tk::RecordingCanvas rec;
    drawFrost(rec, false);
    _frost = rec.endRecording();
    _frostKey = key;
    ++_frostRecordings;
  }
  canvas.save();
  canvas.clipPath(outline(), true);
  canvas.drawPicture(_frost);
  canvas.restore();
}

void GlassPaneLayer::rasterisePlainFrost(const QTransform& device, QPoint origin, QSize size) const {
  _plain = QImage(size, QImage::Format_ARGB32_Premultiplied);
  _plain.fill(Qt::transparent);
  QPainter painter(&_plain);
  tk::PainterCanvas into(&painter, QRectF(_plain.rect()));
  // Calls on the canvas apply to the drawing in reverse order: the device transform comes first,
  // and the result is then moved so that origin lands on the image's first pixel.
  into.translate(-origin.x(), -origin.y());
  into.concat(device);
  into.clipPath(outline(), true);
  drawFrost(into, false, false);
  ++_frostRasters;
}

// ---------------------------------------------------------------------------------------------
// Fade and veil layers

void GlassFadeLayer::setAlpha(int a) {
  if (a == _alpha) return;
  _alpha = a;
  markNeedsBoundsUpdate();
}

void GlassFadeLayer::composite(tk::Canvas& canvas) const {
  if (_alpha == 0) return;
  canvas.save();
  canvas.translate(offset().x(), offset().y());
  // A layer is needed so that overlapping children fade as one picture; at full opacity that cost
  // is avoided.
  if (_alpha < 255) {
    tk::Paint p;
    p.color = QColor(0, 0, 0, _alpha);
    canvas.saveLayer(std::nullopt, p);
    compositeChildren(canvas);
    canvas.restore();
  } else {
    compositeChildren(canvas);
  }
  canvas.restore();
}

void GlassVeilLayer::set(const QColor& color, const QRectF& rect) {
  if (color == _color && rect == _rect) return;
  _color = color;
  _rect = rect;
  markNeedsBoundsUpdate();
}

// The colour goes beneath the children. Replay relies on this when it holds the colour back and
// then walks the children above it.
void GlassVeilLayer::composite(tk::Canvas& canvas) const {
  if (_color.alpha() > 0) canvas.drawRect(_rect, tk::Paint::ofColor(_color));
  compositeChildren(canvas);
}

// ---------------------------------------------------------------------------------------------
// Host layer: gathering, placement, levels, atlas, publishing

struct GlassHostLayer::Behind {
  GlassPaneLayer* layer = nullptr;
  LiquidGlassStyle style;
  QTransform toHost;
  // The container whose content counts as backdrop: the host, or the nearest ancestor that draws
  // offscreen.
  const tk::ContainerLayer* owner = nullptr;
  QTransform ownerToHost;  // the owner's content coordinates to the host's
  std::vector<const tk::ContainerLayer*> ancestors;
  bool isHaze = false;
  // All three are in host coordinates: the pane's own area, the area that decides which panes it
  // depends on, and the area copied into the atlas.
  QRectF device, reach, capture;
  double texelScale = 1, texelBlur = 0, sigma = 0;
  QSize texelSize;
  QRect slot;
  int level = 0;
  // Points into the list of haze records that run() owns, so it is valid while run() is at work.
  Behind* hazePass = nullptr;
  QColor veil = Qt::transparent;
  bool hasAncestor(const tk::Layer* l) const { return std::find(ancestors.begin(), ancestors.end(), l) != ancestors.end(); }
};

struct GlassCapture {
  using Behind = GlassHostLayer::Behind;
  const GlassHostLayer& host;
  std::vector<std::unique_ptr<Behind>> records;

  // Walks depth first in paint order, so a record's position tells what lies beneath it. run()
  // compares each pane just with earlier records and relies on that order.
  void gather(const tk::ContainerLayer& container, const QTransform& toHost, const tk::ContainerLayer* owner,
              const QTransform& ownerToHost, std::vector<const tk::ContainerLayer*>& stack) {
    stack.push_back(&container);
    for (const auto& child : container.children()) {
      if (!child) continue;
      if (auto* pane = dynamic_cast<GlassPaneLayer*>(child.get())) {
        LiquidGlassStyle s = pane->style;
        // Standard quality does without the second blur pass: a haze turns into the main blur, and
        // dispersion is dropped. This changes the copy of the style, so the pane keeps its own
        // values.
        if (host.quality == LiquidGlassQuality::standard && (s.haze != 0 || s.dispersion != 0)) {
          if (s.haze > 0) s.blur = s.hazeBlur;
          s.haze = s.hazeBlur = s.dispersion = 0;
        }
        const double scale = scaleOf(toHost);
        if (pane->steadyFrost && scale > 0) {
          // place() multiplies the blur by the scale, so dividing first keeps its size on screen:
          // 12 at scale 2 is stored as 6 and comes out as 12 again.
          s.blur /= scale;
          s.hazeBlur /= scale;
        }
        auto r = std::make_unique<Behind>();
        r->layer = pane;
        r->style = s;
        r->toHost = toHost;
        r->owner = owner;
        r->ownerToHost = ownerToHost;
        r->ancestors = stack;
        records.push_back(std::move(r));
      } else if (auto* c = dynamic_cast<const tk::ContainerLayer*>(child.get())) {
        const QTransform inner = c->transformToParent() * toHost;
        // An offscreen container becomes the owner for what it contains, and its matrix is the
        // starting point for the replay.
        if (drawsOffscreen(*c)) gather(*c, inner, c, inner, stack);
        else gather(*c, inner, owner, ownerToHost, stack);
      }
    }
    stack.pop_back();
  }

  static QRectF mapped(const QTransform& m, const QRectF& r) { return m.mapRect(r); }

  // Chooses the capture area and atlas resolution for one pass of a pane. It returns false, and
  // forgets any stored placement, when the pane has no area, no scale or lies outside the host.
  bool place(Behind& r) {
    GlassPaneLayer& pane = *r.layer;
    const double b = r.isHaze ? r.style.hazeBlur : r.style.blur;
    const double s = scaleOf(r.toHost);
    r.device = mapped(r.toHost, pane.rect);
    if (s == 0 || isEmptyRect(r.device) || !overlaps(r.device, host.bounds)) {
      pane.mainPlacement.reset();
      pane.hazePlacement.reset();
      return false;
    }
    const QRectF holdArea = pane.hold ? r.device.united(mapped(r.toHost, *pane.hold)) : r.device;
    const double e = std::max(0.0, -r.style.refraction) + r.style.dispersion;
    const double f = r.style.softness + b;
    const double reachBy = (2.5 * f + e) * s;
    r.reach = holdArea.adjusted(-reachBy, -reachBy, reachBy, reachBy);
    // The capture margin uses 3 times the blur, where the reach above uses 2.5, so the atlas holds
    // slightly more than the area that decides the order.
    const double g = (3 * f + e + 2) * s;
    const QRectF needed = r.device.adjusted(-g, -g, g, g).intersected(host.bounds);
    const QRectF candidate = holdArea.adjusted(-g, -g, g, g).intersected(host.bounds);
    const double longer = std::max(candidate.width(), candidate.height());
    double blur = b;
    if (!r.isHaze && pane.hold && pane.program && pane.holdFrost) blur = std::min(blur, *pane.holdFrost);
    const double dpr = host.devicePixelRatio;
    // m is the number of device pixels per texel; a strong blur hides the loss of detail. Blur 5
    // at scale 1 and pixel ratio 2 gives m = 5 and t = 0.4, so x is 2 texels.
    int m = std::clamp(int(std::floor(blur * s * dpr / 2)), 1, 8);
    // Raises m until the longer side is at most about 2048 texels: 3000 units at ratio 2 are 6000
    // pixels and need at least 3.
    m = std::max(m, int(std::ceil(longer * dpr / 2048)));
    const double t = dpr / m;
    const double x = blur * s * t;
    // Shrinking by 2 or more is counted as half a texel of blur, and blurs add up as squares, so
    // it is taken off that way: x = 2 leaves a sigma of √3.75, about 1.94.
    const double u = m >= 2 ? 0.5 : 0;
    const double sigma = x > u ? std::sqrt(x * x - u * u) : 0;
    std::optional<GlassPlacement>& stored = r.isHaze ? pane.hazePlacement : pane.mainPlacement;
    GlassPlacement placement;
    // A held pane keeps its earlier placement while the scale is equal, the sigma lies between 90
    // and 100 percent of the stored one, and the stored area still covers what is needed. Slot
    // size and area then stay put during an animation, and equal content can be reused.
    if (pane.hold && stored && stored->texelScale == t && sigma >= 0.9 * stored->sigma && sigma <= stored->sigma &&
        stored->capture.contains(needed)) {
      placement = *stored;
    } else {
      // Rounds the area outwards to whole texels, counted from the host's origin, so captures at
      // the same scale share one grid.
      const double l = std::floor(candidate.left() * t), tp = std::floor(candidate.top() * t);
      const double rt = std::ceil(candidate.right() * t), bt = std::ceil(candidate.bottom() * t);
      placement.capture = QRectF(QPointF(l / t, tp / t), QPointF(rt / t, bt / t));
      placement.texelSize = QSize(int(rt - l), int(bt - tp));
      placement.texelBlur = std::max(x, u);
      placement.sigma = sigma;
      placement.texelScale = t;
    }
    if (pane.hold) stored = placement;
    else stored.reset();
    r.texelScale = placement.texelScale;
    r.texelBlur = placement.texelBlur;
    r.sigma = placement.sigma;
    r.capture = placement.capture;
    r.texelSize = placement.texelSize;
    return !placement.texelSize.isEmpty();
  }

  // Replays what lies behind record r beneath `container` into the band canvas.
  struct Replay {
    tk::Canvas& canvas;
    std::vector<double>& drawn;
    std::vector<tk::PictureRef>& keep;
    const Behind& r;
    // A veil colour that covers the capture evenly is held back here. If something is drawn after
    // it, it is flushed first; if it is still waiting at the end, it goes to the pane as a plain
    // colour, so a fading veil need not change the atlas.
    std::optional<QColor> pending;
    std::vector<std::pair<const tk::ContainerLayer*, QTransform>> stack;  // entered, with their inner matrix

    void flushPending() {
      if (!pending) return;
      canvas.drawColor(*pending);
      // The markers -1 here and -2 after a container separate kinds of entry in the description.
      drawn.push_back(-1);
      drawn.push_back(double(pending->rgba64().toArgb32()));
      pending.reset();
    }

    bool mayShow(const tk::Layer& l, const QTransform& parent) const {
      if (fadeAlphaOf(l) == 0) return false;
      if (auto clip = clipBoundsOf(l)) return overlaps(parent.mapRect(*clip), r.capture);
      return true;
    }

    // True when the veil reaches the capture as one flat colour: it covers the whole area, and no
    // container entered below the owner fades it or clips within the area. The owner is skipped,
    // since its own effect applies to the finished content.
    bool liesEvenly(const GlassVeilLayer& veil, const QTransform& top) const {
      if (!axisAligned(top) || !top.mapRect(veil.rect()).contains(r.capture)) return false;
      for (const auto& [c, inner] : stack) {
        if (c == r.owner) continue;
        if (fadeAlphaOf(*c) < 255) return false;
        if (auto clip = clipBoundsOf(*c); clip && !inner.mapRect(*clip).contains(r.capture)) return false;
      }
      return true;
    }

    // Snaps pictures of an axis-aligned backdrop to whole texels.
    QPointF wholeTexelShift(const QTransform& m) const {
      if (!axisAligned(m)) return {};
      const double t = r.texelScale;
      // Gives the shift in the container's own units. With an offset of 10.3, t = 0.5 and scale 1,
      // the position is 5.15 texels; moving by -0.3 brings it to 5.
      auto shift = [t](double d, double s) { return s != 0 ? (std::round(d * t) - d * t) / (s * t) : 0.0; };
      return {shift(m.dx(), m.m11()), shift(m.dy(), m.m22())};
    }

    void drawLayer(const tk::Layer& l, const QTransform& parent, const tk::PictureRef* picture) {
      flushPending();
      canvas.save();
      const QPointF d = wholeTexelShift(parent);
      if (!d.isNull()) canvas.translate(d.x(), d.y());
      if (picture) {
        canvas.drawPicture(*picture);
        drawn.push_back(identity(picture->get()));
        keep.push_back(*picture);
      } else {
        // The counter is raised around the call so that panes inside this layer which are not yet
        // captured leave the backdrop empty instead of painting plain frost into it.
        ++gReplaying;
        l.composite(canvas);
        --gReplaying;
        drawn.push_back(identity(&l));
        // A layer can change while its address stays the same, so its version goes into the
        // description as well.
        drawn.push_back(double(l.version()));
      }
      canvas.restore();
    }

    // `matrix` maps the container's content coordinates to the host's.
    bool walk(const tk::ContainerLayer& container, const QTransform& matrix, bool isRoot) {
      // Draws children in order until it meets the pane itself and then returns true up through
      // the levels, since whatever follows is painted above the pane. Each way out has to pop the
      // stack entry, and the caller restores its canvas saves before passing the result on.
      stack.emplace_back(&container, matrix);
      for (const auto& child : container.children()) {
        if (!child) continue;
        if (child.get() == r.layer) {
          stack.pop_back();
          return true;
        }
        if (auto* pane = dynamic_cast<const GlassPaneLayer*>(child.get())) {
          // Panes on lower levels were published before this snapshot, so their pictures are
          // ready. One with an older generation is left out.
          if (pane->generation == gGeneration && pane->heldPicture() && overlaps(matrix.mapRect(pane->rect), r.capture))
            drawLayer(*pane, matrix, &pane->heldPicture());
        } else if (auto* pic = dynamic_cast<const tk::PictureLayer*>(child.get())) {
          if (!pic->picture()) continue;
          // Pictures may paint beyond their stated bounds, so 64 units are allowed on each side
          // before one is skipped.
          const QRectF b = pic->picture()->bounds().adjusted(-64, -64, 64, 64);
          if (overlaps(matrix.mapRect(b), r.capture)) drawLayer(*pic, matrix, &pic->picture());
        } else if (auto* veil = dynamic_cast<const GlassVeilLayer*>(child.get()); veil && !r.hasAncestor(veil) &&
                                                                                   veil->color().alpha() > 0 &&
                                                                                   liesEvenly(*veil, matrix)) {
          pending = pending ? composeOver(veil->color(), *pending) : veil->color();
          if (!veil->children().empty() && veil->hasChildren()) {
            // Its children are content above the veil colour.
            if (walkChildren(*veil, matrix)) {
              stack.pop_back();
              return true;
            }
          }
        } else if (auto* c = dynamic_cast<const tk::ContainerLayer*>(child.get())) {
          // An ancestor of the pane is entered step by step, with its transform, clip and fade
          // repeated on the canvas, because the walk must stop partway through it. Other
          // containers are drawn whole.
          if (r.hasAncestor(c)) {
            const QTransform inner = c->transformToParent() * matrix;
            canvas.save();
            canvas.concat(c->transformToParent());
            if (auto clip = clipBoundsOf(*c)) canvas.clipRect(*clip, true);
            const int alpha = fadeAlphaOf(*c);
            if (alpha < 255) {
              tk::Paint p;
              p.color = QColor(0, 0, 0, alpha);
              canvas.saveLayer(std::nullopt, p);
            }
            pushTransform(drawn, c->transformToParent());
            const bool reached = walk(*c, inner, false);
            if (alpha < 255) canvas.restore();
            canvas.restore();
            drawn.push_back(-2);
            if (reached) {
              stack.pop_back();
              return true;
            }
          } else if (mayShow(*c, matrix) && overlaps(matrix.mapRect(c->paintBounds()), r.capture)) {
            drawLayer(*c, matrix, nullptr);
          }
        }
      }
      (void)isRoot;
      stack.pop_back();
      return false;
    }

    bool walkChildren(const tk::ContainerLayer& veil, const QTransform& matrix) { return walk(veil, matrix, false); }
  };

  // Draws every record's backdrop into the level's atlas (reusing the last one when nothing
  // drawn into it changed).
  QImage snapshot(size_t level, std::vector<Behind*>& list) {
    // Records with equal blur share a band, which is then blurred in one go. A record without blur
    // gets a group of its own, so it can be reused independently of others.
    struct Group {
      double sigma;
      std::vector<Behind*> members;
    };
    std::vector<Group> groups;
    for (Behind* r : list) {
      auto it = r->sigma == 0 ? groups.end()
                              : std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.sigma == r->sigma; });
      if (it == groups.end()) groups.push_back({r->sigma, {r}});
      else it->members.push_back(r);
    }
    std::vector<GlassHostLayer::Band> bands;
    std::vector<tk::PictureRef> pictures;
    std::vector<tk::PictureRef> keep;
    int x = 0, y = 0, columnWidth = 0, atlasWidth = 0, atlasHeight = 0;
    for (const Group& g : groups) {
      size_t i = 0;
      while (i < g.members.size()) {
        // One band: as many of the group's records as fit below the side limit.
        int height = 0, width = 0;
        size_t end = i;
        // The first record is taken whatever its height, or the loop would never advance. Leaving
        // out 32 makes room for the rounding that follows.
        while (end < g.members.size() && (end == i || height + g.members[end]->texelSize.height() <= kMaxAtlasSide - 32)) {
          height += g.members[end]->texelSize.height();
          width = std::max(width, g.members[end]->texelSize.width());
          ++end;
        }
        // Rounds up to multiples of 32, so 70 becomes 96. Small changes in a pane's size then
        // often leave the atlas layout alone.
        const int bw = (width + 31) / 32 * 32, bh = (height + 31) / 32 * 32;
        if (y + bh > kMaxAtlasSide && y > 0) {  // a new column
          x += columnWidth;
          y = 0;
          columnWidth = 0;
        }
        GlassHostLayer::Band band{{}, QRect(x, y, bw, bh), g.sigma};
        band.drawn = {g.sigma, double(bw), double(bh)};
        tk::RecordingCanvas canvas;
        canvas.drawColor(Qt::transparent, tk::BlendMode::src);
        int sy = 0;
        for (size_t k = i; k < end; ++k) {
          Behind& r = *g.members[k];
          r.slot = QRect(x, y + sy, r.texelSize.width(), r.texelSize.height());
          const QRect local(0, sy, r.texelSize.width(), r.texelSize.height());
          sy += r.texelSize.height();
          pushRect(band.drawn, local);
          pushRect(band.drawn, r.capture);
          pushTransform(band.drawn, r.ownerToHost);
          // Read from the bottom up, this chain takes the owner's content to host coordinates,
          // moves the capture's corner to zero, scales to texels and shifts to the record's place
          // in the band. The clip keeps neighbours in the band untouched.
          canvas.save();
          canvas.clipRect(local);
          canvas.translate(local.left(), local.top());
          canvas.scale(r.texelScale, r.texelScale);
          canvas.translate(-r.capture.left(), -r.capture.top());
          canvas.concat(r.ownerToHost);
          Replay replay{canvas, band.drawn, keep, r, std::nullopt, {}};
          replay.walk(*r.owner, r.ownerToHost, true);
          r.veil = replay.pending.value_or(Qt::transparent);
          canvas.restore();
        }
        bands.push_back(std::move(band));
        pictures.push_back(canvas.endRecording());
        columnWidth = std::max(columnWidth, bw);
        atlasWidth = std::max(atlasWidth, x + bw);
        y += bh;
        atlasHeight = std::max(atlasHeight, y);
        i = end;
      }
    }
    auto& levels = host._levels;
    if (level < levels.size()) {
      const auto& old = levels[level];
      const bool same = old.image.size() == QSize(atlasWidth, atlasHeight) && old.bands.size() == bands.size() &&
                        std::equal(bands.begin(), bands.end(), old.bands.begin(), [](const auto& a, const auto& b) {
                          return a.rect == b.rect && a.drawn == b.drawn;
                        });
      // Handing back the same image also keeps its cache key, which lets captureFrom() skip
      // recording.
      if (same) return old.image;
    }
    // A band drawn into the previous atlas from an equal description is copied from there.
    const GlassHostLayer::Level* previous = level < levels.size() ? &levels[level] : nullptr;
    const QSize size(std::max(atlasWidth, 1), std::max(atlasHeight, 1));
    QImage image;
    // Filling detaches the spare, which gives it a new cache key: nothing keyed by the old
    // pixels can take it for them.
    if (previous && levels[level].spare.size() == size && levels[level].spare.isDetached()) image = std::move(levels[level].spare);
    else image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // These point into the old level's bands, so that level must not be replaced until the pixels
    // have been copied.
    std::vector<const GlassHostLayer::Band*> copies(bands.size(), nullptr);
    if (previous)
      for (size_t b = 0; b < bands.size(); ++b)
        for (const GlassHostLayer::Band& o : previous->bands)
          if (o.rect.size() == bands[b].rect.size() && o.drawn == bands[b].drawn &&
              previous->image.rect().contains(o.rect)) {
            copies[b] = &o;
            break;
          }
    {
      // The painter lives in its own block because it has to be finished before the code below
      // works on the image's pixels directly.
      QPainter painter(&image);
      tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
      for (size_t b = 0; b < bands.size(); ++b) {
        if (copies[b]) continue;
        const QRectF rect(bands[b].rect);
        canvas.save();
        canvas.clipRect(rect);
        canvas.translate(rect.left(), rect.top());
        canvas.drawPicture(pictures[b]);
        canvas.restore();
      }
    }
    // Each band is blurred as a whole with clamped edges; copied bands were blurred before.
    for (size_t b = 0; b < bands.size(); ++b) {
      if (copies[b]) {
        copyPixels(previous->image, copies[b]->rect, image, bands[b].rect.topLeft());
        ++host._bandsCopied;
      } else if (bands[b].sigma > 0) {
        tk::boxBlurArea(image, bands[b].rect, bands[b].sigma);
      }
    }
    ++host._atlasRenders;
    if (level < levels.size()) {
      // The image just replaced becomes the spare, so renders of an unchanged size can alternate
      // between two buffers instead of allocating.
      QImage last = std::move(levels[level].image);
      levels[level] = {std::move(bands), image, std::move(keep), std::move(last)};
    } else {
      levels.push_back({std::move(bands), image, std::move(keep), QImage()});
    }
    return image;
  }

  static std::array<double, 8> sampling(const Behind& r) {
    // Returns offset, scale and sampling limits for a pane. With t = 0.5, scale 1, a slot at 100
    // and the pane 20 units into the capture, its left edge is at texel 110, stored as offset -220
    // and scale 2. The limits lie half a texel inside the slot, 100.5 to 139.5 for a width of 40,
    // so that filtering does not pick up a neighbour.
    const QTransform& m = r.toHost;
    const QRectF& p = r.layer->rect;
    const double t = r.texelScale;
    const QRectF s(r.slot);
    return {-((m.m11() * p.left() + m.dx() - r.capture.left()) * t + s.left()) / (m.m11() * t),
            -((m.m22() * p.top() + m.dy() - r.capture.top()) * t + s.top()) / (m.m22() * t),
            1 / (m.m11() * t),
            1 / (m.m22() * t),
            s.left() + 0.5,
            s.top() + 0.5,
            s.left() + s.width() - 0.5,
            s.top() + s.height() - 0.5};
  }

  void publish(const Behind& r, const QImage& image) {
    GlassHostValues v{};
    const auto main = sampling(r);
    std::copy(main.begin(), main.end(), v.begin());
    // Logical pixels per device pixel: a ratio of 2 and a scale of 1.5 give 1/3.
    v[8] = 1 / (host.devicePixelRatio * scaleOf(r.toHost));
    v[9] = r.texelBlur;
    // The scales are 1 and not 0, so inverting this mapping stays possible when there is no haze.
    const std::array<double, 8> noHaze{0, 0, 1, 1, 0, 0, 0, 0};
    const auto haze = r.hazePass ? sampling(*r.hazePass) : noHaze;
    std::copy(haze.begin(), haze.end(), v.begin() + 10);
    v[18] = r.hazePass ? r.style.haze : 0;
    v[19] = r.veil.redF();
    v[20] = r.veil.greenF();
    v[21] = r.veil.blueF();
    v[22] = r.veil.alphaF();
    // Inside an offscreen container the pane's result replaces the pixels beneath it, since its
    // capture already holds that content; directly under the host it is blended over them.
    const tk::BlendMode blend = r.owner == &host ? tk::BlendMode::srcOver : tk::BlendMode::src;
    r.layer->captureFrom(gGeneration, image, v, blend, r.style);
  }

  void run() {
    ++gGeneration;
    std::vector<const tk::ContainerLayer*> stack;
    gather(host, QTransform(), &host, QTransform(), stack);
    std::set<const GlassPaneLayer*> found;
    std::vector<std::weak_ptr<GlassPaneLayer>> published;
    for (const auto& r : records)
      if (found.insert(r->layer).second)
        published.push_back(std::static_pointer_cast<GlassPaneLayer>(r->layer->shared_from_this()));
    // Panes that were captured last time but are no longer found let go of their pictures here.
    for (const auto& weak : host._published)
      if (auto old = weak.lock(); old && !found.count(old.get())) old->dropCaptured();
    host._published = std::move(published);

    std::vector<Behind*> kept;
    std::vector<std::unique_ptr<Behind>> hazes;
    for (auto& r : records) {
      if (!place(*r)) {
        // Marking the pane as current with no picture makes it draw nothing, where an old
        // generation would bring up plain frost.
        r->layer->generation = gGeneration;
        r->layer->dropCaptured();
        continue;
      }
      kept.push_back(r.get());
      if (r->style.haze > 0) {
        // The haze pass is a copy placed with its own blur, so it has its own resolution and atlas
        // slot. If it cannot be placed, the pane goes without haze.
        auto h = std::make_unique<Behind>(*r);
        h->isHaze = true;
        h->hazePass = nullptr;
        if (place(*h)) {
          r->hazePass = h.get();
          hazes.push_back(std::move(h));
        }
      }
    }
    int levels = 0;
    for (size_t j = 0; j < kept.size(); ++j) {
      Behind& rj = *kept[j];
      // Earlier records lie beneath. A pane is put one level above the highest it can see, so
      // three that overlap in a stack get 0, 1 and 2. Panes in one group ignore each other, and a
      // pane in an offscreen container looks just at those inside it.
      for (size_t k = 0; k < j; ++k) {
        const Behind& rk = *kept[k];
        if (rj.owner != &host && !rk.hasAncestor(rj.owner)) continue;
        if (rj.layer->group && rj.layer->group == rk.layer->group) continue;
        if (overlaps(rk.device, rj.reach)) rj.level = std::max(rj.level, rk.level + 1);
      }
      levels = std::max(levels, rj.level + 1);
    }
    host._lastLevels.clear();
    for (Behind* r : kept) host._lastLevels.emplace_back(r->layer, r->level);
    // Levels run upwards, and one is published in full before the next is replayed, because the
    // replay draws the pictures of panes below.
    for (int level = 0; level < levels; ++level) {
      std::vector<Behind*> mains, list;
      for (Behind* r : kept)
        if (r->level == level) {
          mains.push_back(r);
          list.push_back(r);
          if (r->hazePass) list.push_back(r->hazePass);
        }
      const QImage image = snapshot(size_t(level), list);
      for (Behind* r : mains) publish(*r, image);
    }
    // Frees the atlases of levels that are no longer used.
    if (host._levels.size() > size_t(levels)) host._levels.resize(size_t(levels));
  }
};

GlassHostLayer::~GlassHostLayer() {
  // Panes may outlive the host, so the ones still alive are told to release what they took from
  // it.
  for (const auto& weak : _published)
    if (auto p = weak.lock()) p->dropCaptured();
}

bool GlassHostLayer::hasHostAbove() const {
  for (const tk::ContainerLayer* p = parent(); p; p = p->parent())
    if (dynamic_cast<const GlassHostLayer*>(p)) return true;
  return false;
}

void GlassHostLayer::capture() const {
  // A nested host leaves the work to the outer one, whose gathering passes through it like any
  // other container. Capturing again here would advance the generation and make the outer host's
  // captures out of date.
  if (hasHostAbove()) return;
  GlassCapture{*this, {}}.run();
}

void GlassHostLayer::composite(tk::Canvas& canvas) const {
  // Has to come before the children are drawn, as they compare their generation with the one set
  // here.
  capture();
  OffsetLayer::composite(canvas);
}

}  // namespace tavik
