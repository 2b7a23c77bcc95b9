#pragma once
#include "app/tavik_ui/glass/glass_pane.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <optional>

namespace tavik {

// The content of every alert: a title, a scrolling body and the actions, on a rounded surface
// one level up. It knows nothing of routes (showFloatingDialog opens it).
class AlertDialog final : public tk::StatelessWidget {
 public:
  AlertDialog(QString title, tk::WidgetRef content, bool isForm = false, bool destructive = false, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), title(std::move(title)), content(std::move(content)), isForm(isForm),
        destructive(destructive) {}
  QString title;
  tk::WidgetRef content;
  std::vector<tk::WidgetRef> actions;  // empty: no action area
  std::optional<tk::EdgeInsets> contentPadding;
  // The body holds input fields: a smaller centred title, narrower padding, filled fields.
  bool isForm = false;
  // The last action is the destructive one (red text) instead of the primary one (filled).
  bool destructive = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static constexpr double kRadius = 34;
  static constexpr double kMinWidth = 280;
  static constexpr double kFormFieldRadius = 24;  // the fields of a form alert
};

// The first shaped, coloured surface box in the subtree of `o` (what a coloured `Surface` with a
// shape draws), depth first in child order; null when there is none.
const tk::RenderBox* _surfaceIn(const tk::RenderObject& o);
// The rectangle of the surface inside `box` in `box`'s coordinates; `box`'s own bounds when it
// holds no surface.
QRectF _surfaceRectIn(const tk::RenderBox& box);

// The alert's glass: a pane exactly under its child (the alert's surface, corners of 34) with a
// hold 7 larger on every side, steady frost and the rim, the rim's line over it.
class _RenderAlertGlass final : public tk::RenderProxyBox {
 public:
  _RenderAlertGlass() : _pane([this] { markNeedsPaint(); }) {}
  void setStyle(const LiquidGlassStyle& s);
  void setRim(const LiquidGlassRim& r);
  void setShadows(const std::vector<tk::BoxShadow>& s);
  const LiquidGlassPane& pane() const { return _pane; }
  void paint(tk::PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("_RenderAlertGlass"); }

 private:
  LiquidGlassPane _pane;
  LiquidGlassStyle _style = LiquidGlassStyle::neutral();
  LiquidGlassRim _rim;
  std::vector<tk::BoxShadow> _shadows;
};

class _AlertGlass final : public tk::SingleChildRenderObjectWidget {
 public:
  _AlertGlass(LiquidGlassStyle style, LiquidGlassRim rim, std::vector<tk::BoxShadow> shadows, tk::WidgetRef child)
      : tk::SingleChildRenderObjectWidget(std::move(child)), style(std::move(style)), rim(rim), shadows(std::move(shadows)) {}
  LiquidGlassStyle style;
  LiquidGlassRim rim;
  std::vector<tk::BoxShadow> shadows;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// A row (two short actions) or a column (otherwise) of alert actions; the last one is the
// primary or the destructive one.
class AlertActions final : public tk::StatelessWidget {
 public:
  AlertActions(std::vector<tk::WidgetRef> actions, std::optional<QColor> fill = std::nullopt, bool destructive = false,
               tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), actions(std::move(actions)), fill(fill), destructive(destructive) {}
  std::vector<tk::WidgetRef> actions;
  std::optional<QColor> fill;  // of the non-primary actions; none: the raised surface colour
  bool destructive = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// One action: its button restyled for the alert.
class _AlertAction final : public tk::StatelessWidget {
 public:
  _AlertAction(bool primary, bool destructive, std::optional<QColor> fill, tk::WidgetRef child)
      : primary(primary), destructive(destructive), fill(fill), child(std::move(child)) {}
  bool primary, destructive;
  std::optional<QColor> fill;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Two actions side by side when each fits half the width less the gap; else stacked with the
// first action at the bottom and the others above it in their order. Gap 8 both ways.
class _RenderAlertActions final : public tk::RenderBoxContainer {
 public:
  static constexpr double kGap = 8;
  void setTextDirection(tk::TextDirection d);
  bool _sideBySide(double width);
  QString debugName() const override { return QStringLiteral("_RenderAlertActions"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  bool hitTestChildren(tk::BoxHitTestResult& result, QPointF position) override {
    return defaultHitTestChildren(result, position);
  }
  void paint(tk::PaintingContext& context, QPointF offset) override { defaultPaint(context, offset); }

 private:
  QSizeF layOut(const tk::BoxConstraints& c, bool place);
  double intrinsicHeight(double w, bool max);
  tk::TextDirection _direction = tk::TextDirection::ltr;
};

class _AlertActions final : public tk::MultiChildRenderObjectWidget {
 public:
  explicit _AlertActions(std::vector<tk::WidgetRef> children) : tk::MultiChildRenderObjectWidget(std::move(children)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

}  // namespace tavik
