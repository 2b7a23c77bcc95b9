#pragma once
// The object through which any render object paints a glass pane, the shared glass program,
// and the kit's glass views: host, pane, fade and veil.
#include "app/tavik_ui/glass/glass_layers.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "toolkit/animation/animation.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/render_object_widget.h"
#include "toolkit/widgets/widget_state.h"

#include <functional>

namespace tavik {

// The glass program asset, loaded once per process when the renderer runs such programs.
class GlassProgram {
 public:
  static constexpr const char* kAsset = "packages/tavik_ui/shaders/liquid_glass.frag";
  // The program, or null while it is not available; `repaint` is called once it arrives.
  static std::shared_ptr<tk::FragmentProgram> request(const void* owner, std::function<void()> repaint);
  // A disposed pane is never called when the program arrives.
  static void forget(const void* owner);
  static size_t waitingCount();
  // Forgets the loaded program and a failure (for tests that install a loader).
  static void resetForTesting();
};

struct GlassPaneOptions {
  LiquidGlassGlow glow;
  const void* group = nullptr;
  std::optional<QRectF> hold;
  std::optional<double> holdFrost;
  std::optional<LiquidGlassRim> rim;
  std::vector<tk::BoxShadow> shadows;
  bool steadyFrost = false;
};

class LiquidGlassPane {
 public:
  explicit LiquidGlassPane(std::function<void()> repaint) : _repaint(std::move(repaint)) {}
  ~LiquidGlassPane() { dispose(); }
  LiquidGlassPane(const LiquidGlassPane&) = delete;
  LiquidGlassPane& operator=(const LiquidGlassPane&) = delete;

  // `rect` in the context's coordinates; the shape's path relative to its top-left. Content
  // painted afterwards lies above the pane.
  void paint(tk::PaintingContext& context, const QRectF& rect, const LiquidGlassShape& shape,
             const LiquidGlassStyle& style, const GlassPaneOptions& options = {});
  void clear() { _layer.reset(); }
  void dispose();
  const std::shared_ptr<GlassPaneLayer>& layer() const { return _layer; }

  // Shadows around (never inside) the rounded superellipse of `rect` with `radius`.
  static void paintShadows(tk::Canvas& canvas, const QRectF& rect, const tk::BorderRadius& radius,
                           const std::vector<tk::BoxShadow>& shadows);

 private:
  std::function<void()> _repaint;
  std::shared_ptr<GlassPaneLayer> _layer;
  std::optional<QPainterPath> _lastPath;
  std::array<double, 64> _profile = glassFlatProfile();
};

// The kit's general glass render object: a pane under its child, with a press glow.
class RenderLiquidGlass final : public tk::RenderProxyBox {
 public:
  RenderLiquidGlass() : _pane([this] { markNeedsPaint(); }) {}
  using Clipper = std::function<QPainterPath(QSizeF)>;
  void setStyle(const LiquidGlassStyle& s);
  void setBorderRadius(std::optional<tk::BorderRadius> r);
  // `kind` and `progress` identify the clipper: an equal pair keeps the cached outline.
  void setClipper(Clipper clipper, const void* kind = nullptr, double progress = 0);
  void setShadows(const std::vector<tk::BoxShadow>& s);
  void setPress(double p);
  void setFading(bool f);
  void setGlow(std::optional<LiquidGlassGlow> g);
  void setHold(std::optional<QRectF> h);
  void setSteadyFrost(bool s);
  void setGroup(const void* g);
  double press() const { return _press; }
  bool fading() const { return _fading; }
  std::optional<QPointF> pressPoint() const { return _point; }
  const LiquidGlassPane& pane() const { return _pane; }
  // The glow the pane gets now.
  LiquidGlassGlow currentGlow() const;

  void paint(tk::PaintingContext& context, QPointF offset) override;
  void handleEvent(const tk::PointerEvent& event, const tk::HitTestEntry& entry) override;
  QString debugName() const override { return QStringLiteral("RenderLiquidGlass"); }

