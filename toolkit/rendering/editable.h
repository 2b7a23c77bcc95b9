#pragma once
#include "toolkit/painting/rich_text_painter.h"
#include "toolkit/rendering/box.h"
#include "toolkit/text/text_editing.h"

namespace tk {

// Shows an editing value: its text (as given: obscured text arrives as bullets), the
// selection behind the glyphs, the input method's composing range underlined and the caret.
// One line scrolls sideways to keep the caret in view; several lines wrap.
class RenderEditable final : public RenderBox {
 public:
  RenderEditable();
  void setValue(const QString& displayText, TextSelection selection, TextRange composing);
  void setStyle(const TextStyle& s);
  // Styled text drawn in place of the value's plain text (which it must spell); none: the text
  // in the style.
  void setSpan(std::optional<TextSpan> span);
  void setTextAlign(TextAlign a);
  void setTextDirection(TextDirection d);
  // 1: a single scrolling line; none: as many lines as the text needs.
  void setMaxLines(std::optional<int> n);
  void setMinLines(int n);
  void setShowCaret(bool show);
  void setShowSelection(bool show);
  void setCursorColor(QColor c);
  void setSelectionColor(QColor c);
  void setTextScale(double s);
  // What the node tells beyond its value, role and line count: states and editing actions.
  void setSemantics(SemanticsProperties s);
  static constexpr double kCaretWidth = 2.0;

  bool showCaret() const { return _showCaret; }
  const RichTextPainter& textPainter() const { return _painter; }
  double scrollOffset() const { return _scroll; }
  // Text offset under a local point, and the caret's local rectangle at an offset.
  int offsetForPoint(QPointF local) const;
  QRectF caretRectFor(int offset) const;
  // The offset one line above (or below) the caret at `offset`, keeping its x; -1 when
  // there is no such line.
  int offsetOnAdjacentLine(int offset, bool down) const;

  void paint(PaintingContext& context, QPointF offset) override;
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override;
  QString debugName() const override { return QStringLiteral("RenderEditable"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double) override;
  double computeMaxIntrinsicWidth(double) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override { return computeMinIntrinsicHeight(w); }
  std::optional<double> computeDistanceToActualBaseline() override { return _painter.firstBaseline(); }
  bool hitTestSelf(QPointF) override { return true; }

 private:
  bool singleLine() const { return _maxLines && *_maxLines == 1; }
  QSizeF sizeFor(const BoxConstraints& c, RichTextPainter& p) const;
  void keepCaretVisible();
  TextSpan shownSpan() const;
  RichTextPainter _painter;
  std::optional<TextSpan> _span;
  TextAlign _align = TextAlign::start;
  TextDirection _direction = TextDirection::ltr;
  TextStyle _style;
  QString _text;
  TextSelection _selection;
  TextRange _composing;
  std::optional<int> _maxLines = 1;
  int _minLines = 1;
  bool _showCaret = false, _showSelection = true;
  QColor _cursorColor{30, 100, 230};
  QColor _selectionColor{51, 153, 255, 90};
  double _scroll = 0;
  SemanticsProperties _semantics;
};

}  // namespace tk
