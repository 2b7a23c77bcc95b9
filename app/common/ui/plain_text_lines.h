#pragma once

// A few one-line texts, each in its own style, stacked with a fixed gap and ending at the end
// side of the text direction: the light way to show small stacks of numbers in long lists. One
// render object with one text painter per line, reused across rebuilds.

#include "toolkit/painting/text_painter.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/render_object_widget.h"

#include <memory>
#include <optional>
#include <vector>

namespace ov {

class RenderPlainTextLines final : public tk::RenderBox {
 public:
  static constexpr double kSpacing = 2;  // logical pixels between lines

  RenderPlainTextLines(std::vector<tk::TextSpan> lines, tk::TextDirection direction, tk::TextScaler scaler);
  ~RenderPlainTextLines() override;

  // A different count of lines replaces every painter; the same count hands new spans only to
  // the painters whose span differs. Either marks layout and semantics, unless nothing changed.
  void setLines(std::vector<tk::TextSpan> lines);
  void setSpacing(double spacing);
  void setTextDirection(tk::TextDirection direction);
  void setTextScaler(tk::TextScaler scaler);
  double spacing() const { return _spacing; }
  tk::TextDirection textDirection() const { return _direction; }
  // The painter of line `i` (its identity shows whether it was reused).
  const tk::RichTextPainter* painter(size_t i) const { return _painters[i].get(); }
  size_t lineCount() const { return _painters.size(); }
  // The first line's baseline under constraints `c`, laid out for them; none without lines.
  std::optional<double> computeDryBaseline(const tk::BoxConstraints& c);

  void paint(tk::PaintingContext& context, QPointF offset) override;
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& config) const override;
  QString debugName() const override { return QStringLiteral("RenderPlainTextLines"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  std::optional<double> computeDistanceToActualBaseline() override;

 private:
  std::unique_ptr<tk::RichTextPainter> makePainter(tk::TextSpan span) const;
  // Lays every painter out at `maxWidth`: the widest line and the stacked height.
  QSizeF measure(double maxWidth);
  double maxWidthOf(const tk::BoxConstraints& c) const;

  std::vector<std::unique_ptr<tk::RichTextPainter>> _painters;
  double _spacing = kSpacing;
  tk::TextDirection _direction;
  tk::TextScaler _scaler;
};

// One line: its text and its style, merged over the ambient default text style.
struct PlainTextLine {
  std::optional<tk::TextStyle> style;
  QString text;
  bool operator==(const PlainTextLine&) const = default;
};

class PlainTextLines final : public tk::LeafRenderObjectWidget {
 public:
  explicit PlainTextLines(std::vector<PlainTextLine> lines, tk::KeyRef key = nullptr)
      : tk::LeafRenderObjectWidget(std::move(key)), lines(std::move(lines)) {}
  std::vector<PlainTextLine> lines;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;

 private:
  std::vector<tk::TextSpan> _spansOf(tk::BuildContext& context) const;
};

}  // namespace ov
