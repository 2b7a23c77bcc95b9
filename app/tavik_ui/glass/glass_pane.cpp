/*
 * Builds the glass widgets' render objects and keeps the layers they draw with. A widget's build
 * wraps its settings in a box widget, whose update pushes them through setters that ask for a
 * repaint when a value differs; paint then copies the state into a layer kept between paints and
 * hands it to the painting context. Panes share one fragment program, loaded on first request, and
 * are repainted once it arrives. The host pushes a layer around its child, while the fade and the
 * veil follow an animation they listen to while attached.
 */
#include "app/tavik_ui/glass/glass_pane.h"

#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/curves.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/implicit_animations.h"
#include "toolkit/widgets/media_query.h"

#include <QDebug>
#include <cmath>
#include <map>
#include <numbers>

namespace tavik {

// ---------------------------------------------------------------------------------------------
// The shared program

namespace {

// One load serves every pane. `program` and `failed` are end states that stop further loading,
// `loading` covers the time between, and `waiting` is keyed by owner, so a pane that asks at
// several paints still has one callback.
struct ProgramState {
  std::shared_ptr<tk::FragmentProgram> program;
  bool failed = false;
  bool loading = false;
  std::map<const void*, std::function<void()>> waiting;
};

ProgramState& programState() {
  static ProgramState state;  // UI thread only
  return state;
}

}  // namespace

// Returns null until the program is there. While it is awaited, a repeated call from the same
// owner replaces its callback; once the load has ended either way, or when the loader is
// unavailable, nothing is registered.
std::shared_ptr<tk::FragmentProgram> GlassProgram::request(const void* owner, std::function<void()> repaint) {
  ProgramState& s = programState();
  tk::FragmentProgramLoader& loader = tk::FragmentProgramLoader::instance();
  if (s.program || s.failed || !loader.isAvailable()) return s.program;
  s.waiting[owner] = std::move(repaint);
  if (!s.loading) {
    s.loading = true;
    loader.load(
        QString::fromLatin1(kAsset),
        [](std::shared_ptr<tk::FragmentProgram> program) {
          ProgramState& st = programState();
          st.loading = false;
          st.program = std::move(program);
          // The callbacks run from a local map because one of them may call request() or forget(),
          // which change `waiting` and would disturb the loop. The program is stored beforehand,
          // so a pane that repaints from its callback finds it.
          auto callbacks = std::move(st.waiting);
          st.waiting.clear();
          for (auto& [owner, cb] : callbacks) cb();
        },
        [](const QString& error) {
          ProgramState& st = programState();
          st.loading = false;
          st.failed = true;
          // A failed load drops the callbacks without running them, since a repaint would bring
          // nothing new. Later requests return null at once and do not try again.
          st.waiting.clear();
          qWarning().noquote() << "glass program" << kAsset << "could not be loaded:" << error;
        });
  }
  // Read afresh rather than assumed null, so a load that finished inside load() is already seen by
  // this caller.
  return s.program;
}

// Does nothing for an owner that is not waiting. An owner has to call this before it goes, as
// dispose() does, or its callback could run on a destroyed object.
void GlassProgram::forget(const void* owner) { programState().waiting.erase(owner); }
size_t GlassProgram::waitingCount() { return programState().waiting.size(); }
void GlassProgram::resetForTesting() { programState() = {}; }

// ---------------------------------------------------------------------------------------------
// The pane

void LiquidGlassPane::dispose() {
  GlassProgram::forget(this);
  clear();
}

// Draws the shadows outside the pane's shape, so that they do not darken the translucent glass
// itself. Spread enlarges the rectangle of a shadow but leaves the corner radii as they are.
void LiquidGlassPane::paintShadows(tk::Canvas& canvas, const QRectF& rect, const tk::BorderRadius& radius,
                                   const std::vector<tk::BoxShadow>& shadows) {
  if (shadows.empty()) return;
  double reach = 0;
  // The furthest distance a shadow can show beyond the pane, used to size one clip for the whole
  // list. An offset of (0, 8) with blur 24 and no spread gives 8 + 0 + 48 = 56; the 48 is over
  // three times that shadow's sigma of about 14.4, so the clip cuts off nothing noticeable.
  for (const auto& s : shadows) reach = std::max(reach, std::hypot(s.offset.x(), s.offset.y()) + s.spreadRadius + 2 * s.blurRadius);
  canvas.save();
  QPainterPath around;
  around.addRect(rect.adjusted(-reach, -reach, reach, reach));
  around.addPath(tk::superellipsePath(tk::RRect(rect, radius)));
  // A point inside the pane lies in both the rectangle and the superellipse, counts twice and so
  // falls outside the clip; a point around the pane counts once and stays in.
  around.setFillRule(Qt::OddEvenFill);
  canvas.clipPath(around, true);
  for (const auto& s : shadows) {
    const QRectF r = rect.translated(s.offset).adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius, s.spreadRadius);
    tk::Paint p = tk::Paint::ofColor(s.color);
    // Converts a blur radius to a Gaussian sigma: 12 becomes about 7.43. Zero is handled apart,
    // because the added 0.5 would otherwise soften a shadow meant to have a hard edge.
    p.maskBlurSigma = s.blurRadius > 0 ? 0.57735 * s.blurRadius + 0.5 : 0;
    canvas.drawPath(tk::superellipsePath(tk::RRect(r, radius)), p);
  }
  canvas.restore();
}

