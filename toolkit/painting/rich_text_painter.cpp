#include "toolkit/painting/rich_text_painter.h"

#include "toolkit/foundation/small_object_pool.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/glyph_coverage.h"
#include "toolkit/painting/text_layout_cache.h"
#include "toolkit/text/text_editing.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextOption>
#include <QVarLengthArray>
#include <cmath>

namespace tk {

namespace {

constexpr double kUnbounded = 1e9;

// QTextLayout breaks lines at U+2028, not at '\n'; the swap keeps every offset.
QString layoutText(QString t) {
  t.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return t;
}

// Whether the font draws its glyphs in colours of its own (bitmap or layered colour tables).
// Looked up once per family and style: reading a table copies it.
bool readColourTables(const QRawFont& font) {
  thread_local QHash<QString, bool> known;
  const QString key = font.familyName() + QLatin1Char('/') + font.styleName();
  auto it = known.constFind(key);
  if (it != known.constEnd()) return *it;
  bool colour = false;
  for (const char* table : {"CBLC", "COLR", "sbix", "SVG "})
    if ((colour = !font.fontTable(table).isEmpty())) break;
  known.insert(key, colour);
  return colour;
}

bool hasColourGlyphs(const QRawFont& font) {
  // Lines come in runs of one font: the last answer, matched by engine, spares building the
  // family and style key.
  thread_local std::optional<std::pair<QRawFont, bool>> last;
  if (!last || !(last->first == font)) last.emplace(font, readColourTables(font));
  return last->second;
}

// Whether `text` holds a character an emoji sequence can start with or contain (the pattern's
// ranges lie at U+20E3 and above U+2300, astral ones behind surrogates): most text holds
// none and skips the pattern.
bool mayHoldEmoji(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x2300 || c.unicode() == 0x20E3) return true;
  return false;
}

// Printable ASCII only: the characters plain glyphs know.
bool isPlainAscii(const QString& text) {
  for (QChar c : text)
    if (c.unicode() < PlainGlyphs::kFirst || c.unicode() >= PlainGlyphs::kFirst + PlainGlyphs::kCount) return false;
  return true;
}

}  // namespace

const QString& defaultEmojiFamily() {
  // Without a GUI application there is no font database to ask yet; ask again later.
  static const QString none;
  if (!QGuiApplication::instance()) return none;
  static const QString family = [] {
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("Noto Color Emoji"))) return QStringLiteral("Noto Color Emoji");
    for (const QString& f : families)
      if (f.contains(QLatin1String("Color Emoji"), Qt::CaseInsensitive)) return f;
    return QString();
  }();
  return family;
}

namespace {

// Draws the glyphs of `run` near `clip` only: a long line scrolled inside a narrow field (or a
// long text in a small view) would otherwise rasterise every glyph it holds. The margin of two
// font sizes keeps wide glyphs and their overhangs whole.
void drawGlyphsNear(QPainter& p, QPointF at, const QGlyphRun& run, const QRectF& clip) {
  constexpr qsizetype kWorthCutting = 64;
  const QList<QPointF> positions = run.positions();
  if (positions.isEmpty()) return;
  const double margin = 2 * std::max(1.0, run.rawFont().pixelSize());
  const double baseline = at.y() + positions.front().y();  // one run lies on one line
  if (baseline + margin < clip.top() || baseline - margin > clip.bottom()) return;
  auto near = [&](const QPointF& position) {
    const double x = at.x() + position.x();
    return x + margin >= clip.left() && x - margin <= clip.right();
  };
  // A short run (one word, one script item) is drawn whole when any of it shows.
  if (positions.size() < kWorthCutting) {
    if (std::any_of(positions.begin(), positions.end(), near)) p.drawGlyphRun(at, run);
    return;
  }
  const QList<quint32> glyphs = run.glyphIndexes();
  QList<quint32> keptGlyphs;
  QList<QPointF> keptPositions;
  for (qsizetype k = 0; k < positions.size(); ++k) {
    if (!near(positions[k])) continue;
    keptGlyphs.append(glyphs[k]);
    keptPositions.append(positions[k]);
  }
  if (keptGlyphs.isEmpty()) return;
  if (keptGlyphs.size() == glyphs.size()) return p.drawGlyphRun(at, run);
  QGlyphRun part = run;
  part.setRawData(keptGlyphs.constData(), keptPositions.constData(), int(keptGlyphs.size()));
  p.drawGlyphRun(at, part);
}

}  // namespace