 private:
  LiquidGlassPane _pane;
  LiquidGlassStyle _style = LiquidGlassStyle::neutral();
  std::optional<tk::BorderRadius> _radius;
  Clipper _clipper;
  const void* _clipperKind = nullptr;
  double _clipperProgress = 0;
  std::vector<tk::BoxShadow> _shadows;
  double _press = 0;
  bool _fading = false;
  std::optional<LiquidGlassGlow> _glow;
  std::optional<QRectF> _hold;
  bool _steadyFrost = false;
  const void* _group = nullptr;
  std::optional<QPointF> _point;
  std::optional<std::pair<QSizeF, QPainterPath>> _outline;
};

// One glass pane under `child`. Without a glow, pressing glows from the pointer: up in 120 ms,
// back in 360 ms with the glow widening as it fades.
class LiquidGlass final : public tk::StatelessWidget {
 public:
  LiquidGlass(LiquidGlassStyle style, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), style(std::move(style)), child(std::move(child)) {}
  LiquidGlassStyle style;
  std::optional<QRectF> hold;
  bool steadyFrost = false;
  std::optional<tk::BorderRadius> borderRadius;  // none: fully rounded
  RenderLiquidGlass::Clipper clipper;
  const void* clipperKind = nullptr;
  double clipperProgress = 0;
  std::vector<tk::BoxShadow> shadows;
  bool pressed = false;
  std::optional<LiquidGlassGlow> glow;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // A button background: the content in a pane of styleOf(states) that glows while pressed.
  using StyleOf = std::function<LiquidGlassStyle(const tk::WidgetStates&)>;
  static std::function<tk::WidgetRef(tk::BuildContext&, const tk::WidgetStates&, tk::WidgetRef)> buttonBackground(StyleOf styleOf);
};

class RenderLiquidGlassHost final : public tk::RenderProxyBox {
 public:
  ~RenderLiquidGlassHost() override { release(); }
  void setEnabled(bool e);
  void setDevicePixelRatio(double d);
  void setQuality(LiquidGlassQuality q);
  bool enabled() const { return _enabled; }
  const std::shared_ptr<GlassHostLayer>& hostLayer() const { return _host; }
  bool alwaysNeedsCompositing() const override { return _enabled; }
  void paint(tk::PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("RenderLiquidGlassHost"); }

 private:
  void release();
  std::shared_ptr<GlassHostLayer> _host;
  bool _enabled = false;
  double _dpr = 1;
  LiquidGlassQuality _quality = LiquidGlassQuality::ultra;
};

// The root of a glass area: captures what lies behind the panes below it once per frame.
class LiquidGlassHost final : public tk::StatelessWidget {
 public:
  LiquidGlassHost(bool enabled, tk::WidgetRef child) : enabled(enabled), child(std::move(child)) {}
  bool enabled;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class RenderLiquidGlassFade final : public tk::RenderProxyBox {
 public:
  explicit RenderLiquidGlassFade(tk::AnimationRef<double> opacity) : _opacity(std::move(opacity)) {}
  ~RenderLiquidGlassFade() override;
  void setOpacity(tk::AnimationRef<double> o);
  int alpha() const;
  bool visible() const { return alpha() > 0; }
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  bool alwaysNeedsCompositing() const override { return _child != nullptr; }
  void paint(tk::PaintingContext& context, QPointF offset) override;
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const override { c.isHidden = !visible(); }
  QString debugName() const override { return QStringLiteral("RenderLiquidGlassFade"); }

 private:
  void handle();
  tk::AnimationRef<double> _opacity;
  tk::ListenerId _listener = 0;
  std::optional<bool> _visible;
  std::shared_ptr<GlassFadeLayer> _fade;
};

// Fades a subtree, glass included, without isolating its panes from the real backdrop.
class LiquidGlassFade final : public tk::SingleChildRenderObjectWidget {
 public:
  LiquidGlassFade(tk::AnimationRef<double> opacity, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), opacity(std::move(opacity)) {}
  tk::AnimationRef<double> opacity;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
  // Paints `painter` inside a glass fade layer of the 8-bit alpha at the offset.
  static std::shared_ptr<GlassFadeLayer> push(tk::PaintingContext& context, QPointF offset, int alpha,
                                              const tk::PaintingContextCallback& painter,
                                              std::shared_ptr<GlassFadeLayer> old = nullptr);
};

class RenderLiquidGlassVeil final : public tk::RenderProxyBox {
 public:
  explicit RenderLiquidGlassVeil(tk::AnimationRef<QColor> color) : _color(std::move(color)) {}
  ~RenderLiquidGlassVeil() override;
  void setColor(tk::AnimationRef<QColor> c);
  bool hasVeilLayer() const { return _veil != nullptr; }
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  bool alwaysNeedsCompositing() const override { return true; }
  void paint(tk::PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("RenderLiquidGlassVeil"); }

 private:
  tk::AnimationRef<QColor> _color;
  tk::ListenerId _listener = 0;
  std::shared_ptr<GlassVeilLayer> _veil;
};

// A flat colour under its child (a dimming scrim) that glass above takes as a value.
class LiquidGlassVeil final : public tk::SingleChildRenderObjectWidget {
 public:
  LiquidGlassVeil(tk::AnimationRef<QColor> color, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), color(std::move(color)) {}
  tk::AnimationRef<QColor> color;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

}  // namespace tavik