// Fills the pane's layer for this frame. The layer object is reused because the host keeps
// placements and captures on it between frames. Each shape branch sets the radius, path, profile,
// goo and inner fields, so that nothing remains from a pane that had another kind of shape before.
void LiquidGlassPane::paint(tk::PaintingContext& context, const QRectF& rect, const LiquidGlassShape& shape,
                            const LiquidGlassStyle& style, const GlassPaneOptions& o) {
  if (!_layer) _layer = std::make_shared<GlassPaneLayer>();
  GlassPaneLayer& l = *_layer;
  if (auto* corners = std::get_if<LiquidGlassCorners>(&shape)) {
    // No corner radius may exceed half the shorter side: on a 200 by 40 pane a radius of 999
    // becomes 20. The outer max keeps the cap at zero for a rectangle of negative size.
    const double cap = std::max(std::min(rect.width(), rect.height()) / 2, 0.0);
    auto clamp = [cap](tk::Radius r) { return tk::Radius{std::min(r.x, cap), std::min(r.y, cap)}; };
    const tk::BorderRadius& in = corners->radius;
    const tk::BorderRadius radius{clamp(in.topLeft), clamp(in.topRight), clamp(in.bottomLeft), clamp(in.bottomRight)};
    _lastPath.reset();
    // Recorded before the layer is added, these shadows lie beneath the pane. With a hold area
    // they are drawn after the layer instead, further down; the clip in paintShadows keeps them
    // off the glass in either order.
    if (!o.hold && !o.shadows.empty()) paintShadows(context.canvas(), rect, radius, o.shadows);
    l.borderRadius = radius;
    l.path.reset();
    l.profile = glassFlatProfile();
    l.goo = glassNoGoo();
    l.isGoo = false;
    // Relative to the pane's own top left corner, unlike `rect` and `path`, which are in the
    // context's coordinates. The largest of the four horizontal radii stands for all corners: 8,
    // 20, 12 and 4 give 20.
    l.inner = std::pair{QRectF(0, 0, rect.width(), rect.height()),
                        std::max({radius.topLeft.x, radius.topRight.x, radius.bottomRight.x, radius.bottomLeft.x})};
  } else if (auto* outline = std::get_if<LiquidGlassOutline>(&shape)) {
    // QPainterPath shares its data: an unchanged path keeps its profile.
    if (!_lastPath || !(*_lastPath == outline->path)) {
      // Measured on the path before it is translated, so a pane that merely moves keeps its
      // profile and skips this work.
      _profile = liquidGlassProfile(outline->path, QPointF(rect.width() / 2, rect.height() / 2));
      _lastPath = outline->path;
    }
    l.borderRadius = {};
    l.path = outline->path.translated(rect.topLeft());
    l.profile = _profile;
    l.goo = glassNoGoo();
    l.isGoo = false;
    l.inner.reset();
  } else {
    const auto& goo = std::get<LiquidGlassGoo>(shape);
    _lastPath.reset();
    l.borderRadius = {};
    l.path = goo.path.translated(rect.topLeft());
    l.profile = glassFlatProfile();
    l.goo = goo.uniforms();
    l.isGoo = true;
    l.inner = goo.inscribed();
  }
  // Asked at each paint. The result may be null, in which case the layer is added without a
  // program and `_repaint` brings the pane back here when the load succeeds.
  l.program = GlassProgram::request(this, _repaint);
  l.rect = rect;
  l.style = style;
  l.glow = o.glow;
  l.hold = o.hold;
  l.holdFrost = o.holdFrost;
  l.steadyFrost = o.steadyFrost;
  l.rim = o.rim;
  l.group = o.group;
  // The layer's fields are plain data, so it cannot notice the assignments above. It has to be
  // told after them that its bounds may have changed.
  l.markNeedsBoundsUpdate();
  context.addLayer(_layer);
  if (o.hold && !o.shadows.empty()) paintShadows(context.canvas(), rect, l.borderRadius, o.shadows);
}