void TextBlock::draw(QPainter& p, QPointF offset) const {
  if (GlyphCoverageTarget* target = std::exchange(glyphCoverageTarget(), nullptr)) {
    target->drawn = drawGlyphsFromCoverage(p, *this, offset, *target);
    return;
  }
  p.setPen(_color);
  const bool clipped = p.hasClipping();
  const QRectF clip = clipped ? p.clipBoundingRect() : QRectF();
  if (_plain) {
    QGlyphRun run;
    run.setRawFont(_plain->font);
    run.setFlags(_plain->flags);
    run.setRawData(_plain->glyphs.constData(), _plain->positions.constData(), int(_plain->glyphs.size()));
    if (clipped) drawGlyphsNear(p, offset, run, clip);
    else p.drawGlyphRun(offset, run);
    return;
  }
  for (const auto& l : _lines)
    for (qsizetype i = 0; i < l.glyphs.size(); ++i) {
      if (size_t(i) < l.colors.size()) p.setPen(l.colors[size_t(i)]);
      if (clipped) drawGlyphsNear(p, offset + l.origin, l.glyphs[i], clip);
      else p.drawGlyphRun(offset + l.origin, l.glyphs[i]);
    }
}

const QRegularExpression& defaultEmojiPattern() {
  static const QRegularExpression re(QStringLiteral(
      "(?:[\\x{1F1E6}-\\x{1F1FF}]{2}"
      "|[#*0-9]\\x{FE0F}?\\x{20E3}"
      "|[\\x{1F000}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{2B00}-\\x{2BFF}\\x{2300}-\\x{23FF}]"
      "[\\x{FE0F}\\x{1F3FB}-\\x{1F3FF}]*"
      "(?:\\x{200D}[\\x{1F000}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{2640}\\x{2642}\\x{2695}\\x{2708}][\\x{FE0F}\\x{1F3FB}-\\x{1F3FF}]*)*)"));
  return re;
}

void RichTextPainter::markDirty() {
  _dirty = true;
  _minIntrinsic.reset();
  _maxIntrinsic.reset();
}

bool RichTextPainter::setText(TextSpan span) {
  if (span == _span) return false;
  _span = std::move(span);
  _prepared.reset();
  markDirty();
  return true;
}
bool RichTextPainter::setBaseStyle(TextStyle s) {
  if (s == _settings.baseStyle) return false;
  _settings.baseStyle = std::move(s);
  _prepared.reset();
  markDirty();
  return true;
}
bool RichTextPainter::setTextAlign(TextAlign a) {
  if (a == _settings.align) return false;
  _settings.align = a;
  _dirty = true;
  return true;
}
bool RichTextPainter::setTextDirection(TextDirection d) {
  if (d == _settings.direction) return false;
  _settings.direction = d;
  markDirty();
  return true;
}
bool RichTextPainter::setMaxLines(std::optional<int> n) {
  if (n == _settings.maxLines) return false;
  _settings.maxLines = n;
  _dirty = true;
  return true;
}
bool RichTextPainter::setEllipsis(QString e) {
  if (e == _settings.ellipsis) return false;
  _settings.ellipsis = std::move(e);
  _dirty = true;
  return true;
}
bool RichTextPainter::setTextScale(double s) {
  if (s == _settings.scale) return false;
  _settings.scale = s;
  _prepared.reset();
  markDirty();
  return true;
}
bool RichTextPainter::setSoftWrap(bool w) {
  if (w == _settings.softWrap) return false;
  _settings.softWrap = w;
  markDirty();
  return true;
}
bool RichTextPainter::setEmojiFont(QString family, QRegularExpression pattern) {
  if (family == _settings.emojiFamily && pattern == _settings.emojiPattern) return false;
  _settings.emojiFamily = std::move(family);
  _settings.emojiPattern = std::move(pattern);
  _prepared.reset();
  markDirty();
  return true;
}

const LineMetricsList& RichTextPainter::lineMetrics() const {
  static const LineMetricsList none;
  return _shaped ? _shaped->metrics : none;
}

