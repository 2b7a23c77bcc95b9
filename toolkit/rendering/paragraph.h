#pragma once
#include "toolkit/painting/text_painter.h"
#include "toolkit/rendering/box.h"

namespace tk {

// One run of styled text: wraps, truncates to max lines with an ellipsis or clip, reports
// intrinsic widths and its baseline.
class RenderParagraph final : public RenderBox {
 public:
  RenderParagraph(QString text = {}, TextStyle style = {});
  void setText(const QString& t);
  void setStyle(const TextStyle& s);
  void setTextAlign(TextAlign a);
  void setTextDirection(TextDirection d);
  void setMaxLines(std::optional<int> n);
  void setOverflow(TextOverflow o);
  void setSoftWrap(bool w);
  void setTextScale(double s);
  const QString& text() const { return _painter.text(); }
  bool didExceedMaxLines() const { return _painter.didExceedMaxLines(); }
  const TextPainter& textPainter() const { return _painter; }
  void paint(PaintingContext& context, QPointF offset) override;
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override { c.label = _painter.text(); }
  QString debugName() const override { return QStringLiteral("RenderParagraph"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double) override { return _painter.minIntrinsicWidth(); }
  double computeMaxIntrinsicWidth(double) override { return _painter.maxIntrinsicWidth(); }
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override { return computeMinIntrinsicHeight(w); }
  std::optional<double> computeDistanceToActualBaseline() override { return _painter.firstBaseline(); }
  bool hitTestSelf(QPointF) override { return true; }

 private:
  void textChanged();
  TextPainter _painter;
  TextOverflow _overflow = TextOverflow::clip;
  bool _needsClip = false;
};

}  // namespace tk
