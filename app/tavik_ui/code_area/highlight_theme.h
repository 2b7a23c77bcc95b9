#pragma once

// A highlight theme: text styles by scope name ("keyword", "title.class_", ...), with "root" the
// plain text over the background. The two published themes the editor starts from, and the
// scope each token kind of the highlighter paints with.

#include "app/tavik_ui/code_area/code_highlighter.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <optional>

namespace tavik {

struct HighlightStyle {
  std::optional<QColor> color, background;
  bool italic = false, bold = false;
  bool operator==(const HighlightStyle&) const = default;
};

class HighlightTheme final {
 public:
  static HighlightTheme atomOneLight();
  static HighlightTheme atomOneDark();

  // None for a scope the theme has no entry for.
  std::optional<HighlightStyle> style(const QString& scope) const;
  void set(const QString& scope, HighlightStyle style) { _styles.insert(scope, std::move(style)); }
  // `scope` takes the style of `existing`; nothing when the theme has no `existing`.
  void alias(const QString& scope, const QString& existing);
  bool operator==(const HighlightTheme&) const = default;

 private:
  QHash<QString, HighlightStyle> _styles;
};

// The scope a token kind is painted with: keys are attributes ("attr"), YAML anchors and tags
// types ("type"); punctuation has none and paints as the root text.
QString scopeOf(CodeTokenKind kind);

}  // namespace tavik