const PreparedText& RichTextPainter::prepared() const {
  if (_prepared) return *_prepared;
  TextLayoutCache& cache = TextLayoutCache::instance();
  // Made with its base font: a default QFont copies the application's font under a lock.
  auto p = makePooledShared<PreparedText>(PreparedText{flatten(_span, _settings.baseStyle), QList<QTextLayout::FormatRange>(),
                                                      cache.font(_settings.baseStyle, _settings.scale).font, false, std::nullopt});
  // Emoji sequences found in the text: each becomes an overlay that sets only the family.
  QList<QTextLayout::FormatRange> emojiRuns;
  // The character scan first: it rules out most text for less than asking the pattern.
  if (!_settings.emojiFamily.isEmpty() && mayHoldEmoji(p->flat.text) && _settings.emojiPattern.isValid()) {
    for (auto it = _settings.emojiPattern.globalMatch(p->flat.text); it.hasNext();) {
      const auto m = it.next();
      QTextLayout::FormatRange f;
      f.start = int(m.capturedStart());
      f.length = int(m.capturedLength());
      f.format.setFontFamilies({_settings.emojiFamily});
      emojiRuns.push_back(f);
    }
  }
  const bool emoji = !emojiRuns.isEmpty();
  p->plainFont = !emoji;
  p->uniformColor = p->flat.runs.empty() ? _settings.baseStyle.resolvedColor() : p->flat.runs.front().style.resolvedColor();
  // Fonts resolved through the cache share their engine: equal fonts compare by pointer. A run
  // in the base style is set in the base font; a span without a style or children has one run,
  // in the base style, without comparing the styles.
  const bool baseRun = !_span.style && _span.children.empty();
  auto inBaseStyle = [&](const StyledRun& r) { return baseRun || r.style == _settings.baseStyle; };
  auto fontOf = [&](const StyledRun& r) { return inBaseStyle(r) ? p->baseFont : cache.font(r.style, _settings.scale).font; };
  for (const StyledRun& r : p->flat.runs) {
    if (p->plainFont && !inBaseStyle(r) && fontOf(r) != p->baseFont) p->plainFont = false;
    // The first run gave the colour.
    if (p->uniformColor && &r != &p->flat.runs.front() && *p->uniformColor != r.style.resolvedColor()) p->uniformColor.reset();
  }
  // Runs of one font and one colour shape as plain text, without formats; several colours
  // keep their formats so that each colour is its own shaped item.
  if (!p->uniformColor) p->plainFont = false;
  if (!p->plainFont) {
    for (size_t i = 0; i < p->flat.runs.size(); ++i) {
      const StyledRun& r = p->flat.runs[i];
      QTextLayout::FormatRange f;
      f.start = r.start;
      f.length = r.length;
      f.format.setFont(fontOf(r));
      f.format.setForeground(r.style.resolvedColor());
      p->formats.push_back(f);
    }
  }
  // Later ranges are merged over earlier ones.
  p->formats.append(emojiRuns);
  _prepared = std::move(p);
  return *_prepared;
}

QList<QTextLayout::FormatRange> RichTextPainter::formatsFor(int from, int length) const {
  QList<QTextLayout::FormatRange> out;
  for (const auto& f : prepared().formats) {
    const int a = std::max(f.start, from), b = std::min(f.start + f.length, from + length);
    if (a >= b) continue;
    QTextLayout::FormatRange g = f;
    g.start = a - from;
    g.length = b - a;
    out.push_back(g);
  }
  return out;
}

namespace {

QTextOption textOption(bool wrap, TextDirection direction) {
  QTextOption opt;
  opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  opt.setTextDirection(direction == TextDirection::rtl ? Qt::RightToLeft : Qt::LeftToRight);
  // Lines start at their own x; alignment is applied here, against the box width.
  opt.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  return opt;
}

}  // namespace

QTextOption RichTextPainter::option(bool wrap) const { return textOption(wrap, _settings.direction); }

double RichTextPainter::preferredLineHeight() const {
  if (_settings.baseStyle.height) return *_settings.baseStyle.height * _settings.baseStyle.resolvedFontSize() * _settings.scale;
  return TextLayoutCache::instance().font(_settings.baseStyle, _settings.scale).metrics->height();
}

namespace {

// A run with a height factor sets its lines' height to that multiple of its size, taller or
// shorter than the glyphs; runs without one need the glyphs' own height.
double lineHeightOf(const StyledRuns& runs, const TextLayoutSettings& settings, double natural, int start, int end) {
  double fixed = 0;
  bool anyNatural = false, any = false;
  for (const StyledRun& r : runs) {
    if (r.start >= end || r.start + r.length <= start) continue;
    any = true;
    if (r.style.height) fixed = std::max(fixed, *r.style.height * r.style.resolvedFontSize() * settings.scale);
    else anyNatural = true;
  }
  const TextStyle& base = settings.baseStyle;
  if (!any) return base.height ? *base.height * base.resolvedFontSize() * settings.scale : natural;
  return anyNatural ? std::max(natural, fixed) : fixed;
}

}  // namespace