// ---------------------------------------------------------------------------------------------
// RenderLiquidGlass

void RenderLiquidGlass::setStyle(const LiquidGlassStyle& s) {
  if (s == _style) return;
  _style = s;
  markNeedsPaint();
}
void RenderLiquidGlass::setBorderRadius(std::optional<tk::BorderRadius> r) {
  if (r == _radius) return;
  _radius = r;
  markNeedsPaint();
}
// Functions cannot be compared, so `kind` and `progress` stand for what the clipper draws. The new
// function is stored in any case, but the cached outline is dropped only if one of them changes or
// a clipper appears or disappears. A clipper that starts to draw something else must therefore
// come with a different kind or progress.
void RenderLiquidGlass::setClipper(Clipper clipper, const void* kind, double progress) {
  const bool same = bool(clipper) == bool(_clipper) && kind == _clipperKind && progress == _clipperProgress;
  _clipper = std::move(clipper);
  if (same) return;
  _clipperKind = kind;
  _clipperProgress = progress;
  _outline.reset();
  markNeedsPaint();
}
void RenderLiquidGlass::setShadows(const std::vector<tk::BoxShadow>& s) {
  if (s == _shadows) return;
  _shadows = s;
  markNeedsPaint();
}
void RenderLiquidGlass::setPress(double p) {
  if (p == _press) return;
  _press = p;
  // The touch point is kept while the glow dies away, so that it fades where the finger was, and
  // is forgotten once the press is fully over.
  if (p == 0) _point.reset();
  markNeedsPaint();
}
void RenderLiquidGlass::setFading(bool f) {
  if (f == _fading) return;
  _fading = f;
  markNeedsPaint();
}
void RenderLiquidGlass::setGlow(std::optional<LiquidGlassGlow> g) {
  if (g == _glow) return;
  _glow = g;
  markNeedsPaint();
}
void RenderLiquidGlass::setHold(std::optional<QRectF> h) {
  if (h == _hold) return;
  _hold = h;
  markNeedsPaint();
}
void RenderLiquidGlass::setSteadyFrost(bool s) {
  if (s == _steadyFrost) return;
  _steadyFrost = s;
  markNeedsPaint();
}
void RenderLiquidGlass::setGroup(const void* g) {
  if (g == _group) return;
  _group = g;
  markNeedsPaint();
}

// A down event usually finds the press still at 0: the point is stored without a repaint, and the
// rising press value then triggers one through setPress(). Other events clear the point only at
// press 0; otherwise setPress(0) does so later.
void RenderLiquidGlass::handleEvent(const tk::PointerEvent& event, const tk::HitTestEntry&) {
  if (event.type == tk::PointerEventType::down || event.type == tk::PointerEventType::move) {
    _point = event.localPosition;
    if (_press > 0) markNeedsPaint();
  } else if (_press == 0) {
    _point.reset();
  }
}

