#include "toolkit/painting/text_layout_cache.h"

#include <QGuiApplication>
#include <QHashFunctions>
#include <QTextLayout>
#include <atomic>
#include <bit>

namespace tk {

namespace {

// Enough for a few screens of labels; a layout of a short label holds a few kilobytes.
constexpr qsizetype kDefaultLayouts = 4096;
constexpr qsizetype kFonts = 256;

template <class T>
size_t hashOptional(const std::optional<T>& v, size_t seed) {
  return v ? qHashMulti(seed, 1, *v) : ::qHash(0, seed);
}

// A layout key's hash, field by field: one multiply and shift per field instead of Qt's
// seeded combine, which costs several times that over a short label's few dozen fields.
// Equal keys hash alike (equality still decides a hit).
class KeyHash {
 public:
  void add(quint64 v) {
    _h = (_h ^ v) * 0xff51afd7ed558ccdull;
    _h ^= _h >> 29;
  }
  void add(double d) { add(d == 0 ? quint64(0) : std::bit_cast<quint64>(d)); }  // 0.0 == -0.0
  void add(const QString& s) { add(quint64(::qHash(s))); }
  template <class T>
  void add(const std::optional<T>& v) {
    add(quint64(v.has_value()));
    if (v) add(*v);
  }
  void add(const TextStyle& s) {
    add(s.color ? std::optional<quint64>(s.color->rgba()) : std::nullopt);
    add(s.fontSize);
    add(s.fontWeight ? std::optional<quint64>(quint64(*s.fontWeight)) : std::nullopt);
    add(s.fontFamily);
    add(s.italic ? std::optional<quint64>(*s.italic) : std::nullopt);
    add(s.letterSpacing);
    add(s.height);
    add(s.tabularFigures ? std::optional<quint64>(*s.tabularFigures) : std::nullopt);
  }
  void add(const TextSpan& span) {
    add(span.text);
    add(quint64(span.children.size()));
    add(span.style);
    for (const TextSpan& c : span.children) add(c);
  }
  size_t value() const { return size_t(_h); }

 private:
  quint64 _h = 0x9e3779b97f4a7c15ull;
};

// The last style resolved on this thread (the cache is per thread too): labels in one style
// ask for its font back to back, and comparing the style costs less than hashing its key.
// Any cache's clear() (it may run on another thread) makes every thread's copy stale.
std::atomic<quint64> fontGeneration{1};
struct LastFont {
  quint64 generation = 0;
  TextStyle style;
  double scale = 0;
  ResolvedFont font;
};
thread_local LastFont lastFont;

}  // namespace

TextLayoutKey::TextLayoutKey(TextSpan text, TextLayoutSettings settings, double minWidth, double maxWidth)
    : text(std::move(text)), settings(std::move(settings)), minWidth(minWidth), maxWidth(maxWidth) {
  // The emoji family and pattern are left to the equality test: they rarely differ, and
  // hashing the family's name costs more than the rest of a short label's key.
  const TextLayoutSettings& s = this->settings;
  KeyHash h;
  h.add(quint64(s.align) << 8 | quint64(s.direction) << 1 | quint64(s.softWrap));
  h.add(s.ellipsis);
  h.add(s.scale);
  h.add(minWidth);
  h.add(maxWidth);
  h.add(s.maxLines ? std::optional<quint64>(quint64(*s.maxLines)) : std::nullopt);
  h.add(s.baseStyle);
  h.add(this->text);
  hash = h.value();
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

TextLayoutCache::TextLayoutCache() : _capacity(kDefaultLayouts), _fonts(kFonts) {
  _layouts.reserve(size_t(kDefaultLayouts));
  // Fonts added or removed change what a family resolves to.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [this] { clear(); });
}

void TextLayoutCache::unlink(Node& n) {
  Entry& e = n.second;
  (e.newer ? e.newer->second.older : _newest) = e.older;
  (e.older ? e.older->second.newer : _oldest) = e.newer;
  e.newer = e.older = nullptr;
}

void TextLayoutCache::pushNewest(Node& n) {
  n.second.older = _newest;
  n.second.newer = nullptr;
  (_newest ? _newest->second.newer : _oldest) = &n;
  _newest = &n;
}

void TextLayoutCache::trim() {
  // A layout being made is in the table but not yet on the list.
  while (qsizetype(_layouts.size()) > _capacity && _oldest) {
    Node* oldest = _oldest;
    unlink(*oldest);
    _layouts.erase(_layouts.find(oldest->first));
  }
}

std::shared_ptr<const ShapedText> TextLayoutCache::find(const TextLayoutKey& key) {
  const auto it = _layouts.find(key);
  if (it == _layouts.end()) {
    ++_misses;
    return nullptr;
  }
  ++_hits;
  if (_newest != &*it) {
    unlink(*it);
    pushNewest(*it);
  }
  return it->second.shaped;
}

void TextLayoutCache::insert(TextLayoutKey&& key, std::shared_ptr<const ShapedText> shaped) {
  if (_capacity <= 0) return;
  auto [it, added] = _layouts.try_emplace(std::move(key));
  if (!added) unlink(*it);
  it->second.shaped = std::move(shaped);
  pushNewest(*it);
  trim();
}

const ResolvedFont& TextLayoutCache::font(const TextStyle& style, double textScale) {
  LastFont& last = lastFont;
  const quint64 generation = fontGeneration.load(std::memory_order_relaxed);
  if (last.generation == generation && last.scale == textScale && last.style == style) return last.font;
  const FontKey key{style.fontFamily, style.resolvedFontSize(), style.fontWeight.value_or(400),
                    style.italic.value_or(false), style.letterSpacing, textScale};
  ResolvedFont f;
  if (const ResolvedFont* cached = _fonts.object(key)) {
    f = *cached;
  } else {
    f.font = style.toFont(textScale);
    f.metrics = std::make_shared<QFontMetricsF>(f.font);
    _fonts.insert(key, new ResolvedFont(f));
  }
  last.generation = generation;
  last.style = style;
  last.scale = textScale;
  last.font = std::move(f);
  return last.font;
}

void TextLayoutCache::clear() {
  fontGeneration.fetch_add(1, std::memory_order_relaxed);
  _layouts.clear();
  _newest = _oldest = nullptr;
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

void TextLayoutCache::setCapacity(qsizetype layouts) {
  _capacity = std::max<qsizetype>(layouts, 0);
  trim();
}

}  // namespace tk