double RichTextPainter::lineHeightFor(double natural, int start, int end) const {
  return lineHeightOf(prepared().flat.runs, _settings, natural, start, end);
}

double RichTextPainter::naturalWidth(double wrapWidth) const {
  const PreparedText& prep = prepared();
  QTextLayout l(layoutText(prep.flat.text), prep.baseFont);
  QTextOption opt = option(true);
  if (wrapWidth == 0) opt.setWrapMode(QTextOption::WordWrap);
  l.setTextOption(opt);
  l.setFormats(prep.formats);
  l.beginLayout();
  double w = 0;
  for (;;) {
    QTextLine line = l.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(wrapWidth);
    w = std::max(w, line.naturalTextWidth());
  }
  l.endLayout();
  return std::ceil(w);
}

double RichTextPainter::minIntrinsicWidth() {
  if (!_minIntrinsic) _minIntrinsic = _settings.softWrap ? naturalWidth(0) : maxIntrinsicWidth();
  return *_minIntrinsic;
}

double RichTextPainter::maxIntrinsicWidth() {
  if (!_maxIntrinsic) _maxIntrinsic = naturalWidth(kUnbounded);
  return *_maxIntrinsic;
}

void RichTextPainter::layout(double minWidth, double maxWidth) {
  if (!_dirty && minWidth == _laidMin && maxWidth == _laidMax) return;
  _dirty = false;
  _laidMin = minWidth;
  _laidMax = maxWidth;
  TextLayoutCache& cache = TextLayoutCache::instance();
  bool made = false;
  _shaped = cache.findOrMake(TextLayoutKey{_span, _settings, minWidth, maxWidth}, [&] {
    made = true;
    return shape(minWidth, maxWidth);
  });
  if (!made && !_prepared) _prepared = _shaped->prepared;
}