// An explicit glow wins over the press. Otherwise the glow sits at the touch point, or at the
// centre without one, and widens while fading. For a height of 48 the base is about 33.9; fading
// at press 0.5 multiplies it by 2.5 to about 84.9, with a third value of 0.08. At press 1 the
// factor is 1, so a release begins at the size the press ended with.
LiquidGlassGlow RenderLiquidGlass::currentGlow() const {
  if (_glow) return *_glow;
  const QSizeF s = size();
  const double base = s.height() / std::numbers::sqrt2;
  return {_point.value_or(QPointF(s.width() / 2, s.height() / 2)), _fading ? base * (1 + 3 * (1 - _press)) : base,
          0.16 * _press, 0};
}

void RenderLiquidGlass::paint(tk::PaintingContext& context, QPointF offset) {
  const QSizeF s = size();
  if (s.width() <= 0 || s.height() <= 0) {
    // An empty box has no glass to show, so the pane is cleared, but the child is still painted
    // because it may draw outside its parent's size.
    _pane.clear();
    if (_child) context.paintChild(*_child, offset);
    return;
  }
  LiquidGlassShape shape;
  if (_clipper) {
    // The clipper runs again when the size changes or setClipper() has dropped the outline.
    // Handing on the same path otherwise lets the pane recognise it and keep its profile.
    if (!_outline || _outline->first != s) _outline = std::pair{s, _clipper(s)};
    shape = LiquidGlassOutline{_outline->second};
  } else {
    // Without a radius the ends are fully rounded: a box of 120 by 40 gets 20.
    shape = LiquidGlassCorners{_radius.value_or(tk::BorderRadius::circular(std::min(s.width(), s.height()) / 2))};
  }
  GlassPaneOptions o;
  o.glow = currentGlow();
  o.group = _group;
  // The hold area is set in the box's own coordinates, while the pane works in those of the
  // context. The glow's point is passed on untranslated.
  if (_hold) o.hold = _hold->translated(offset);
  o.shadows = _shadows;
  o.steadyFrost = _steadyFrost;
  _pane.paint(context, QRectF(offset, s), shape, _style, o);
  if (_child) context.paintChild(*_child, offset);
}

namespace {

// Carries a copy of the glass settings together with the animated press. It is rebuilt at each
// animation step, where the comparing setters leave unchanged values without effect.
class _LiquidGlassPaneBox final : public tk::SingleChildRenderObjectWidget {
 public:
  _LiquidGlassPaneBox(const LiquidGlass& config, const void* group, double press, bool fading)
      : tk::SingleChildRenderObjectWidget(config.child), config(config), group(group), press(press), fading(fading) {}
  LiquidGlass config;
  const void* group;
  double press;
  bool fading;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override {
    return tk::createConfigured<RenderLiquidGlass>(*this, context);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderLiquidGlass&>(ro);
    r.setGroup(group);
    r.setStyle(config.style);
    r.setBorderRadius(config.borderRadius);
    r.setClipper(config.clipper, config.clipperKind, config.clipperProgress);
    r.setShadows(config.shadows);
    r.setPress(press);
    r.setFading(fading);
    r.setGlow(config.glow);
    r.setHold(config.hold);
    r.setSteadyFrost(config.steadyFrost);
  }
};

}  // namespace

tk::WidgetRef LiquidGlass::build(tk::BuildContext& context) const {
  const void* group = LiquidGlassGroup::of(context);
  // An explicit glow makes currentGlow() ignore the press, so there is nothing to animate.
  if (glow) return tk::make<_LiquidGlassPaneBox>(*this, group, 0.0, false);
  const tk::Duration duration = BuildContextExtension::motionDuration(context, tk::milliseconds(pressed ? 120 : 360));
  // The builder is called at later animation steps too, so it holds its own copy instead of
  // relying on `this`.
  const LiquidGlass self = *this;
  return tk::make<tk::TweenAnimationBuilder>(
      0.0, pressed ? 1.0 : 0.0, duration,
      [self, group](tk::BuildContext&, double value, const tk::WidgetRef&) -> tk::WidgetRef {
        // Not being pressed counts as fading. That also holds at rest, where a press value of 0
        // leaves the glow without strength.
        return tk::make<_LiquidGlassPaneBox>(self, group, value, !self.pressed);
      },
      tk::Curves::easeOut);
}

