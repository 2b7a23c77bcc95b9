#pragma once
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"
#include "toolkit/widgets/widget_state.h"

namespace tavik {

class RenderListRowSeparatorStart;

// A row of a grouped list with the hairline under it: the line starts under the row's title
// (its start marker), ends `endIndent` before the end edge, sits on whole device pixels and
// disappears next to a highlighted row (pressed, emphasized, or focused by keyboard).
class RenderListRowSeparator final : public tk::RenderProxyBox {
 public:
  RenderListRowSeparator();
  void setSeparated(bool v);
  void setEmphasized(bool v);
  void setStates(tk::WidgetStatesController* v);
  void setEndIndent(double v);
  void setColor(const QColor& v);
  void setTextDirection(tk::TextDirection v);
  void setDevicePixelRatio(double v);

  bool highlighted() const { return _highlighted; }
  bool separated() const { return _separated; }
  // The separator of the row before (forward false) or after this one in the same list, found
  // through the host's sibling links.
  RenderListRowSeparator* neighbour(bool forward) const;
  // The line drawn by the last paint, in this box's coordinates (empty when none was drawn).
  QRectF lastLine() const { return _lastLine; }

  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("RenderListRowSeparator"); }

  // Line thickness in logical pixels: max(1, round(0.75 × ratio)) device pixels.
  static double thicknessFor(double devicePixelRatio);

 protected:
  void performLayout() override;

 private:
  friend class RenderListRowSeparatorStart;
  bool resolveHighlight() const;
  void listenToStates();
  void updateHighlight();
  void markNeighbourNeedsPaint(bool forward);
  bool _separated = true, _emphasized = false, _highlighted = false;
  tk::WidgetStatesController* _states = nullptr;
  tk::ListenerHandle _statesListener, _keysListener;
  double _endIndent = 0, _dpr = 1;
  QColor _color;
  tk::TextDirection _direction = tk::TextDirection::ltr;
  RenderListRowSeparatorStart* _start = nullptr;
  QRectF _lastLine;
};

// Marks where the enclosing row's separator line starts (around the row's title).
class RenderListRowSeparatorStart final : public tk::RenderProxyBox {
 public:
  ~RenderListRowSeparatorStart() override;
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  QString debugName() const override { return QStringLiteral("RenderListRowSeparatorStart"); }

 private:
  RenderListRowSeparator* _separator = nullptr;
};

class ListRowSeparator final : public tk::SingleChildRenderObjectWidget {
 public:
  ListRowSeparator(tk::WidgetRef child, tk::WidgetStatesController* states)
      : tk::SingleChildRenderObjectWidget(std::move(child)), states(states) {}
  bool separated = true;
  bool emphasized = false;
  tk::WidgetStatesController* states;
  double endIndent = 0;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override {
    return tk::createConfigured<RenderListRowSeparator>(*this, context);
  }
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& ro) const override;
};

class ListRowSeparatorStart final : public tk::SingleChildRenderObjectWidget {
 public:
  using tk::SingleChildRenderObjectWidget::SingleChildRenderObjectWidget;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderListRowSeparatorStart>();
  }
};

// A full-width box of `height` with a 1-pixel hairline centred in it.
class Divider final : public tk::StatelessWidget {
 public:
  explicit Divider(double height = 1) : height(height) {}
  double height;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // The kit's hairline colour: onSurface at alpha 0.14.
  static QColor colorOf(tk::BuildContext& context);
  // A hairline side (width 0: the thinnest line drawn) in that colour.
  static tk::BorderSide createBorderSide(tk::BuildContext& context);
};

}  // namespace tavik