std::shared_ptr<const ShapedText> RichTextPainter::shape(double minWidth, double maxWidth) const {
  const PreparedText& prep = prepared();
  const QString& text = prep.flat.text;
  const double wrapWidth = (_settings.softWrap && std::isfinite(maxWidth)) ? std::max(0.0, maxWidth) : kUnbounded;
  if (auto plain = shapePlainLine(minWidth, maxWidth, wrapWidth)) return plain;
  auto shaped = makePooledShared<ShapedText>();
  shaped->prepared = _prepared;
  auto& lines = shaped->lines;

  shaped->layout = std::make_unique<QTextLayout>(layoutText(text), prep.baseFont);
  QTextLayout* main = shaped->layout.get();
  main->setTextOption(option(_settings.softWrap));
  main->setFormats(prep.formats);
  main->setCacheEnabled(true);
  main->beginLayout();
  for (;;) {
    QTextLine line = main->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(wrapWidth);
    lines.push_back({main, line.lineNumber(), 0, -1});
    if (_settings.maxLines && int(lines.size()) >= *_settings.maxLines) {
      shaped->exceeded = line.textStart() + line.textLength() < text.size();
      break;
    }
  }
  main->endLayout();
  if (lines.empty()) {
    // Empty text still has one line, for the caret and the height.
    shaped->layout = std::make_unique<QTextLayout>(QString(), prep.baseFont);
    main = shaped->layout.get();
    main->setTextOption(option(false));
    main->beginLayout();
    QTextLine l = main->createLine();
    l.setLineWidth(kUnbounded);
    main->endLayout();
    lines.push_back({main, 0, 0, -1});
  }

  // The last shown line ends in an ellipsis when text was cut, or when an unwrapped line runs
  // past the width.
  {
    QTextLine last = main->lineAt(lines.back().index);
    const bool overflows = std::isfinite(maxWidth) && last.naturalTextWidth() > maxWidth + 0.01;
    if (!_settings.ellipsis.isEmpty() && (shaped->exceeded || overflows) && text.size() > 0) {
      const int start = last.textStart();
      QString rest = text.mid(start);
      rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
      const auto restFormats = formatsFor(start, int(rest.size()));
      QTextLayout probe(rest, prep.baseFont);
      probe.setTextOption(option(false));
      probe.setFormats(restFormats);
      probe.beginLayout();
      QTextLine pl = probe.createLine();
      pl.setLineWidth(kUnbounded);
      probe.endLayout();
      QFont ellipsisFont = prep.baseFont;
      for (const auto& f : restFormats)
        if (f.start == 0) ellipsisFont = f.format.font();
      const double avail =
          std::max(0.0, (std::isfinite(maxWidth) ? maxWidth : kUnbounded) - QFontMetricsF(ellipsisFont).horizontalAdvance(_settings.ellipsis));
      int cut = _settings.direction == TextDirection::rtl ? pl.xToCursor(pl.naturalTextWidth() - avail, QTextLine::CursorBetweenCharacters)
                                                 : pl.xToCursor(avail, QTextLine::CursorBetweenCharacters);
      // The cursor may land past the fit when a glyph straddles the edge; step back a grapheme.
      while (cut > 0 && pl.cursorToX(cut) - pl.cursorToX(0) > avail + 0.5 && _settings.direction == TextDirection::ltr)
        cut = previousGrapheme(rest, cut);
      while (cut > 0 && rest.at(cut - 1).isSpace()) --cut;
      auto tailFormats = formatsFor(start, cut);
      // The ellipsis takes the colour of the text it follows (of the cut line's start when
      // nothing of it fits).
      QBrush ellipsisColor(prep.uniformColor.value_or(_settings.baseStyle.resolvedColor()));
      for (const auto& f : cut > 0 ? tailFormats : formatsFor(start, 1))
        if (f.format.hasProperty(QTextFormat::ForegroundBrush)) ellipsisColor = f.format.foreground();
      QTextLayout::FormatRange ef;
      ef.start = cut;
      ef.length = int(_settings.ellipsis.size());
      ef.format.setFont(ellipsisFont);
      ef.format.setForeground(ellipsisColor);
      tailFormats.push_back(ef);
      shaped->tail = std::make_unique<QTextLayout>(rest.left(cut) + _settings.ellipsis, prep.baseFont);
      QTextLayout* tail = shaped->tail.get();
      tail->setTextOption(option(false));
      tail->setFormats(tailFormats);
      tail->beginLayout();
      QTextLine tl = tail->createLine();
      tl.setLineWidth(kUnbounded);
      tail->endLayout();
      lines.back() = {tail, 0, start, cut};
      shaped->exceeded = true;
    }
  }

  // Box width: the widest line within the constraints.
  double contentWidth = 0;
  for (const Line& l : lines) contentWidth = std::max(contentWidth, l.layout->lineAt(l.index).naturalTextWidth());
  contentWidth = std::ceil(contentWidth);
  const double boxWidth =
      std::clamp(contentWidth, minWidth, std::isfinite(maxWidth) ? std::max(minWidth, maxWidth) : 1e18);

  TextAlign a = _settings.align;
  if (a == TextAlign::start) a = _settings.direction == TextDirection::rtl ? TextAlign::right : TextAlign::left;
  if (a == TextAlign::end) a = _settings.direction == TextDirection::rtl ? TextAlign::left : TextAlign::right;
  auto block = makePooledShared<TextBlock>();
  block->_color = prep.uniformColor.value_or(_settings.baseStyle.resolvedColor());
  double y = 0;
  for (const Line& l : lines) {
    QTextLine ql = l.layout->lineAt(l.index);
    const double w = ql.naturalTextWidth();
    double x = 0;
    if (a == TextAlign::right) x = boxWidth - w;
    if (a == TextAlign::center) x = (boxWidth - w) / 2.0;
    LineMetrics m;
    m.start = l.textStart + ql.textStart();
    m.end = l.cut >= 0 ? int(text.size()) : m.start + ql.textLength();
    const double h = lineHeightFor(ql.ascent() + ql.descent(), m.start, m.end);
    // The extra leading (or the overlap, for a short line height) is split above and below.
    const double lead = (h - (ql.ascent() + ql.descent())) / 2.0;
    ql.setPosition(QPointF(x, y + lead));
    m.top = y;
    m.height = h;
    m.baseline = y + lead + ql.ascent();
    m.left = x;
    m.width = w;
    shaped->metrics.push_back(m);
    TextBlock::Line bl;
    if (prep.uniformColor) {
      bl.glyphs = ql.glyphRuns();
      // A plain single line teaches the font's plain glyphs what the shaper did.
      if (lines.size() == 1 && l.layout == main && l.cut < 0 && ql.textLength() == text.size() &&
          prep.formats.isEmpty() && prep.plainFont &&
          _settings.direction == TextDirection::ltr && bl.glyphs.size() == 1 && isPlainAscii(text))
        TextLayoutCache::instance().plainGlyphs(prep.baseFont).learn(text, ql, bl.glyphs.front(), QPointF(x, y + lead));
    } else {
      // One glyph request per style run keeps each run's colour.
      const auto& formats = l.layout == main ? prep.formats : l.layout->formats();
      for (const auto& f : formats) {
        if (!f.format.hasProperty(QTextFormat::ForegroundBrush)) continue;  // emoji family overlays
        const int from = std::max(f.start, ql.textStart()), to = std::min(f.start + f.length, ql.textStart() + ql.textLength());
        if (from >= to) continue;
        for (const QGlyphRun& run : ql.glyphRuns(from, to - from)) {
          bl.glyphs.push_back(run);
          bl.colors.push_back(f.format.foreground().color());
        }
      }
    }
    block->_lines.push_back(std::move(bl));
    y += h;
  }
  shaped->size = QSizeF(boxWidth, std::ceil(y));
  finishBlock(*block, prep.uniformColor.has_value());
  shaped->block = std::move(block);
  return shaped;
}

