/*
 * Turns an editing value into measured text, a scroll offset and painted layers. The setters feed
 * one painter and then ask for layout, or only for paint when the measurements stay the same.
 * Layout sizes the box from the painter and then settles the scroll, which painting,
 * offsetForPoint and caretRectFor apply to convert between box and text coordinates. These read
 * the painter as it stands, so their answers belong to the latest layout.
 */
#include "toolkit/rendering/editable.h"

#include "toolkit/painting/canvas.h"

#include <cmath>

namespace tk {

// Matches the default of one line; setMaxLines must keep wrapping in step when the count changes.
RenderEditable::RenderEditable() { _painter.setSoftWrap(false); }

void RenderEditable::setValue(const QString& text, TextSelection selection, TextRange composing) {
  const bool textChanged = text != _text;
  if (!textChanged && selection == _selection && composing == _composing) return;
  _text = text;
  _selection = selection;
  _composing = composing;
  if (textChanged) {
    _painter.setText(shownSpan());
    markNeedsLayout();
    markNeedsSemanticsUpdate();
  } else {
    // The text measurements still hold here, so the scroll can follow the caret at once. After a
    // text change this waits for performLayout, which measures first.
    keepCaretVisible();
    markNeedsPaint();
  }
}

void RenderEditable::setStyle(const TextStyle& s) {
  if (s == _style) return;
  _style = s;
  // The base style sets the line height an empty or single line takes: with only the span
  // styled, a style's height factor was lost and the line clamped to the font's own height.
  _painter.setBaseStyle(_style);
  _painter.setText(shownSpan());
  markNeedsLayout();
}

// A set span replaces _text on screen, placed under an empty root in the base style. _text still
// supplies the semantics value.
TextSpan RenderEditable::shownSpan() const {
  return _span ? TextSpan(QString(), _style, {*_span}) : TextSpan(_text, _style);
}

void RenderEditable::setSpan(std::optional<TextSpan> span) {
  if (span == _span) return;
  _span = std::move(span);
  _painter.setText(shownSpan());
  markNeedsLayout();
}
void RenderEditable::setTextAlign(TextAlign a) {
  // Kept here as well as in the painter, because keepCaretVisible aligns a single line itself.
  _align = a;
  if (_painter.setTextAlign(a)) markNeedsLayout();
}
void RenderEditable::setTextDirection(TextDirection d) {
  _direction = d;
  if (_painter.setTextDirection(d)) markNeedsLayout();
}
void RenderEditable::setMaxLines(std::optional<int> n) {
  if (n == _maxLines) return;
  _maxLines = n;
  _painter.setSoftWrap(!singleLine());
  markNeedsLayout();
}
void RenderEditable::setMinLines(int n) {
  if (n == _minLines) return;
  _minLines = std::max(1, n);
  markNeedsLayout();
}
void RenderEditable::setShowCaret(bool s) {
  if (s == _showCaret) return;
  _showCaret = s;
  markNeedsPaint();
}
void RenderEditable::setShowSelection(bool s) {
  if (s == _showSelection) return;
  _showSelection = s;
  markNeedsPaint();
}
void RenderEditable::setCursorColor(QColor c) {
  if (c == _cursorColor) return;
  _cursorColor = c;
  markNeedsPaint();
}
void RenderEditable::setSelectionColor(QColor c) {
  if (c == _selectionColor) return;
  _selectionColor = c;
  markNeedsPaint();
}
void RenderEditable::setTextScale(double s) {
  if (_painter.setTextScale(s)) markNeedsLayout();
}

// Measures with the painter it is given, so real and dry layout share one rule. Wrapping leaves
// room for the caret, which would otherwise fall outside after a full line.
QSizeF RenderEditable::sizeFor(const BoxConstraints& c, RichTextPainter& p) const {
  const double wrap = c.hasBoundedWidth() ? std::max(0.0, c.maxWidth - kCaretWidth) : kInfinity;
  p.layout(0, singleLine() ? kInfinity : wrap);
  const double lineHeight = p.preferredLineHeight();
  // With a line height of 20, a minimum of 2 and a maximum of 5, one line of text gives 40 and
  // seven lines give 100. If the minimum exceeds the maximum, the maximum wins.
  double h = std::max(p.height(), lineHeight * _minLines);
  if (_maxLines) h = std::min(h, lineHeight * *_maxLines);
  h = std::max(h, lineHeight * std::min(_minLines, _maxLines.value_or(_minLines)));
  // A bounded field takes its width; otherwise it is as wide as its text and the caret.
  const double w = c.hasBoundedWidth() ? c.maxWidth : p.width() + kCaretWidth;
  return c.constrain(QSizeF(w, std::ceil(h)));
}

void RenderEditable::performLayout() {
  // The size must be set first, since keepCaretVisible scrolls against it.
  setSize(sizeFor(boxConstraints(), _painter));
  keepCaretVisible();
}

QSizeF RenderEditable::computeDryLayout(const BoxConstraints& c) {
  // Works on a copy, so that trying other constraints doesn't disturb the line breaks used for
  // painting.
  RichTextPainter p = _painter;
  return sizeFor(c, p);
}

double RenderEditable::computeMinIntrinsicWidth(double) {
  // A single line cannot wrap, so its minimum is the full text width.
  return (singleLine() ? _painter.maxIntrinsicWidth() : _painter.minIntrinsicWidth()) + kCaretWidth;
}
double RenderEditable::computeMaxIntrinsicWidth(double) { return _painter.maxIntrinsicWidth() + kCaretWidth; }
double RenderEditable::computeMinIntrinsicHeight(double w) {
  RichTextPainter p = _painter;
  return sizeFor(BoxConstraints(0, w, 0, kInfinity), p).height();
}

// Moves the scroll no further than needed to show the selection's extent; a negative extent counts
// as 0. Before the first layout there is no view to scroll in, so it does nothing.
void RenderEditable::keepCaretVisible() {
  if (!hasSize()) return;
  if (!singleLine()) {
    // Several lines: scroll vertically so the caret's line shows within the max lines.
    const QRectF caret = _painter.caretRect({std::max(0, _selection.extent)});
    const double viewH = size().height();
    // In a view 60 high, a caret from 80 to 100 moves a scroll of 0 to 40. The top is tested last,
    // so it wins when the caret is taller than the view. The clamp then pulls the scroll back if
    // the text has become shorter.
    if (caret.bottom() - _scroll > viewH) _scroll = caret.bottom() - viewH;
    if (caret.top() < _scroll) _scroll = caret.top();
    _scroll = std::clamp(_scroll, 0.0, std::max(0.0, _painter.height() - viewH));
    return;
  }
  const double viewW = size().width();
  // One line is laid out unbounded, so its alignment is applied here: a line shorter than the
  // field sits at the aligned edge (the right one for right-to-left text), by a negative scroll.
  const double slack = viewW - (_painter.width() + kCaretWidth);
  if (slack > 0) {
    const bool rtl = _direction == TextDirection::rtl;
    double share = 0;  // of the slack before the text
    switch (_align) {
      case TextAlign::right: share = 1; break;
      case TextAlign::center: share = 0.5; break;
      case TextAlign::start: share = rtl ? 1 : 0; break;
      case TextAlign::end: share = rtl ? 0 : 1; break;
      case TextAlign::left:
      case TextAlign::justify: break;
    }
    // A field 200 wide with 98 of text and 2 of caret has a slack of 100; centred, the scroll is
    // -50 and the text starts at 50.
    _scroll = -slack * share;
    return;
  }
  const double x = _painter.caretRect({std::max(0, _selection.extent)}).x();
  if (x + kCaretWidth - _scroll > viewW) _scroll = x + kCaretWidth - viewW;
  if (x < _scroll) _scroll = x;
  // The caret width counts as content, so the caret fits after the last character: 300 of text in
  // a field of 200 scrolls up to 102. The lower bound also drops a negative scroll left from when
  // the line was shorter.
  _scroll = std::clamp(_scroll, 0.0, std::max(0.0, _painter.width() + kCaretWidth - viewW));
}

int RenderEditable::offsetForPoint(QPointF local) const {
  const QPointF p = singleLine() ? local + QPointF(_scroll, 0) : local + QPointF(0, _scroll);
  return _painter.positionForOffset(p).offset;
}

QRectF RenderEditable::caretRectFor(int offset) const {
  QRectF r = _painter.caretRect({offset});
  r.setWidth(kCaretWidth);
  return singleLine() ? r.translated(-_scroll, 0) : r.translated(0, -_scroll);
}

// Probes one unit past the caret's line, in text coordinates, so the scroll plays no part. The x
// comes from `offset` on each call; no column is remembered between calls.
int RenderEditable::offsetOnAdjacentLine(int offset, bool down) const {
  const QRectF caret = _painter.caretRect({offset});
  const double y = down ? caret.bottom() + 1 : caret.top() - 1;
  if (y < 0 || y >= _painter.height()) return -1;
  return _painter.positionForOffset(QPointF(caret.x(), y)).offset;
}

void RenderEditable::paint(PaintingContext& context, QPointF offset) {
  Canvas& c = context.canvas();
  c.save();
  c.clipRect(QRectF(offset, size()));
  // Subtracting the scroll turns text coordinates into canvas ones; the clip set before it cuts
  // off what is scrolled out of the box.
  const QPointF origin = offset - (singleLine() ? QPointF(_scroll, 0) : QPointF(0, _scroll));
  if (_showSelection && _selection.isValid() && !_selection.isCollapsed()) {
    Paint p;
    p.color = _selectionColor;
    for (const QRectF& r : _painter.boxesForRange(_selection.start(), _selection.end())) c.drawRect(r.translated(origin), p);
  }
  _painter.paint(c, origin);
  if (!_composing.isEmpty()) {
    // The input method's preedit is underlined, one pixel under the baseline.
    Paint p;
    p.color = _style.resolvedColor();
    for (const QRectF& r : _painter.boxesForRange(_composing.start, _composing.end)) {
      // Measured from the bottom of the box: a bottom of 20 gives a strip from 18.5 to 19.5,
      // before the shift to the origin.
      const double y = std::round(r.bottom() - 2) + 0.5;
      c.drawRect(QRectF(r.left(), y, r.width(), 1).translated(origin), p);
    }
  }
  // The extent is used unclamped below, so an invalid selection must be ruled out here.
  if (_showCaret && _selection.isValid()) {
    Paint p;
    p.color = _cursorColor;
    QRectF caret = _painter.caretRect({_selection.extent});
    caret.setWidth(kCaretWidth);
    // Keep the caret inside the field at the right edge.
    caret.moveLeft(std::min(caret.left(), _painter.width()));
    c.drawRect(caret.translated(origin), p);
  }
  c.restore();
}

void RenderEditable::setSemantics(SemanticsProperties s) {
  // Compared before the move, which may leave `s` empty.
  const bool same = s.sameAs(_semantics);
  _semantics = std::move(s);
  if (!same) markNeedsSemanticsUpdate();
}

void RenderEditable::describeSemanticsConfiguration(SemanticsConfiguration& c) const {
  // This overwrites the whole properties part of the configuration, so the field's own values must
  // be set after it.
  static_cast<SemanticsProperties&>(c) = _semantics;
  c.isSemanticBoundary = true;
  c.isTextField = true;
  c.isFocusable = true;
  c.isMultiline = !singleLine();
  c.value = _text;
}

}  // namespace tk
