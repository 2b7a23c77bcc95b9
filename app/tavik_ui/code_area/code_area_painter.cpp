#include "app/tavik_ui/code_area/code_area_painter.h"

#include "toolkit/painting/canvas.h"
#include "toolkit/painting/paint.h"
#include "toolkit/painting/text_layout_cache.h"

#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavik {

namespace {

tk::Paint fill(QColor color) {
  tk::Paint p;
  p.color = color;
  return p;
}

quint64 rowKey(qsizetype line, qsizetype row) { return (quint64(line) << 20) | quint64(row & 0xFFFFF); }

// Every ordered pair of printable ASCII once: the de Bruijn sequence of order two (the Lyndon
// words of one and two characters in order, joined), cut into lines of at most 1,000 characters,
// each beginning with the last of the line before, so that the shaper takes each as one item.
const QStringList& everyPairLines() {
  static const QStringList lines = [] {
    constexpr int first = tk::PlainGlyphs::kFirst, count = tk::PlainGlyphs::kCount;
    QString all;
    for (int i = 0; i < count; ++i) {
      all.append(QChar(first + i));
      for (int j = i + 1; j < count; ++j) all.append(QChar(first + i)).append(QChar(first + j));
    }
    all.append(all.front());  // the pair across the sequence's end
    constexpr qsizetype kLine = 1000;
    QStringList out;
    for (qsizetype at = 0; at + 1 < all.size(); at += kLine - 1) out.append(all.mid(at, kLine));
    return out;
  }();
  return lines;
}

}  // namespace

CodeAreaColors CodeAreaColors::themed(const HighlightTheme& theme, CodeAreaColors base) {
  const HighlightStyle root = theme.style(QStringLiteral("root")).value_or(HighlightStyle{});
  if (root.color) base.text = *root.color;
  if (root.background) base.background = *root.background;
  for (std::size_t k = 0; k < base.tokens.size(); ++k) {
    const HighlightStyle s = theme.style(scopeOf(CodeTokenKind(k))).value_or(HighlightStyle{});
    base.tokens[k] = s.color.value_or(base.text);
    base.italic[k] = s.italic;
  }
  return base;
}

CodeAreaColors CodeAreaColors::light() {
  CodeAreaColors c;
  c.gutter = QColor(0xF0, 0xF0, 0xF1);
  c.gutterText = QColor(0x9D, 0x9D, 0x9F);
  c.currentLine = QColor(0xEE, 0xEE, 0xF0);
  c.selection = QColor(0x3B, 0x82, 0xF6, 0x40);
  c.match = QColor(0xF5, 0xC2, 0x11, 0x50);
  c.currentMatch = QColor(0xF5, 0x9E, 0x0B, 0xA0);
  c.caret = QColor(0x25, 0x63, 0xEB);
  c.bracket = QColor(0x38, 0x3A, 0x42, 0x30);
  c.guide = QColor(0x38, 0x3A, 0x42, 0x24);
  return themed(HighlightTheme::atomOneLight(), c);
}

CodeAreaColors CodeAreaColors::dark() {
  CodeAreaColors c;
  c.gutter = QColor(0x21, 0x25, 0x2B);
  c.gutterText = QColor(0x63, 0x6D, 0x83);
  c.currentLine = QColor(0x2C, 0x31, 0x3A);
  c.selection = QColor(0x38, 0x8B, 0xFD, 0x55);
  c.match = QColor(0xBB, 0x80, 0x09, 0x55);
  c.currentMatch = QColor(0xE3, 0xA0, 0x08, 0xA0);
  c.caret = QColor(0x52, 0x8B, 0xFF);
  c.bracket = QColor(0xAB, 0xB2, 0xBF, 0x40);
  c.guide = QColor(0xAB, 0xB2, 0xBF, 0x30);
  return themed(HighlightTheme::atomOneDark(), c);
}