void RichTextPainter::finishBlock(TextBlock& block, bool uniformColor) {
  // The glyphs' ink, from the shaped runs (accents and italics may overhang the line box).
  QRectF ink;
  bool colourGlyphs = false;
  for (const auto& l : block._lines)
    for (const auto& run : l.glyphs) {
      const QRawFont raw = run.rawFont();
      colourGlyphs = colourGlyphs || hasColourGlyphs(raw);
      const auto indexes = run.glyphIndexes();
      const auto positions = run.positions();
      for (qsizetype g = 0; g < indexes.size(); ++g) {
        const QRectF r = raw.boundingRect(indexes[g]).translated(positions[g]);
        if (!r.isEmpty()) ink = ink.isNull() ? r : ink.united(r);
      }
    }
  block._bounds = ink.isNull() ? QRectF() : ink.adjusted(-1, -1, 1, 1);
  if (uniformColor && !colourGlyphs) block._uniformColor = block._color;
}

std::shared_ptr<ShapedText> RichTextPainter::shapePlainLine(double minWidth, double maxWidth, double wrapWidth) const {
  const PreparedText& prep = prepared();
  const QString& text = prep.flat.text;
  if (!prep.plainFont || !prep.uniformColor || !prep.formats.isEmpty() || _settings.direction != TextDirection::ltr ||
      text.isEmpty() || text.back() == QLatin1Char(' '))
    return nullptr;
  constexpr int first = PlainGlyphs::kFirst;
  if (!isPlainAscii(text)) return nullptr;
  TextLayoutCache& cache = TextLayoutCache::instance();
  if (!cache.plainLines()) return nullptr;
  PlainGlyphs& g = cache.plainGlyphs(prep.baseFont);
  if (!g.known) return nullptr;
  // Each pair set as the shaper sets it (its second glyph checked as the next pair's first, or
  // as the last), and a last glyph that does not widen the line.
  if (!g.cleanLast(text.back().unicode())) return nullptr;
  qint64 advance = 0;
  const QChar* chars = text.constData();
  const qsizetype n = text.size();
  QVarLengthArray<qint64, 32> at(n);
  for (qsizetype i = 0; i < n; ++i) {
    const int c = chars[i].unicode();
    if (i + 1 < n && !g.setPair(c, chars[i + 1].unicode())) return nullptr;
    at[i] = advance;
    advance += g.advance[size_t(c - first)];
  }
  const double w = double(advance) / 64.0;
  // Well inside the width: at the edge the shaper would wrap or cut the line.
  if (w + 1.0 > wrapWidth || (std::isfinite(maxWidth) && w + 1.0 > maxWidth)) return nullptr;

  auto shaped = makePooledShared<ShapedText>();
  shaped->prepared = _prepared;
  const double boxWidth = std::clamp(std::ceil(w), minWidth, std::isfinite(maxWidth) ? std::max(minWidth, maxWidth) : 1e18);
  double x = 0;
  if (_settings.align == TextAlign::right || _settings.align == TextAlign::end) x = boxWidth - w;
  if (_settings.align == TextAlign::center) x = (boxWidth - w) / 2.0;
  const double ascent = double(g.ascent) / 64.0, descent = double(g.descent) / 64.0;
  const double h = lineHeightOf(prep.flat.runs, _settings, ascent + descent, 0, int(text.size()));
  const double lead = (h - (ascent + descent)) / 2.0;
  LineMetrics m;
  m.start = 0;
  m.end = int(text.size());
  m.top = 0;
  m.height = h;
  m.baseline = lead + ascent;
  m.left = x;
  m.width = w;
  // One line each: reserved, so the push skips the vector's growth path.
  shaped->metrics.reserve(1);
  shaped->metrics.push_back(m);
  shaped->lines.reserve(1);
  shaped->lines.push_back({nullptr, 0, 0, -1});
  shaped->lazyWidth = wrapWidth;
  shaped->lazyPosition = QPointF(x, lead);
  shaped->lazyWrap = _settings.softWrap;
  // The line's origin in the shaper's 1/64 px fixed point (truncated, as QTextLine stores it).
  const double originX = double(qint64(x * 64.0)) / 64.0;
  const double baseline = double(qint64(lead * 64.0)) / 64.0 + ascent;
  auto block = makePooledShared<TextBlock>();
  block->_color = *prep.uniformColor;
  // Made with its font: a default QRawFont allocates a private of its own to drop on assignment.
  TextBlock::PlainRun& run = block->_plain.emplace(TextBlock::PlainRun{g.raw, g.flags, {}, {}});
  run.glyphs.resize(n);
  run.positions.resize(n);
  // Written through their data: indexing checks the bounds of every element.
  quint32* glyphAt = run.glyphs.data();
  QPointF* positionAt = run.positions.data();
  for (qsizetype i = 0; i < n; ++i) {
    glyphAt[i] = g.glyph[size_t(chars[i].unicode() - first)];
    positionAt[i] = QPointF(double(at[i]) / 64.0 + originX, baseline);
  }
  // The ink as finishBlock finds it, from boxes looked up once per glyph.
  if (!g.inkKnown) {
    for (int c = 0; c < PlainGlyphs::kCount; ++c) g.ink[size_t(c)] = g.raw.boundingRect(g.glyph[size_t(c)]);
    g.colourGlyphs = hasColourGlyphs(g.raw);
    g.inkKnown = true;
  }
  // United inline, with QRectF::united's arithmetic for boxes of positive size (edge, then
  // extent from the edges), so the bounds come out to the bit.
  QRectF ink;
  for (qsizetype i = 0; i < n; ++i) {
    const QRectF r = g.ink[size_t(chars[i].unicode() - first)].translated(positionAt[i]);
    if (r.isEmpty()) continue;
    if (ink.isNull()) {
      ink = r;
      continue;
    }
    const double left = qMin(ink.x(), r.x()), right = qMax(ink.x() + ink.width(), r.x() + r.width());
    const double top = qMin(ink.y(), r.y()), bottom = qMax(ink.y() + ink.height(), r.y() + r.height());
    ink = QRectF(left, top, right - left, bottom - top);
  }
  block->_bounds = ink.isNull() ? QRectF() : ink.adjusted(-1, -1, 1, 1);
  if (!g.colourGlyphs) block->_uniformColor = block->_color;
  shaped->size = QSizeF(boxWidth, std::ceil(h));
  shaped->block = std::move(block);
  return shaped;
}

