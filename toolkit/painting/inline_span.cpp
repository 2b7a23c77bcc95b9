#include "toolkit/painting/inline_span.h"

#include <algorithm>
#include <cmath>

namespace tk {

TextStyle TextStyle::merge(const TextStyle& o) const {
  TextStyle r = *this;
  if (o.color) r.color = o.color;
  if (o.fontSize) r.fontSize = o.fontSize;
  if (o.fontWeight) r.fontWeight = o.fontWeight;
  if (o.fontFamily) r.fontFamily = o.fontFamily;
  if (o.italic) r.italic = o.italic;
  if (o.letterSpacing) r.letterSpacing = o.letterSpacing;
  if (o.height) r.height = o.height;
  if (o.tabularFigures) r.tabularFigures = o.tabularFigures;
  return r;
}

QFont TextStyle::toFont(double textScale) const {
  QFont f(fontFamily.value_or(QStringLiteral("Noto Sans")));
  f.setPixelSize(std::max(1, int(std::lround(resolvedFontSize() * textScale))));
  // Fractional sizes matter for scaled text; pixelSize is integral, so prefer point size at
  // 72 dpi equivalence when fractional.
  const double px = resolvedFontSize() * textScale;
  if (std::abs(px - std::round(px)) > 0.01) f.setPointSizeF(px * 72.0 / 96.0);
  f.setWeight(QFont::Weight(std::clamp(fontWeight.value_or(400), 100, 900)));
  f.setItalic(italic.value_or(false));
  if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing * textScale);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

bool TextSpan::operator==(const TextSpan& o) const {
  if (text != o.text || style != o.style || children.size() != o.children.size()) return false;
  for (size_t i = 0; i < children.size(); ++i)
    if (!(children[i] == o.children[i])) return false;
  return true;
}

QString TextSpan::toPlainText() const {
  QString out = text;
  for (const TextSpan& c : children) out += c.toPlainText();
  return out;
}

namespace {

void walk(const TextSpan& span, const TextStyle& parent, FlatText& out) {
  const TextStyle style = span.style ? parent.merge(*span.style) : parent;
  if (!span.text.isEmpty()) {
    const int start = int(out.text.size());
    out.text += span.text;
    if (!out.runs.empty() && out.runs.back().style == style && out.runs.back().start + out.runs.back().length == start)
      out.runs.back().length += int(span.text.size());
    else
      out.runs.push_back({start, int(span.text.size()), style});
  }
  for (const TextSpan& c : span.children) walk(c, style, out);
}

}  // namespace

FlatText flatten(const TextSpan& root, const TextStyle& base) {
  FlatText out;
  if (root.children.empty()) {
    // A plain text: its one run, without the walk's copies of the text and the style.
    if (root.text.isEmpty()) return out;
    out.text = root.text;
    // Room made first: a run moved in through the vector's growth path costs more than the copy.
    out.runs.reserve(1);
    if (root.style) out.runs.push_back(StyledRun{0, int(root.text.size()), base.merge(*root.style)});
    else out.runs.push_back(StyledRun{0, int(root.text.size()), base});
    return out;
  }
  walk(root, base, out);
  return out;
}

}  // namespace tk
