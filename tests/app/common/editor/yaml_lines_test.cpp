/*
 * Checks how YAML is read line by line for completion: one line split into indentation, dash, key
 * and value, a scalar freed of its comment and quotes, and the path and sibling keys around a
 * caret. Tables of cases drive most tests, and a trace or streamed text names the failing row. The
 * scope tests build on the line tests: scopeAt parses the caret line and hands its columns to
 * YamlDocumentLines, so a mistake in YamlLine::parse can also show up as a wrong scope.
 */
#include "app/common/editor/yaml_lines.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

TEST(YamlLine, ReadsIndentationDashKeyAndValue) {
  const struct {
    const char* line;
    int indent;
    bool isItem;
    // Where the content starts: "  - name: A" has its dash at 2 and its content at 4. For a lone
    // "-" it is 1, just behind the dash.
    int column;
    // The rest of the line as written. Quotes and a trailing comment stay here and are taken off
    // only in key and value.
    const char* content;
    // Both are present or both absent. "key:" has an empty value, which is not the same as none.
    std::optional<const char*> key, value;
  } cases[] = {
      {"  - name: A", 2, true, 4, "name: A", "name", "A"},
      {"key:", 0, false, 0, "key:", "key", ""},
      {"a:b: c", 0, false, 0, "a:b: c", "a:b", "c"},  // a colon followed by text does not end a key
      {"'quoted key': 'v' # note", 0, false, 0, "'quoted key': 'v' # note", "quoted key", "v"},
      {"-", 0, true, 1, "", std::nullopt, std::nullopt},
      {"- #x", 0, true, 2, "#x", std::nullopt, std::nullopt},  // an item whose content is a comment
      {"-x: 1", 0, false, 0, "-x: 1", "-x", "1"},               // "-" with no space is no dash
      {"\tkey: v", 0, false, 0, "\tkey: v", std::nullopt, std::nullopt},  // a tab is no indentation
      {"    - DIRECT", 4, true, 6, "DIRECT", std::nullopt, std::nullopt},
      {"url: http://a:1", 0, false, 0, "url: http://a:1", "url", "http://a:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto line = YamlLine::parse(QString::fromUtf8(c.line));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->indent, c.indent);
    EXPECT_EQ(line->isItem, c.isItem);
    EXPECT_EQ(line->column, c.column);
    EXPECT_EQ(line->content, QString::fromUtf8(c.content));
    EXPECT_EQ(line->key, c.key ? std::optional(QString::fromUtf8(*c.key)) : std::nullopt);
    EXPECT_EQ(line->value, c.value ? std::optional(QString::fromUtf8(*c.value)) : std::nullopt);
  }
  for (const char* none : {"", "   ", "#x", "  # comment"}) EXPECT_FALSE(YamlLine::parse(QString::fromUtf8(none))) << none;
}

// The comment is cut first and the quotes are looked at afterwards: 'a # b' becomes 'a, whose
// quote has lost its partner and stays. A lone quote is no pair, and a doubled quote inside is not
// turned into one.
TEST(UnquoteYaml, TrimsCutsCommentsAndDropsOnePairOfQuotes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"'a'", "a"},       {"\"a\"", "a"},  {"x # note", "x"}, {"'a # b'", "'a"},  // a comment inside quotes is still cut
      {"  v  ", "v"},     {"#c", ""},      {"'", "'"},        {"'a\"", "'a\""},   {"'it''s'", "it''s"},
  };
  for (const auto& c : cases) EXPECT_EQ(unquoteYaml(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The mapping scope of the caret line `caret` of `lines`, read the way the editor reads it.
std::optional<YamlMappingScope> scopeAt(const QList<QString>& lines, int caret) {
  const auto line = YamlLine::parse(lines[caret]);
  // Counted on the raw line, since a blank line parses to nothing: four spaces give 4 - 0 = 4.
  const int indent = static_cast<int>(lines[caret].size() - QString(lines[caret]).remove(QRegularExpression(u"^ +"_s)).size());
  const bool isItem = line && line->isItem;
  // On a blank line the caret's indentation serves as the column, as if a key were about to be
  // typed there.
  const int column = line ? line->column : indent;
  return YamlDocumentLines(lines).mappingScope(caret, column, indent, isItem);
}

// Spells a path briefly: a string is a key step and nullopt a step into a list item.
QList<YamlStep> keys(std::initializer_list<std::optional<QString>> steps) {
  QList<YamlStep> out;
  for (const auto& s : steps) {
    if (s) out.append(YamlKeyStep{*s});
    else out.append(YamlItemStep{});
  }
  return out;
}

TEST(MappingScope, FindsThePathAndSiblingsOfANestedListItem) {
  const QList<QString> lines{u"proxy-groups:"_s, u"  - name: A"_s, u"    type: select"_s, u"    proxies:"_s,
                             u"      - DIRECT"_s, u"    "_s};
  // The caret line is four spaces, so its column is 4. That is where type and proxies start, and
  // name too, behind its dash at 2, so all three belong to the same item.
  const auto scope = scopeAt(lines, 5);
  ASSERT_TRUE(scope);
  EXPECT_EQ(scope->path, keys({u"proxy-groups"_s, std::nullopt}));
  EXPECT_EQ(scope->siblings.keys(), (QList<QString>{u"proxies"_s, u"type"_s, u"name"_s}));
  EXPECT_EQ(scope->siblings.value(u"proxies"_s), QString());
  EXPECT_EQ(scope->siblings.value(u"type"_s), u"select"_s);
  EXPECT_EQ(scope->siblings.value(u"name"_s), u"A"_s);
}

TEST(MappingScope, ReadsTheRootListItemsAndParents) {
  const struct {
    const char* name;
    QList<QString> lines;
    int caret;
    // None means that no mapping can stand at the caret, as under "dns: x", where the key already
    // holds a scalar. An empty path is the root of the document.
    std::optional<QList<YamlStep>> path;
    // In the order found: a key below the caret comes first, then those above, nearest first. Keys
    // of deeper mappings and of other list items are not among them.
    QList<QString> siblings;
  } cases[] = {
      {"top level", {u"mode: rule"_s, u"dns:"_s, u"  enable: true"_s, u""_s, u"rules:"_s, u"  - MATCH,DIRECT"_s}, 3,
       QList<YamlStep>{}, {u"rules"_s, u"dns"_s, u"mode"_s}},
      {"list item", {u"rules:"_s, u"  - DOMAIN,a,DIRECT"_s, u"  - "_s, u"  - MATCH,DIRECT"_s}, 2,
       keys({u"rules"_s, std::nullopt}), {}},
      {"parent with a value", {u"dns: x"_s, u"  enable: true"_s, u"  "_s}, 2, std::nullopt, {}},
      {"list at its key's indentation", {u"proxies:"_s, u"- name: a"_s, u"  "_s}, 2,
       keys({u"proxies"_s, std::nullopt}), {u"name"_s}},
      {"comments and blanks above", {u"dns:"_s, u"  # note"_s, u""_s, u"  ipv6: true"_s, u"  #x"_s, u"  "_s}, 5,
       keys({u"dns"_s}), {u"ipv6"_s}},
      {"nested maps", {u"sniffer:"_s, u"  sniff:"_s, u"    HTTP:"_s, u"      ports: [80]"_s, u"      "_s,
                       u"      override-destination: true"_s, u"    TLS:"_s}, 4,
       keys({u"sniffer"_s, u"sniff"_s, u"HTTP"_s}), {u"override-destination"_s, u"ports"_s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scope = scopeAt(c.lines, c.caret);
    ASSERT_EQ(scope.has_value(), c.path.has_value());
    if (!scope) continue;
    EXPECT_EQ(scope->path, *c.path);
    EXPECT_EQ(scope->siblings.keys(), c.siblings);
  }
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

// The value stays raw, with an open quote or a comment, and loses only the white space in front.
// Unlike YamlLine::parse, which reads "mode:" as a key with an empty value, this wants white space
// after the colon.
TEST(YamlTypedValue, TheKeyUnquotedAndTheValueAsTyped) {
  struct Case {
    const char* content;
    std::optional<std::pair<QString, QString>> expected;
  };
  const Case cases[] = {
      {"mode: ru", std::pair<QString, QString>{"mode", "ru"}},
      {"mode:   ", std::pair<QString, QString>{"mode", ""}},
      {"'a b': 'DIR", std::pair<QString, QString>{"a b", "'DIR"}},
      {"type: ss # the cipher", std::pair<QString, QString>{"type", "ss # the cipher"}},
      {"-x: 1", std::pair<QString, QString>{"-x", "1"}},
      {"mode:", std::nullopt},      // still at the colon
      {"mode:rule", std::nullopt},  // no key without white space after the colon
      {"MATCH,DIRECT", std::nullopt},
      {"{a: 1}", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = yamlTypedValue(QString::fromUtf8(c.content));
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.content;
    if (got) {
      EXPECT_EQ(got->key, c.expected->first) << c.content;
      EXPECT_EQ(got->typed, c.expected->second) << c.content;
    }
  }
}

}  // namespace
}  // namespace ov