QTextLine RichTextPainter::qtLine(size_t i) const {
  Line& l = _shaped->lines[i];
  if (!l.layout) {
    const PreparedText& prep = *_shaped->prepared;
    _shaped->layout = std::make_unique<QTextLayout>(layoutText(prep.flat.text), prep.baseFont);
    QTextLayout* layout = _shaped->layout.get();
    layout->setTextOption(textOption(_shaped->lazyWrap, TextDirection::ltr));
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(_shaped->lazyWidth);
    layout->endLayout();
    line.setPosition(_shaped->lazyPosition);
    l.layout = layout;
  }
  return l.layout->lineAt(l.index);
}

int RichTextPainter::lineAt(double y) const {
  const auto& metrics = lineMetrics();
  for (size_t i = 0; i < metrics.size(); ++i)
    if (y < metrics[i].top + metrics[i].height) return int(i);
  return int(metrics.size()) - 1;
}

namespace {

int toText(const ShapedText::Line& l, int cursor) {
  if (l.cut < 0) return l.textStart + cursor;
  return l.textStart + std::min(cursor, l.cut);
}

}  // namespace

TextPosition RichTextPainter::positionForOffset(QPointF p) const {
  if (!_shaped) return {};
  const auto& lines = _shaped->lines;
  const auto& metrics = _shaped->metrics;
  const int i = lineAt(p.y());
  const Line& l = lines[size_t(i)];
  const QTextLine ql = qtLine(size_t(i));
  const int offset = toText(l, ql.xToCursor(p.x(), QTextLine::CursorBetweenCharacters));
  // At the end of a wrapped line the caret stays on that line.
  const bool atEnd = i + 1 < int(lines.size()) && offset >= metrics[size_t(i) + 1].start;
  if (atEnd) return {metrics[size_t(i) + 1].start, TextPosition::Affinity::upstream};
  return {offset, TextPosition::Affinity::downstream};
}