QList<qsizetype> guideIndents(const QList<QString>& lines, qsizetype tabSize) {
  const auto n = lines.size();
  QList<qsizetype> indents(n);  // -1: blank
  for (qsizetype i = 0; i < n; ++i) indents[i] = indentColumns(lines[i], tabSize);
  // A blank line takes the smaller of its neighbours' indents, so a guide runs through it.
  // One pass from the end finds the next text line's indent, so long blank runs (the empty
  // texts of folded lines) stay linear.
  QList<qsizetype> next(n, -1);
  for (qsizetype i = n - 2; i >= 0; --i) next[i] = indents[i + 1] >= 0 ? indents[i + 1] : next[i + 1];
  QList<qsizetype> out(n, 0);
  qsizetype before = -1;
  for (qsizetype i = 0; i < n; ++i) {
    if (indents[i] >= 0) {
      out[i] = before = indents[i];
      continue;
    }
    const qsizetype after = next[i];
    out[i] = before < 0 ? std::max<qsizetype>(after, 0) : after < 0 ? before : std::min(before, after);
  }
  return out;
}

CodeMetrics measureCodeFont(const CodeAreaStyle& style) {
  tk::RichTextPainter probe;
  tk::TextStyle text;
  text.fontFamily = style.fontFamily;
  text.fontSize = style.fontSize;
  probe.setText(tk::TextSpan(QStringLiteral("0000000000"), text));
  probe.layout();
  CodeMetrics m;
  m.charWidth = probe.width() / 10;
  m.lineHeight = std::ceil(probe.height() * 1.25);
  return m;
}

CodeAreaPainter::CodeAreaPainter(std::shared_ptr<CodeAreaController> controller, CodeAreaStyle style, bool focused,
                                 bool caretOn, std::shared_ptr<RowCache> cache)
    : _controller(std::move(controller)),
      _style(std::move(style)),
      _focused(focused),
      _caretOn(caretOn),
      _cache(cache ? std::move(cache) : std::make_shared<RowCache>()) {}

void CodeAreaPainter::Row::paint(tk::Canvas& canvas, QPointF at, double lineHeight) const {
  if (whole) {
    whole->paint(canvas, QPointF(at.x(), at.y() + (lineHeight - whole->height()) / 2));
    return;
  }
  for (const Piece& p : pieces) p.painter.paint(canvas, QPointF(at.x() + p.x, at.y() + (lineHeight - p.painter.height()) / 2));
}

