/*
 * Measures text off screen and caches the results at two levels. computeTextSize looks up text,
 * style and line limit together and lays out only on a miss; textHeight keeps one height per
 * type-ramp style on top of that, and the row heights are sums built from it. The caches rely on
 * the theme and text scale staying fixed for the life of a Measure, so a change of either needs a
 * new object.
 */
#include "app/tavik_ui/measure/measure.h"

#include "toolkit/painting/text_painter.h"

#include <QHash>
#include <algorithm>

namespace tavik {

namespace {

size_t mix(size_t seed, size_t v) { return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

template <class T>
size_t hashOpt(const std::optional<T>& v) {
  // The added 1 keeps an absent value apart from a present one that hashes to 0.
  return v ? std::hash<T>()(*v) + 1 : 0;
}

}  // namespace

// Equal keys must hash equally, so only fields that Key's equality compares may be mixed in. A
// field left out merely causes more collisions.
size_t Measure::KeyHash::operator()(const Key& k) const {
  size_t h = qHash(k.text);
  const tk::TextStyle& s = k.style;
  h = mix(h, s.color ? size_t(s.color->rgba()) + 1 : 0);
  h = mix(h, hashOpt(s.fontSize));
  h = mix(h, hashOpt(s.fontWeight));
  h = mix(h, s.fontFamily ? qHash(*s.fontFamily) + 1 : 0);
  h = mix(h, hashOpt(s.italic));
  h = mix(h, hashOpt(s.letterSpacing));
  h = mix(h, hashOpt(s.height));
  h = mix(h, hashOpt(s.tabularFigures));
  return mix(h, hashOpt(k.maxLines));
}

Measure::Measure(ThemeDataRef theme, double textScaleFactor) : _theme(std::move(theme)), _scale(textScaleFactor) {}

std::shared_ptr<Measure> Measure::of(tk::BuildContext& context, double textScaleFactor) {
  return std::make_shared<Measure>(Theme::of(context), textScaleFactor);
}

QSizeF Measure::layOut(const Key& key) {
  ++_layouts;
  tk::TextPainter painter;
  painter.setText(key.text);
  painter.setStyle(key.style);
  painter.setMaxLines(key.maxLines);
  painter.setEllipsis(QStringLiteral("..."));
  painter.setTextScale(_scale);
  painter.setTextDirection(tk::TextDirection::ltr);
  painter.layout();
  return painter.size();
}

QSizeF Measure::computeTextSize(const QString& text, const tk::TextStyle& style, std::optional<int> maxLines) {
  Key key{text, style, maxLines};
  if (auto it = _sizes.find(key); it != _sizes.end()) return it->second;
  // Emptied before the insertion, so the cache never holds more than 512 entries.
  if (_sizes.size() >= kSizeCacheLimit) _sizes.clear();
  const QSizeF size = layOut(key);
  _sizes.emplace(std::move(key), size);
  return size;
}

double Measure::textHeight(AppTextStyle style) {
  if (auto it = _heights.find(style); it != _heights.end()) return it->second;
  const double h = computeTextSize(QStringLiteral("X"), AppTextStyleExt::resolve(style, *_theme)).height();
  // These heights survive when the size cache is emptied, so row heights are not laid out again.
  _heights.emplace(style, h);
  return h;
}

double Measure::listTitleHeight(ListTextScale scale) { return textHeight(ListTextScaleExt::titleStyle(scale)); }
double Measure::listSubtitleHeight(ListTextScale scale) { return textHeight(ListTextScaleExt::subtitleStyle(scale)); }
// A 20-high title gives 51; up to a title height of 13 the minimum of 44 applies.
double Measure::listRowHeight(ListTextScale scale) { return std::max(44.0, listTitleHeight(scale) + 31); }
double Measure::listTwoLineRowHeight(ListTextScale scale) {
  return std::max(44.0, listTitleHeight(scale) + listSubtitleHeight(scale) + 20);
}

MeasureRef MeasureScope::refOf(tk::BuildContext& context) {
  if (const auto* scope = context.dependOnInheritedWidgetOfExactType<MeasureScope>()) return scope->measure;
  // One fallback per theme object: a new theme gets fresh caches.
  static std::weak_ptr<const ThemeData> fallbackTheme;
  // The static reference keeps the measurer alive for of(), which returns a plain reference. A
  // call under another theme replaces it, so that reference should not be stored.
  static MeasureRef fallback;
  ThemeDataRef theme = Theme::of(context);
  // Themes are compared by object and not by content, so an equal theme in a new object also
  // starts with empty caches.
  if (!fallback || fallbackTheme.lock() != theme) {
    fallback = std::make_shared<Measure>(theme, 1.0);
    fallbackTheme = theme;
  }
  return fallback;
}

double listRowHeightOf(tk::BuildContext& context) {
  return MeasureScope::of(context).listRowHeight(ListTextScope::of(context));
}

}  // namespace tavik
