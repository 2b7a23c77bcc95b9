#include "toolkit/painting/text_layout_cache.h"

#include <QGuiApplication>
#include <QHashFunctions>
#include <QTextLayout>

namespace tk {

namespace {

// Enough for a few screens of labels; a layout of a short label holds a few kilobytes.
constexpr qsizetype kDefaultLayouts = 4096;
constexpr qsizetype kFonts = 256;

template <class T>
size_t hashOptional(const std::optional<T>& v, size_t seed) {
  return v ? qHashMulti(seed, 1, *v) : ::qHash(0, seed);
}

size_t hashStyle(const TextStyle& s, size_t seed) {
  seed = hashOptional(s.color ? std::optional<QRgb>(s.color->rgba()) : std::nullopt, seed);
  seed = hashOptional(s.fontSize, seed);
  seed = hashOptional(s.fontWeight, seed);
  seed = hashOptional(s.fontFamily, seed);
  seed = hashOptional(s.italic, seed);
  seed = hashOptional(s.letterSpacing, seed);
  seed = hashOptional(s.height, seed);
  return hashOptional(s.tabularFigures, seed);
}

size_t hashSpan(const TextSpan& span, size_t seed) {
  seed = qHashMulti(seed, span.text, span.children.size());
  seed = span.style ? hashStyle(*span.style, seed) : ::qHash(0, seed);
  for (const TextSpan& c : span.children) seed = hashSpan(c, seed);
  return seed;
}

}  // namespace

TextLayoutKey::TextLayoutKey(TextSpan text, TextLayoutSettings settings, double minWidth, double maxWidth)
    : text(std::move(text)), settings(std::move(settings)), minWidth(minWidth), maxWidth(maxWidth) {
  // The emoji family and pattern are left to the equality test: they rarely differ, and
  // hashing the family's name costs more than the rest of a short label's key.
  const TextLayoutSettings& s = this->settings;
  size_t h = qHashMulti(0, int(s.align), int(s.direction), s.ellipsis, s.scale, s.softWrap, minWidth, maxWidth);
  h = hashOptional(s.maxLines, h);
  h = hashStyle(s.baseStyle, h);
  hash = hashSpan(this->text, h);
}

size_t qHash(const TextLayoutKey& k, size_t seed) { return ::qHash(quint64(k.hash), seed); }

size_t qHash(const TextLayoutCache::FontKey& k, size_t seed) {
  seed = hashOptional(k.family, seed);
  return hashOptional(k.letterSpacing, qHashMulti(seed, k.size, k.weight, k.italic, k.scale));
}

TextLayoutCache& TextLayoutCache::instance() {
  thread_local TextLayoutCache cache;
  return cache;
}

TextLayoutCache::TextLayoutCache() : _layouts(kDefaultLayouts), _fonts(kFonts) {
  // Fonts added or removed change what a family resolves to.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [this] { clear(); });
}

std::shared_ptr<const ShapedText> TextLayoutCache::find(const TextLayoutKey& key) {
  if (const auto* shaped = _layouts.object(key)) {
    ++_hits;
    return *shaped;
  }
  ++_misses;
  return nullptr;
}

void TextLayoutCache::insert(const TextLayoutKey& key, std::shared_ptr<const ShapedText> shaped) {
  _layouts.insert(key, new std::shared_ptr<const ShapedText>(std::move(shaped)));
}

ResolvedFont TextLayoutCache::font(const TextStyle& style, double textScale) {
  const FontKey key{style.fontFamily, style.resolvedFontSize(), style.fontWeight.value_or(400),
                    style.italic.value_or(false), style.letterSpacing, textScale};
  if (const ResolvedFont* f = _fonts.object(key)) return *f;
  ResolvedFont f;
  f.font = style.toFont(textScale);
  f.metrics = std::make_shared<QFontMetricsF>(f.font);
  _fonts.insert(key, new ResolvedFont(f));
  return f;
}

void TextLayoutCache::clear() {
  _layouts.clear();
  _fonts.clear();
  _plain.clear();
}

PlainGlyphs& TextLayoutCache::plainGlyphs(const QFont& font) {
  for (auto& [f, g] : _plain)
    if (f == font) return *g;
  _plain.emplace_back(font, std::make_unique<PlainGlyphs>());
  return *_plain.back().second;
}

void PlainGlyphs::learn(const QString& text, const QTextLine& line, const QGlyphRun& run, QPointF origin) {
  const QList<quint32> glyphs = run.glyphIndexes();
  const QList<QPointF> positions = run.positions();
  if (glyphs.size() != text.size() || text.isEmpty()) return;  // a ligature, or glyphs left out
  if (!known) {
    const QRawFont font = run.rawFont();
    QString all;
    for (int c = kFirst; c < kFirst + kCount; ++c) all.append(QChar(c));
    const QList<quint32> own = font.glyphIndexesForString(all);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(own);
    if (own.size() != kCount || advances.size() != kCount) return;
    for (int c = 0; c < kCount; ++c) {
      glyph[size_t(c)] = own[c];
      advance[size_t(c)] = qRound64(advances[c].x() * 64);
    }
    raw = font;
    flags = run.flags();
    ascent = qRound64(line.ascent() * 64);
    descent = qRound64(line.descent() * 64);
    known = true;
  }
  if (run.rawFont() != raw || run.flags() != flags || qRound64(line.ascent() * 64) != ascent ||
      qRound64(line.descent() * 64) != descent)
    return;  // another engine (a fallback font) or other metrics: learn nothing
  // The origin as QTextLine keeps it (1/64 px, truncated); every glyph on its baseline.
  const qint64 x0 = qint64(origin.x() * 64.0), baseline = qint64(origin.y() * 64.0) + ascent;
  bool all = qRound64(positions[0].x() * 64) == x0;
  qint64 width = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const int c = text.at(i).unicode() - kFirst;
    const bool own = glyphs[i] == glyph[size_t(c)] && qRound64(positions[i].y() * 64) == baseline;
    width += advance[size_t(c)];
    if (!own) all = false;
    if (i + 1 == text.size()) break;
    const int d = text.at(i + 1).unicode() - kFirst;
    const bool same = own && glyphs[i + 1] == glyph[size_t(d)] &&
                      qRound64((positions[i + 1].x() - positions[i].x()) * 64) == advance[size_t(c)];
    if (same) clean[size_t(c) * kCount + size_t(d)] = true;
    else all = false;
  }
  if (all && qRound64(line.naturalTextWidth() * 64) == width) cleanEnd[size_t(text.back().unicode() - kFirst)] = true;
}

void TextLayoutCache::setCapacity(qsizetype layouts) { _layouts.setMaxCost(std::max<qsizetype>(layouts, 0)); }

}  // namespace tk