bool CodeAreaPainter::layOutPieces(Row& row, double width) {
  const QString& text = row.text;
  tk::TextStyle base;
  base.fontFamily = _style.fontFamily;
  base.fontSize = _style.fontSize;
  base.color = _style.colors.text;
  for (const CodeToken& t : row.tokens)
    if (_style.colors.italic[std::size_t(t.kind)]) return false;
  tk::TextLayoutCache& cache = tk::TextLayoutCache::instance();
  if (!cache.plainLines()) return false;
  tk::PlainGlyphs& g = cache.plainGlyphs(cache.font(base, 1.0).font);
  if (!g.known) {
    // The font's printable ASCII shaped once teaches its glyphs and advances: each character
    // followed by a space (no ligature forms across one) and the space by a character.
    QString all;
    for (int c = tk::PlainGlyphs::kFirst + 1; c < tk::PlainGlyphs::kFirst + tk::PlainGlyphs::kCount; ++c)
      all.append(QChar(c)).append(u' ');
    all.append(u'!');
    // Then each character alone, which teaches whether a line may end in it.
    auto teach = [&base](const QString& text) {
      tk::RichTextPainter probe;
      probe.setBaseStyle(base);
      probe.setText(tk::TextSpan(text));
      probe.setSoftWrap(false);
      probe.layout();
    };
    teach(all);
    if (!g.known) return false;
    for (int c = tk::PlainGlyphs::kFirst + 1; c < tk::PlainGlyphs::kFirst + tk::PlainGlyphs::kCount; ++c) teach(QString(QChar(c)));
    // Then every pair: a row goes token by token only when each of its pairs was seen set at
    // the first's advance (or the font's tables prove it is). Kept only when the shaper left
    // every pair alone: a font that joins or moves some pair may join longer runs ("www") that
    // no pair shows, and then only what plain lines show is trusted.
    const std::vector<quint8> clean = g.clean;
    const auto cleanEnd = g.cleanEnd;
    const auto advanceSeen = g.advanceSeen;
    for (const QString& line : everyPairLines()) teach(line);
    if (std::find(g.clean.begin(), g.clean.end(), quint8(0)) != g.clean.end()) {
      g.clean = clean;
      g.cleanEnd = cleanEnd;
      g.advanceSeen = advanceSeen;
    }
  }
  constexpr int first = tk::PlainGlyphs::kFirst, last = tk::PlainGlyphs::kFirst + tk::PlainGlyphs::kCount;
  const QChar* chars = text.constData();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const int c = chars[i].unicode();
    if (c < first || c >= last) return false;
  }
  // Each character at the sum of the advances before it, as the shaper sets a row whose every
  // pair it leaves alone; a pair it may change keeps the row whole.
  for (qsizetype i = 0; i + 1 < n; ++i)
    if (!g.setPair(chars[i].unicode(), chars[i + 1].unicode())) return false;
  std::vector<qint64> at(std::size_t(n) + 1, 0);
  for (qsizetype i = 0; i < n; ++i) at[std::size_t(i) + 1] = at[std::size_t(i)] + g.advance[std::size_t(chars[i].unicode() - first)];

  row.pieces.clear();
  row.laidOutTo = width;
  auto piece = [&](qsizetype a, qsizetype b, const QColor& color) {
    // Spaces draw nothing: each piece is its text without them.
    while (a < b && chars[a] == u' ') ++a;
    while (b > a && chars[b - 1] == u' ') --b;
    if (a == b) return true;
    const double x = double(at[std::size_t(a)]) / 64.0;
    if (x > width) return false;
    Row::Piece& p = row.pieces.emplace_back();
    p.x = x;
    tk::TextStyle style = base;
    style.color = color;
    p.painter.setBaseStyle(style);
    p.painter.setText(tk::TextSpan(text.mid(a, b - a)));
    p.painter.setSoftWrap(false);
    p.painter.layout();
    return true;
  };
  qsizetype done = 0;
  for (const CodeToken& t : row.tokens) {
    if (t.start > done && !piece(done, t.start, _style.colors.text)) return true;
    if (!piece(t.start, t.start + t.length, _style.colors.tokens[std::size_t(t.kind)])) return true;
    done = t.start + t.length;
  }
  if (done < n && !piece(done, n, _style.colors.text)) return true;
  row.laidOutTo = std::numeric_limits<double>::infinity();  // nothing left out: fits any width
  return true;
}

const CodeAreaPainter::Row& CodeAreaPainter::row(qsizetype line, qsizetype row, const QString& text,
                                                 const QList<CodeToken>& tokens, double width) {
  std::shared_ptr<Row>& slot = _cache->rows[rowKey(line, row)];
  if (slot && slot->text == text && slot->tokens == tokens && (slot->whole || slot->laidOutTo >= width)) return *slot;
  slot = std::make_shared<Row>();
  slot->text = text;
  slot->tokens = tokens;
  ++_laidOut;
  if (layOutPieces(*slot, width)) return *slot;
  tk::TextStyle base;
  base.fontFamily = _style.fontFamily;
  base.fontSize = _style.fontSize;
  base.color = _style.colors.text;
  std::vector<tk::TextSpan> children;
  qsizetype at = 0;
  for (const CodeToken& t : tokens) {
    if (t.start > at) children.emplace_back(text.mid(at, t.start - at));
    tk::TextStyle ts;
    ts.color = _style.colors.tokens[std::size_t(t.kind)];
    if (_style.colors.italic[std::size_t(t.kind)]) ts.italic = true;
    children.emplace_back(text.mid(t.start, t.length), ts);
    at = t.start + t.length;
  }
  if (at < text.size()) children.emplace_back(text.mid(at));
  tk::RichTextPainter& whole = slot->whole.emplace();
  whole.setText(tk::TextSpan(QString(), base, std::move(children)));
  whole.setSoftWrap(false);
  whole.layout();
  return *slot;
}

