#pragma once
// A surface on which the backgrounds of its GooPanes are drawn as one fluid shape: panes in a
// row flow together, a pressed pane reaches further, and with a glass style the shape is one
// glass pane whose glow follows the most pressed pane.
#include "app/tavik_ui/glass/glass_pane.h"

#include <set>

namespace tavik {

class RenderGooPane;

struct GooMember {
  double lift = 0;  // press of the nearest elastic press, 0..1
  QRectF rect;      // in the surface's coordinates
};

class RenderGooSurface final : public tk::RenderProxyBox {
 public:
  RenderGooSurface() : _pane([this] { markNeedsPaint(); }) {}
  void setGlass(std::optional<LiquidGlassStyle> g);
  void setFill(const QColor& c);
  void setShadows(const std::vector<tk::BoxShadow>& s);
  bool alwaysNeedsCompositing() const override { return _glass.has_value(); }
  void paint(tk::PaintingContext& context, QPointF offset) override;
  void handleEvent(const tk::PointerEvent& event, const tk::HitTestEntry& entry) override;
  QString debugName() const override { return QStringLiteral("RenderGooSurface"); }

  void join(RenderGooPane* pane);
  void leave(RenderGooPane* pane);
  // The members in row order (rows by vertical centre, each row by horizontal centre).
  static std::vector<GooMember> rows(std::vector<GooMember> members);
  const LiquidGlassPane& pane() const { return _pane; }
  // Outlines computed so far (for tests: repaints with unchanged members reuse the last).
  int outlineBuilds() const { return _outlineBuilds; }
  const QPainterPath& lastOutline() const { return _outline; }
  const std::vector<double>& lastJoins() const { return _joins; }

 private:
  std::vector<GooMember> gather();
  static void paintShadows(tk::Canvas& canvas, const QPainterPath& outline, const QRectF& bounds,
                           const std::vector<tk::BoxShadow>& shadows);
  std::vector<RenderGooPane*> _panes;  // in joining order
  LiquidGlassPane _pane;
  std::optional<QPointF> _pointer;
  std::vector<QRectF> _rects;
  std::vector<double> _joins;
  QPainterPath _outline;
  int _outlineBuilds = 0;
  std::optional<LiquidGlassStyle> _glass;
  QColor _fill = Qt::transparent;
  std::vector<tk::BoxShadow> _shadows;
};

// A pane's box on its goo surface; paints only its child (the surface paints the shape).
class RenderGooPane final : public tk::RenderProxyBox {
 public:
  ~RenderGooPane() override;
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  RenderGooSurface* surface() const { return _surface; }
  QString debugName() const override { return QStringLiteral("RenderGooPane"); }

 protected:
  void performLayout() override;

 private:
  RenderGooSurface* _surface = nullptr;
  std::function<void()> _stopFollowing;  // stops repainting the surface as enclosing presses move
};

class GooSurface final : public tk::StatelessWidget {
 public:
  GooSurface(std::optional<LiquidGlassStyle> glass, QColor fill, tk::WidgetRef child)
      : glass(std::move(glass)), fill(fill), child(std::move(child)) {}
  std::optional<LiquidGlassStyle> glass;  // none: a plain fill
  QColor fill;
  std::vector<tk::BoxShadow> shadows;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // Whether a goo surface lies above.
  static bool of(tk::BuildContext& context);
  // The background builder of buttons on a goo surface: the content in a GooPane.
  static tk::WidgetRef buttonBackground(tk::BuildContext& context, const tk::WidgetStates& states, tk::WidgetRef child);
};

class GooPane final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit GooPane(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::SingleChildRenderObjectWidget(std::move(child), std::move(key)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderGooPane>();
  }
};

}  // namespace tavik
