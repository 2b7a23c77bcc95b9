#include "toolkit/painting/inline_span.h"

namespace tk {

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
  walk(root, base, out);
  return out;
}

}  // namespace tk
