/*
 * Lays out and paints styled text through one painter, and keeps the object's entry with a
 * selection registrar in step with attachment. Text setters ask for a new layout only when the
 * painter reports a change, while selection setters ask only for a repaint. Layout also decides
 * whether painting must clip, so painting relies on the latest layout.
 */
#include "toolkit/rendering/rich_paragraph.h"

#include "toolkit/painting/canvas.h"

namespace tk {

RenderRichParagraph::RenderRichParagraph() = default;

// The registrar is given a raw pointer, so an entry still present here must go before the object
// dies. The lock covers a registrar that died first.
RenderRichParagraph::~RenderRichParagraph() {
  if (_registered)
    if (auto r = _registrar.lock()) r->remove(this);
}

void RenderRichParagraph::setRegistrar(std::weak_ptr<SelectionRegistrar> registrar) {
  // Neither pointer ordering before the other means both share one owner, so setting the same
  // registrar again keeps the entry and the selection.
  if (!registrar.owner_before(_registrar) && !_registrar.owner_before(registrar)) return;
  if (auto old = _registrar.lock(); old && _registered) old->remove(this);
  _registered = false;
  _registrar = std::move(registrar);
  // While detached the registrar is only stored, and attach() adds the entry later.
  if (attached())
    if (auto r = _registrar.lock()) {
      r->add(this);
      _registered = true;
    }
  // With no live registrar left, nothing there could clear the highlight, so it is cleared here.
  if (!_registrar.lock()) setSelection(0, 0);
}

void RenderRichParagraph::attach(PipelineOwner* owner) {
  RenderBox::attach(owner);
  if (auto r = _registrar.lock(); r && !_registered) {
    r->add(this);
    _registered = true;
  }
}

void RenderRichParagraph::detach() {
  if (_registered)
    if (auto r = _registrar.lock()) r->remove(this);
  // The registrar itself is kept, so a later attach() can register again.
  _registered = false;
  RenderBox::detach();
}

QRectF RenderRichParagraph::selectableGlobalBounds() const {
  if (!attached() || !hasSize()) return {};
  return QRectF(localToGlobal(QPointF()), size());
}

int RenderRichParagraph::selectableOffsetAt(QPointF global) const {
  return _painter.positionForOffset(globalToLocal(global)).offset;
}

// Compared before the painter takes its copy: an update mostly brings what is there.
void RenderRichParagraph::setText(const TextSpan& span) {
  if (span == _painter.text() || !_painter.setText(span)) return;
  markNeedsLayout();
  markNeedsSemanticsUpdate();
}
void RenderRichParagraph::setBaseStyle(const TextStyle& s) {
  if (!(s == _painter.baseStyle()) && _painter.setBaseStyle(s)) markNeedsLayout();
}
void RenderRichParagraph::setTextAlign(TextAlign a) {
  if (_painter.setTextAlign(a)) markNeedsLayout();
}
void RenderRichParagraph::setTextDirection(TextDirection d) {
  if (_painter.setTextDirection(d)) markNeedsLayout();
}
void RenderRichParagraph::setMaxLines(std::optional<int> n) {
  if (_painter.setMaxLines(n)) markNeedsLayout();
}
void RenderRichParagraph::setOverflow(TextOverflow o) {
  if (o == _overflow) return;
  _overflow = o;
  _painter.setEllipsis(o == TextOverflow::ellipsis ? QStringLiteral("\u2026") : QString());
  markNeedsLayout();  // the clip depends on the overflow too
}
void RenderRichParagraph::setSoftWrap(bool w) {
  if (_painter.setSoftWrap(w)) markNeedsLayout();
}
void RenderRichParagraph::setTextScale(double s) {
  if (_painter.setTextScale(s)) markNeedsLayout();
}
void RenderRichParagraph::setEmojiFont(const QString& family) {
  if (_painter.setEmojiFont(family)) markNeedsLayout();
}
void RenderRichParagraph::setSelection(int start, int end) {
  // A backward drag is put in order: (7, 3) is stored as (3, 7).
  const std::pair<int, int> s{std::min(start, end), std::max(start, end)};
  if (s == _selection) return;
  _selection = s;
  markNeedsPaint();
}
void RenderRichParagraph::setSelectionColor(QColor c) {
  if (c == _selectionColor) return;
  _selectionColor = c;
  markNeedsPaint();
}

void RenderRichParagraph::performLayout() {
  const BoxConstraints& c = boxConstraints();
  _painter.layout(c.minWidth, c.hasBoundedWidth() ? c.maxWidth : kInfinity);
  setSize(c.constrain(_painter.size()));
  // Half a pixel of excess is tolerated: in a box 100 wide, text 100.4 wide is not clipped but
  // 100.6 is. Text cut by the line limit also clips in clip mode, even if its measured size fits.
  _needsClip = _overflow != TextOverflow::visible &&
               (_painter.width() > size().width() + 0.5 || _painter.height() > size().height() + 0.5 ||
                (_painter.didExceedMaxLines() && _overflow == TextOverflow::clip));
}

QSizeF RenderRichParagraph::computeDryLayout(const BoxConstraints& c) {
  // Measuring on a copy leaves the layout that paint() and the offset queries use untouched.
  RichTextPainter p = _painter;
  p.layout(c.minWidth, c.hasBoundedWidth() ? c.maxWidth : kInfinity);
  return c.constrain(p.size());
}

double RenderRichParagraph::computeMinIntrinsicHeight(double w) {
  RichTextPainter p = _painter;
  p.layout(0, w);
  return p.height();
}

void RenderRichParagraph::paint(PaintingContext& context, QPointF offset) {
  Canvas& c = context.canvas();
  if (_needsClip) {
    c.save();
    c.clipRect(QRectF(offset, size()));
  }
  // Boxes come in paragraph coordinates, hence the shift by the offset. They are drawn first so
  // the glyphs stay on top.
  if (_selection.first < _selection.second) {
    Paint p;
    p.color = _selectionColor;
    for (const QRectF& r : _painter.boxesForRange(_selection.first, _selection.second)) c.drawRect(r.translated(offset), p);
  }
  _painter.paint(c, offset);
  if (_needsClip) c.restore();
}

}  // namespace tk