QRectF RichTextPainter::caretRect(TextPosition pos) const {
  if (!_shaped) return {};
  const auto& lines = _shaped->lines;
  const auto& metrics = _shaped->metrics;
  int i = int(lines.size()) - 1;
  for (size_t k = 0; k < metrics.size(); ++k) {
    const bool next = k + 1 < metrics.size() && pos.offset >= metrics[k + 1].start;
    const bool upstreamHere = k + 1 < metrics.size() && pos.offset == metrics[k + 1].start &&
                              pos.affinity == TextPosition::Affinity::upstream;
    if (!next || upstreamHere) {
      i = int(k);
      break;
    }
  }
  const Line& l = lines[size_t(i)];
  const QTextLine ql = qtLine(size_t(i));
  int cursor = pos.offset - l.textStart;
  if (l.cut >= 0) cursor = std::min(cursor, l.cut);
  cursor = std::clamp(cursor, ql.textStart(), ql.textStart() + ql.textLength());
  const double x = ql.cursorToX(cursor);
  const LineMetrics& m = metrics[size_t(i)];
  return QRectF(x, m.top, 0, m.height);
}

std::vector<QRectF> RichTextPainter::boxesForRange(int start, int end) const {
  std::vector<QRectF> out;
  if (!_shaped) return out;
  const auto& lines = _shaped->lines;
  const auto& metrics = _shaped->metrics;
  const QString& text = plainText();
  const double boxWidth = width();
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const LineMetrics& m = metrics[i];
    const int a = std::max(start, m.start), b = std::min(end, m.end);
    if (a >= b) continue;
    const QTextLine ql = qtLine(i);
    auto cursorOf = [&](int offset) {
      int c = offset - l.textStart;
      if (l.cut >= 0) c = std::min(c, l.cut);
      return c;
    };
    if (l.cut >= 0 && b > l.textStart + l.cut) {
      // The hidden part of a cut line is represented by the ellipsis.
      const double x1 = ql.cursorToX(cursorOf(std::min(a, l.textStart + l.cut)));
      const double x2 = ql.cursorToX(ql.textLength());
      out.emplace_back(QPointF(std::min(x1, x2), m.top), QPointF(std::max(x1, x2), m.top + m.height));
      continue;
    }
    // Grapheme by grapheme, so runs of either direction give their own boxes; touching
    // boxes merge.
    std::vector<QRectF> line;
    for (int g = a; g < b;) {
      const int n = std::min(b, nextGrapheme(text, g));
      const double x1 = ql.cursorToX(cursorOf(g)), x2 = ql.cursorToX(cursorOf(n));
      const QRectF r(QPointF(std::min(x1, x2), m.top), QPointF(std::max(x1, x2), m.top + m.height));
      if (!line.empty() && std::abs(line.back().right() - r.left()) < 0.5)
        line.back().setRight(r.right());
      else if (!line.empty() && std::abs(line.back().left() - r.right()) < 0.5)
        line.back().setLeft(r.left());
      else
        line.push_back(r);
      g = n;
    }
    // A wrapped line's trailing space may reach past the box; keep the boxes inside it.
    for (QRectF& r : line) {
      r.setLeft(std::clamp(r.left(), 0.0, boxWidth));
      r.setRight(std::clamp(r.right(), r.left(), boxWidth));
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::pair<int, int> RichTextPainter::wordBoundary(int offset) const {
  const TextSelection s = wordAt(plainText(), offset);
  return {s.start(), s.end()};
}

void RichTextPainter::paint(Canvas& canvas, QPointF offset) const {
  if (_shaped) canvas.drawText(_shaped->block, offset);
}

}  // namespace tk
