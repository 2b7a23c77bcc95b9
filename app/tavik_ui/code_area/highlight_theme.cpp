/*
 * Builds themes from tables that give one style to several scopes, and names the scope for each
 * token kind. themeOf() flattens a table into the hash that style() reads, one entry per scope.
 * Tables and scopeOf() are tied together only by the spelling of the scope names, so renaming one
 * means changing both.
 */
#include "app/tavik_ui/code_area/highlight_theme.h"

#include <initializer_list>
#include <utility>

namespace tavik {

namespace {

// One table row. The initializer list does not own its elements, so a row is good only within the
// expression that creates it, which is how themeOf() uses it.
struct Entry {
  std::initializer_list<const char*> scopes;
  HighlightStyle style;
};

// A scope named twice takes the style of its last row, since set() overwrites.
HighlightTheme themeOf(std::initializer_list<Entry> entries) {
  HighlightTheme theme;
  for (const Entry& e : entries)
    for (const char* scope : e.scopes) theme.set(QString::fromLatin1(scope), e.style);
  return theme;
}

// For rows that set a text colour alone. QColor::fromRgb ignores the alpha bits, so 0xA626A4 comes
// out opaque.
HighlightStyle colour(QRgb rgb) { return HighlightStyle{QColor::fromRgb(rgb), std::nullopt, false, false}; }

}  // namespace

// The published themes' entries as they stand, colours in 0xRRGGBB.
HighlightTheme HighlightTheme::atomOneLight() {
  // Only "root" carries a background. "emphasis" and "strong" set no colour at all, which leaves
  // std::nullopt for whoever combines styles.
  return themeOf({
      {{"root"}, HighlightStyle{QColor::fromRgb(0x383A42), QColor::fromRgb(0xFAFAFA), false, false}},
      {{"comment", "quote"}, HighlightStyle{QColor::fromRgb(0xA0A1A7), std::nullopt, true, false}},
      {{"doctag", "keyword", "formula"}, colour(0xA626A4)},
      {{"section", "name", "selector-tag", "deletion", "subst"}, colour(0xE45649)},
      {{"literal"}, colour(0x0184BB)},
      {{"string", "regexp", "addition", "attribute", "meta-string"}, colour(0x50A14F)},
      {{"attr", "variable", "template-variable", "type", "selector-class", "selector-attr", "selector-pseudo", "number"},
       colour(0x986801)},
      {{"symbol", "bullet", "link", "meta", "selector-id", "title"}, colour(0x4078F2)},
      {{"built_in", "title.class_", "class"}, colour(0xC18401)},
      {{"emphasis"}, HighlightStyle{std::nullopt, std::nullopt, true, false}},
      {{"strong"}, HighlightStyle{std::nullopt, std::nullopt, false, true}},
  });
}

HighlightTheme HighlightTheme::atomOneDark() {
  // Has the same scopes in the same groups as the light table, so a scope found in one theme is
  // found in the other; a scope added to one belongs in both.
  return themeOf({
      {{"root"}, HighlightStyle{QColor::fromRgb(0xABB2BF), QColor::fromRgb(0x282C34), false, false}},
      {{"comment", "quote"}, HighlightStyle{QColor::fromRgb(0x5C6370), std::nullopt, true, false}},
      {{"doctag", "keyword", "formula"}, colour(0xC678DD)},
      {{"section", "name", "selector-tag", "deletion", "subst"}, colour(0xE06C75)},
      {{"literal"}, colour(0x56B6C2)},
      {{"string", "regexp", "addition", "attribute", "meta-string"}, colour(0x98C379)},
      {{"attr", "variable", "template-variable", "type", "selector-class", "selector-attr", "selector-pseudo", "number"},
       colour(0xD19A66)},
      {{"symbol", "bullet", "link", "meta", "selector-id", "title"}, colour(0x61AEEE)},
      {{"built_in", "title.class_", "class"}, colour(0xE6C07B)},
      {{"emphasis"}, HighlightStyle{std::nullopt, std::nullopt, true, false}},
      {{"strong"}, HighlightStyle{std::nullopt, std::nullopt, false, true}},
  });
}

std::optional<HighlightStyle> HighlightTheme::style(const QString& scope) const {
  // Looks up the exact name, with no fall back to a shorter one: "title.class_" has its own entry,
  // and an unknown "title.x" would give none even though "title" exists.
  const auto it = _styles.constFind(scope);
  if (it == _styles.cend()) return std::nullopt;
  return *it;
}

void HighlightTheme::alias(const QString& scope, const QString& existing) {
  // Copies the style as it is now: a later set() on `existing` does not reach `scope`. An earlier
  // style of `scope` is replaced.
  if (auto s = style(existing)) set(scope, *s);
}

QString scopeOf(CodeTokenKind kind) {
  // There is no default case, so a compiler that checks enum switches can point out a kind added
  // without a scope.
  switch (kind) {
    case CodeTokenKind::key: return QStringLiteral("attr");
    case CodeTokenKind::string: return QStringLiteral("string");
    case CodeTokenKind::number: return QStringLiteral("number");
    case CodeTokenKind::keyword: return QStringLiteral("keyword");
    case CodeTokenKind::literal: return QStringLiteral("literal");
    case CodeTokenKind::comment: return QStringLiteral("comment");
    // Neither table above has this scope, so style() returns none for it unless a caller sets one.
    case CodeTokenKind::punctuation: return QStringLiteral("punctuation");
    case CodeTokenKind::anchor: return QStringLiteral("type");
  }
  return {};
}

}  // namespace tavik