std::size_t CodeAreaPainter::cachedRowsByToken() const {
  return std::size_t(std::count_if(_cache->rows.begin(), _cache->rows.end(), [](const auto& entry) { return !entry.second->whole; }));
}

tk::TextStyle CodeAreaPainter::numberStyle() const {
  tk::TextStyle style;
  style.fontFamily = _style.fontFamily;
  style.fontSize = _style.gutterFontSize;
  style.tabularFigures = true;
  style.color = _style.colors.gutterText;
  return style;
}

const tk::RichTextPainter& CodeAreaPainter::numberPainter(qsizetype number) {
  std::shared_ptr<tk::RichTextPainter>& slot = _cache->numbers[number];
  if (slot) return *slot;
  slot = std::make_shared<tk::RichTextPainter>();
  // In the base style, not a span's: a plain line of one font is set without the shaper.
  slot->setBaseStyle(numberStyle());
  slot->setText(tk::TextSpan(QString::number(number)));
  slot->layout();
  ++_numbersLaidOut;
  return *slot;
}

void CodeAreaPainter::paintFoldMarker(tk::Canvas& canvas, QPointF center, bool folded) const {
  // A chevron: pointing down over an open region, right over a folded one.
  constexpr double r = 3.5;
  QPainterPath path;
  if (folded) {
    path.moveTo(center.x() - r / 2, center.y() - r);
    path.lineTo(center.x() + r / 2, center.y());
    path.lineTo(center.x() - r / 2, center.y() + r);
  } else {
    path.moveTo(center.x() - r, center.y() - r / 2);
    path.lineTo(center.x(), center.y() + r / 2);
    path.lineTo(center.x() + r, center.y() - r / 2);
  }
  tk::Paint p = fill(_style.colors.gutterText);
  p.style = tk::PaintingStyle::stroke;
  p.strokeWidth = 1.3;
  canvas.drawPath(path, p);
}