std::function<tk::WidgetRef(tk::BuildContext&, const tk::WidgetStates&, tk::WidgetRef)> LiquidGlass::buttonBackground(StyleOf styleOf) {
  return [styleOf = std::move(styleOf)](tk::BuildContext&, const tk::WidgetStates& states, tk::WidgetRef child) -> tk::WidgetRef {
    auto glass = tk::make<LiquidGlass>(styleOf(states), std::move(child));
    glass->pressed = states.contains(tk::WidgetState::pressed);
    return glass;
  };
}

// ---------------------------------------------------------------------------------------------
// Host

void RenderLiquidGlassHost::setEnabled(bool e) {
  if (e == _enabled) return;
  _enabled = e;
  // Enabling or disabling decides whether paint() pushes a layer, so the compositing state has to
  // be worked out again along with the repaint.
  markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}
void RenderLiquidGlassHost::setDevicePixelRatio(double d) {
  if (d == _dpr) return;
  _dpr = d;
  markNeedsPaint();
}
void RenderLiquidGlassHost::setQuality(LiquidGlassQuality q) {
  if (q == _quality) return;
  _quality = q;
  markNeedsPaint();
}

// The generation is shared by all hosts, so it advances only when a layer is really given up. A
// disabled host that paints repeatedly leaves other captures valid.
void RenderLiquidGlassHost::release() {
  if (!_host) return;
  _host.reset();
  advanceGlassCaptureGeneration();
}

void RenderLiquidGlassHost::paint(tk::PaintingContext& context, QPointF offset) {
  if (!_enabled) {
    release();
    if (_child) context.paintChild(*_child, offset);
    return;
  }
  // The layer is kept between paints, since it holds the atlases and the records of earlier
  // captures that later frames can reuse.
  if (!_host) _host = std::make_shared<GlassHostLayer>();
  _host->devicePixelRatio = _dpr;
  _host->quality = _quality;
  _host->bounds = QRectF(offset, size());
  context.pushLayer(_host, [this](tk::PaintingContext& c, QPointF o) {
    if (_child) c.paintChild(*_child, o);
  }, offset);
}

namespace {

class _LiquidGlassHostBox final : public tk::SingleChildRenderObjectWidget {
 public:
  _LiquidGlassHostBox(bool enabled, double dpr, LiquidGlassQuality quality, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), enabled(enabled), dpr(dpr), quality(quality) {}
  bool enabled;
  double dpr;
  LiquidGlassQuality quality;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override {
    return tk::createConfigured<RenderLiquidGlassHost>(*this, context);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderLiquidGlassHost&>(ro);
    r.setEnabled(enabled);
    r.setDevicePixelRatio(dpr);
    r.setQuality(quality);
  }
};

}  // namespace

tk::WidgetRef LiquidGlassHost::build(tk::BuildContext& context) const {
  return tk::make<_LiquidGlassHostBox>(enabled, tk::MediaQuery::devicePixelRatioOf(context),
                                       LiquidGlassScope::qualityOf(context), child);
}

// ---------------------------------------------------------------------------------------------
// Fade

RenderLiquidGlassFade::~RenderLiquidGlassFade() {
  if (_opacity && _listener) _opacity->removeListener(_listener);
}

// Without an animation the child is opaque. Clamping absorbs curves that overshoot, so 1.1 gives
// 255; 0.5 gives 128, and 0.001 rounds to 0, which paint() treats as hidden.
int RenderLiquidGlassFade::alpha() const {
  return _opacity ? int(std::lround(std::clamp(_opacity->value(), 0.0, 1.0) * 255)) : 255;
}

// The listener is removed before the animation is replaced, because its id belongs to the old one;
// 0 means none is registered. While detached the animation is just stored, and attach() adds the
// listener.
void RenderLiquidGlassFade::setOpacity(tk::AnimationRef<double> o) {
  if (o == _opacity) return;
  if (attached() && _opacity && _listener) _opacity->removeListener(_listener), _listener = 0;
  _opacity = std::move(o);
  if (attached() && _opacity) _listener = _opacity->addListener([this] { handle(); });
  handle();
}

