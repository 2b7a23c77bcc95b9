#pragma once

// One line of a record row: an optional one-line text, then small labels, 4 px apart. Labels
// before the last are never dropped or narrowed; only the last label and the text give way. The
// last label is narrowed to what is left, or dropped when that is under twice its height and
// under its natural width; the text gets what the labels leave (ellipsis), under the same rule.
// Content wider than the line is clipped at its edge.

#include "toolkit/rendering/box.h"
#include "toolkit/widgets/render_object_widget.h"
#include "toolkit/widgets/component.h"

#include <optional>
#include <vector>

namespace ov {

struct _LineParentData : tk::ContainerBoxParentData {
  bool shown = true;
};

class _RenderLabelLine final : public tk::RenderBoxContainer {
 public:
  static constexpr double kGap = 4;  // logical px between shown children

  void setLeadsWithText(bool leads);
  void setTextDirection(tk::TextDirection direction);
  bool leadsWithText() const { return _leadsWithText; }
  bool clipped() const { return _clipped; }
  bool isShown(const tk::RenderBox& child) const { return child.parentDataAs<_LineParentData>()->shown; }
  void setupParentData(tk::RenderObject& child) override;
  // Only shown children reach semantics.
  void visitChildren(const std::function<void(tk::RenderObject&)>& visitor) const override;
  QString debugName() const override { return QStringLiteral("_RenderLabelLine"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double) override { return 0; }
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  std::optional<double> computeDistanceToActualBaseline() override;
  bool hitTestChildren(tk::BoxHitTestResult& result, QPointF position) override;
  void paint(tk::PaintingContext& context, QPointF offset) override;

 private:
  struct Measure {
    double width = 0, height = 0;
    bool lastShown = true, textShown = false;
  };
  Measure measure(const tk::BoxConstraints& c, bool dry);

  bool _leadsWithText = false;
  tk::TextDirection _direction = tk::TextDirection::ltr;
  bool _clipped = false;
  tk::ContainerLayerRef _clipLayer;
};

class _LabelLine final : public tk::MultiChildRenderObjectWidget {
 public:
  _LabelLine(bool leadsWithText, std::vector<tk::WidgetRef> children)
      : tk::MultiChildRenderObjectWidget(std::move(children)), leadsWithText(leadsWithText) {}
  bool leadsWithText;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// `text` empty: no text child, every child is a label. `spaced`: a 4 px gap above when there
// are labels.
class RecordLabelLine final : public tk::StatelessWidget {
 public:
  RecordLabelLine(QString text, std::vector<tk::WidgetRef> labels, bool spaced = false, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), text(std::move(text)), labels(std::move(labels)), spaced(spaced) {}
  QString text;
  std::vector<tk::WidgetRef> labels;
  bool spaced;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