void CodeAreaPainter::paint(tk::Canvas& canvas, QSizeF size) {
  _laidOut = 0;
  _numbersLaidOut = 0;
  CodeAreaController& c = *_controller;
  CodeLayout& layout = c.layout();
  const CodeMetrics& m = layout.metrics();
  const double gutter = layout.gutterWidth();
  const double textLeft = gutter + m.charWidth;
  layout.setViewWidth(size.width(), c.softWrap);
  c.scrollTop = std::clamp(c.scrollTop, 0.0, std::max(0.0, layout.contentHeight() - size.height()));
  const double top = c.scrollTop;

  canvas.drawRect(QRectF(QPointF(), size), fill(_style.colors.background));
  canvas.drawRect(QRectF(0, 0, gutter, size.height()), fill(_style.colors.gutter));
  canvas.save();
  canvas.clipRect(QRectF(QPointF(), size));

  // Plain variables, not a structured binding: the lambdas below capture them.
  const auto visible = layout.visibleLines(top, size.height());
  const qsizetype first = visible.first, end = visible.second;
  // Only the runs of shown lines are read and highlighted: a fold in view may hide thousands.
  // A hidden line stands as an empty text without tokens, its start as -1.
  QList<QString> lines(end - first);
  QList<QList<CodeToken>> tokens(end - first);
  QList<qsizetype> starts(end - first, -1);
  struct Run {
    qsizetype from, to;      // lines, as indices into `lines`
    qsizetype start, stop;   // text positions, the last line's break included
  };
  std::vector<Run> runs;
  for (qsizetype a = first; a < end;) {
    if (layout.rowsOf(a) == 0) {
      ++a;
      continue;
    }
    qsizetype b = a + 1;
    while (b < end && layout.rowsOf(b) > 0) ++b;
    const QList<QString> run = c.document().lines(a, b);
    const QList<QList<CodeToken>> runTokens = c.highlighter().tokens(a, b, run);
    qsizetype at = c.document().lineStart(a);
    for (qsizetype i = 0; i < run.size(); ++i) {
      lines[a - first + i] = run[i];
      tokens[a - first + i] = runTokens.value(i);
      starts[a - first + i] = at;
      at += run[i].size() + 1;
    }
    runs.push_back({a - first, b - first, starts[a - first], at});
    a = b;
  }
  const CodeSelection& primary = c.editing().primary();
  const qsizetype caretLine = c.document().lineOf(primary.caret);
  const qsizetype wrap = layout.wrapColumns();

  // Boxes of [a, b) on the visible lines, row by row.
  auto boxes = [&](qsizetype a, qsizetype b, QColor color) {
    for (const Run& run : runs) {
      if (b < run.start || a >= run.stop) continue;
      for (qsizetype i = run.from; i < run.to; ++i) {
        const qsizetype lineStart = starts[i];
        const qsizetype lineEnd = lineStart + lines[i].size();
        if (b >= lineStart && a <= lineEnd && !(a == b)) {
          const qsizetype from = std::max(a, lineStart) - lineStart;
          const qsizetype to = std::min(b, lineEnd) - lineStart + (b > lineEnd ? 1 : 0);  // the line break shows as one cell
          const double y0 = layout.lineTop(first + i) - top;
          for (qsizetype col = from; col < to;) {
            const qsizetype row = wrap > 0 ? col / wrap : 0;
            const qsizetype rowEnd = wrap > 0 ? std::min(to, (row + 1) * wrap) : to;
            const qsizetype rowStartCol = wrap > 0 ? row * wrap : 0;
            canvas.drawRect(QRectF(textLeft + double(col - rowStartCol) * m.charWidth, y0 + double(row) * m.lineHeight,
                                   double(rowEnd - col) * m.charWidth, m.lineHeight),
                            fill(color));
            col = rowEnd;
          }
        }
      }
    }
  };

  if (_focused && primary.isEmpty() && caretLine >= first && caretLine < end)
    canvas.drawRect(QRectF(gutter, layout.lineTop(caretLine) - top, size.width() - gutter, m.lineHeight * double(layout.rowsOf(caretLine))),
                    fill(_style.colors.currentLine));
  FindController& find = c.find();
  if (find.visible && !find.query().isEmpty()) {
    const QList<CodeMatch>& matches = find.matches();
    const qsizetype current = find.currentIndex();
    // The matches of each shown run; those a fold hides are not visited.
    for (const Run& run : runs) {
      const auto lo = std::lower_bound(matches.begin(), matches.end(), run.start,
                                       [](const CodeMatch& x, qsizetype p) { return x.start + x.length < p; });
      for (auto it = lo; it != matches.end() && it->start < run.stop; ++it)
        boxes(it->start, it->start + it->length, (it - matches.begin()) == current ? _style.colors.currentMatch : _style.colors.match);
    }
  }
  for (const CodeSelection& s : c.editing().selections())
    if (!s.isEmpty()) boxes(s.start(), s.end(), _style.colors.selection);
  if (_focused)
    if (const auto pair = c.bracketPair()) {
      boxes(pair->first, pair->first + 1, _style.colors.bracket);
      boxes(pair->second, pair->second + 1, _style.colors.bracket);
    }

  // Indent guides under the text: one a tab stop apart left of each line's indent.
  {
    constexpr qsizetype tab = CodeFolds::kTabSize;
    const QList<qsizetype> indents = guideIndents(lines, tab);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (layout.rowsOf(first + i) == 0) continue;
      const double y0 = layout.lineTop(first + i) - top;
      const double h = double(layout.rowsOf(first + i)) * m.lineHeight;
      for (qsizetype col = 0; col < indents[i]; col += tab)
        canvas.drawRect(QRectF(textLeft + double(col) * m.charWidth, y0, 1, h), fill(_style.colors.guide));
    }
  }

  CodeFolds& folds = c.folds();
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const qsizetype line = first + i;
    const qsizetype rows = layout.rowsOf(line);
    if (rows == 0) continue;  // folded away
    const double y0 = layout.lineTop(line) - top;
    if (folds.endOf(line)) paintFoldMarker(canvas, QPointF(gutter - m.gutterPadding / 2, y0 + m.lineHeight / 2), folds.isFolded(line));
    const tk::RichTextPainter& number = numberPainter(line + 1);
    const double numberTop = y0 + (m.lineHeight - number.height()) / 2;
    number.paint(canvas, QPointF(gutter - m.gutterPadding - number.width(), numberTop));
    const QString& text = lines[i];
    if (folds.isFolded(line)) {
      // What the fold hides stands as an ellipsis after the line's last row.
      const qsizetype lastRow = rows - 1;
      const qsizetype col = wrap > 0 ? text.size() - lastRow * wrap : text.size();
      const QRectF box(textLeft + double(col + 1) * m.charWidth, y0 + double(lastRow) * m.lineHeight + 3, 3 * m.charWidth,
                       m.lineHeight - 6);
      canvas.drawRRect(tk::RRect(box, tk::BorderRadius::circular(3)), fill(_style.colors.bracket));
      for (int dot = 0; dot < 3; ++dot)
        canvas.drawCircle(QPointF(box.left() + (double(dot) + 0.5) * m.charWidth, box.center().y()), 1.2, fill(_style.colors.gutterText));
    }
    for (qsizetype row = 0; row < rows; ++row) {
      const double y = y0 + double(row) * m.lineHeight;
      if (y + m.lineHeight < 0 || y > size.height()) continue;
      const qsizetype from = wrap > 0 ? row * wrap : 0;
      const qsizetype count = wrap > 0 ? wrap : text.size();
      QList<CodeToken> rowTokens;
      for (const CodeToken& t : tokens.value(i)) {
        const qsizetype a = std::max(t.start, from), b = std::min(t.start + t.length, from + count);
        if (a < b) rowTokens.append({a - from, b - a, t.kind});
      }
      // Only what the view shows right of the text's left edge is laid out.
      this->row(line, row, text.mid(from, count), rowTokens, size.width() - textLeft).paint(canvas, QPointF(textLeft, y), m.lineHeight);
    }
  }

  // Rows scrolled away go: the cache holds about what a viewport shows.
  const auto kept = std::size_t(4 * std::max<qsizetype>(end - first, 16));
  if (_cache->rows.size() > kept) {
    std::erase_if(_cache->rows, [&](const auto& entry) {
      const auto line = qsizetype(entry.first >> 20);
      return line < first || line >= end;
    });
  }
  if (_cache->numbers.size() > kept)
    std::erase_if(_cache->numbers, [&](const auto& entry) { return entry.first <= first || entry.first > end; });

  const QString& composition = c.editing().composition();
  if (_focused && caretLine >= first && caretLine < end) {
    const QRectF caret = layout.caretRect(primary.caret).translated(textLeft, -top);
    double caretX = caret.left();
    if (!composition.isEmpty()) {
      tk::RichTextPainter pre;
      tk::TextStyle ps = numberStyle();
      ps.color = _style.colors.text;
      pre.setText(tk::TextSpan(composition, ps));
      pre.layout();
      canvas.drawRect(QRectF(caret.left(), caret.top(), pre.width(), caret.height()), fill(_style.colors.background));
      pre.paint(canvas, QPointF(caret.left(), caret.top() + (m.lineHeight - pre.height()) / 2));
      canvas.drawRect(QRectF(caret.left(), caret.bottom() - 2, pre.width(), 1), fill(_style.colors.text));
      caretX += pre.width();
    }
    if (_caretOn) canvas.drawRect(QRectF(caretX, caret.top() + 1, 2, caret.height() - 2), fill(_style.colors.caret));
  }
  canvas.restore();
}

}  // namespace tavik