void RenderLiquidGlassFade::attach(tk::PipelineOwner* owner) {
  tk::RenderProxyBox::attach(owner);
  if (_opacity && !_listener) _listener = _opacity->addListener([this] { handle(); });
  // The value may have moved while nothing was listening, so the state is brought up to date here.
  handle();
}

void RenderLiquidGlassFade::detach() {
  if (_opacity && _listener) _opacity->removeListener(_listener);
  _listener = 0;
  tk::RenderProxyBox::detach();
}

// Each step repaints, but semantics are updated only when visible() flips.
void RenderLiquidGlassFade::handle() {
  markNeedsPaint();
  const bool v = visible();
  if (_visible != v) {
    _visible = v;
    markNeedsSemanticsUpdate();
  }
}

void RenderLiquidGlassFade::paint(tk::PaintingContext& context, QPointF offset) {
  const int a = alpha();
  if (!_child || a == 0) {
    // At alpha 0 the child is not painted at all, and the layer is let go; the next visible paint
    // makes a new one.
    _fade.reset();
    return;
  }
  _fade = LiquidGlassFade::push(context, offset, a, [this](tk::PaintingContext& c, QPointF o) { c.paintChild(*_child, o); }, _fade);
}

std::shared_ptr<GlassFadeLayer> LiquidGlassFade::push(tk::PaintingContext& context, QPointF offset, int alpha,
                                                      const tk::PaintingContextCallback& painter,
                                                      std::shared_ptr<GlassFadeLayer> old) {
  auto layer = old ? std::move(old) : std::make_shared<GlassFadeLayer>();
  layer->setAlpha(alpha);
  layer->setOffset(offset);
  // The offset is already on the layer, so the painter starts at the origin; passing it here as
  // well would move the content twice.
  context.pushLayer(layer, painter, QPointF());
  return layer;
}

std::unique_ptr<tk::RenderObject> LiquidGlassFade::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderLiquidGlassFade>(opacity);
}
void LiquidGlassFade::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  static_cast<RenderLiquidGlassFade&>(r).setOpacity(opacity);
}

// ---------------------------------------------------------------------------------------------
// Veil

RenderLiquidGlassVeil::~RenderLiquidGlassVeil() {
  if (_color && _listener) _color->removeListener(_listener);
  _veil.reset();
}

// Follows the same order as the fade's setOpacity(): remove the old listener, swap the animation,
// then listen to the new one if attached.
void RenderLiquidGlassVeil::setColor(tk::AnimationRef<QColor> c) {
  if (c == _color) return;
  if (attached() && _color && _listener) _color->removeListener(_listener), _listener = 0;
  _color = std::move(c);
  if (attached() && _color) _listener = _color->addListener([this] { markNeedsPaint(); });
  markNeedsPaint();
}

void RenderLiquidGlassVeil::attach(tk::PipelineOwner* owner) {
  tk::RenderProxyBox::attach(owner);
  if (_color && !_listener) _listener = _color->addListener([this] { markNeedsPaint(); });
}

void RenderLiquidGlassVeil::detach() {
  if (_color && _listener) _color->removeListener(_listener);
  _listener = 0;
  tk::RenderProxyBox::detach();
}

// The veil is added before the child, so it covers what was painted earlier and lies beneath the
// child. A fully transparent colour drops the layer, and the child is painted without it.
void RenderLiquidGlassVeil::paint(tk::PaintingContext& context, QPointF offset) {
  const QColor c = _color ? _color->value() : QColor(Qt::transparent);
  if (c.alpha() == 0) {
    _veil.reset();
  } else {
    if (!_veil) _veil = std::make_shared<GlassVeilLayer>();
    _veil->set(c, QRectF(offset, size()));
    context.addLayer(_veil);
  }
  if (_child) context.paintChild(*_child, offset);
}

std::unique_ptr<tk::RenderObject> LiquidGlassVeil::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderLiquidGlassVeil>(color);
}
void LiquidGlassVeil::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  static_cast<RenderLiquidGlassVeil&>(r).setColor(color);
}

}  // namespace tavik
