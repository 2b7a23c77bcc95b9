#include "toolkit/painting/text_layout_cache.h"

#include <QGuiApplication>
#include <QHashFunctions>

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

size_t qHash(const TextLayoutKey& k, size_t seed) {
  // The emoji pattern is left to the equality test: it rarely differs.
  const TextLayoutSettings& s = k.settings;
  seed = qHashMulti(seed, int(s.align), int(s.direction), s.ellipsis, s.scale, s.softWrap, s.emojiFamily, k.minWidth,
                    k.maxWidth);
  seed = hashOptional(s.maxLines, seed);
  seed = hashStyle(s.baseStyle, seed);
  return hashSpan(k.text, seed);
}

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
}

void TextLayoutCache::setCapacity(qsizetype layouts) { _layouts.setMaxCost(std::max<qsizetype>(layouts, 0)); }

}  // namespace tk
