// Script completion: members of config and of the globals, bracket keys, string values by key,
// keys in object literals but not in blocks, and the places that give nothing.

#include "completion_request_fixture.h"
#include "qt_print.h"

#include "app/common/editor/editor_completion_source.h"
#include "app/common/editor/script_completion_source.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using testing::findLabel;
using testing::labels;
using testing::requestAt;

// Asks a fresh source for one request. The `|` in `marked` is the caret, and myLocal goes with
// each request as a word, which the block case below expects to be offered.
std::optional<CompletionResult> complete(const QString& marked) {
  ScriptCompletionSource source;
  return source(requestAt(marked, 1, {QStringLiteral("myLocal")}));
}

TEST(ScriptCompletionSource, MembersOfConfigAndGlobals) {
  const auto mix = complete(QStringLiteral("config.mix|"));
  ASSERT_TRUE(mix);
  // The prefix takes in the dot because a key with a hyphen cannot follow one: with .mix replaced
  // by ['mixed-port'] the line reads config['mixed-port']. A plain name such as dns keeps the dot
  // form.
  EXPECT_EQ(mix->prefix, ".mix");
  EXPECT_EQ(mix->suggestions.front().label, "mixed-port");
  EXPECT_EQ(mix->suggestions.front().snippet, "['mixed-port']");
  EXPECT_EQ(findLabel(complete(QStringLiteral("config.dn|")), "dns")->snippet, ".dns");

  const auto floor = findLabel(complete(QStringLiteral("const n = Math.fl|")), "floor");
  ASSERT_TRUE(floor);
  EXPECT_EQ(floor->snippet, "floor($0)");
  EXPECT_EQ(floor->detail, "Math");

  // After a name that is neither config nor a global, the dot alone gives no result; typed letters
  // are needed.
  EXPECT_FALSE(complete(QStringLiteral("proxy.|")).has_value());
  EXPECT_TRUE(labels(complete(QStringLiteral("proxy.na|"))).contains("name"));
  EXPECT_TRUE(labels(complete(QStringLiteral("list.filter(x).fil|"))).contains("filter"));
}

TEST(ScriptCompletionSource, BracketKeysAndStringValues) {
  EXPECT_TRUE(labels(complete(QStringLiteral("config['mi|"))).contains("mixed-port"));
  EXPECT_TRUE(labels(complete(QStringLiteral("p[\"ser|"))).contains("server"));
  const auto types = labels(complete(QStringLiteral("if (p.type === 'ss|")));
  ASSERT_GE(types.size(), 2);
  EXPECT_FALSE(types.contains("ss"));  // equals the typed text
  // Alphabetical order would put ssh first, so sorting the values by name would break this.
  EXPECT_LT(types.indexOf("ssr"), types.indexOf("ssh"));
  EXPECT_TRUE(labels(complete(QStringLiteral("x = { mode: 'gl|"))).contains("global"));
  // A key with no known values gives no result at all, not an empty list.
  EXPECT_FALSE(complete(QStringLiteral("p.nope === 'a|")).has_value());
}

TEST(ScriptCompletionSource, ObjectKeysOnlyInLiterals) {
  const auto literal = complete(QStringLiteral("const p = {\n  name: 'a',\n  ser|"));
  const auto server = findLabel(literal, "server");
  ASSERT_TRUE(server);
  EXPECT_EQ(server->snippet, "server: ");
  const auto block = complete(QStringLiteral("if (x) { ser|"));
  EXPECT_FALSE(findLabel(block, "server"));
  const auto words = labels(complete(QStringLiteral("if (x) { myL|")));
  EXPECT_TRUE(words.contains("myLocal"));
  // In each of these the last brace opens a block of statements, also after the arrow, where an
  // object literal would need parentheses around it.
  for (const char* opener : {"x.forEach(p => { ser|", "} else { ser|", "try { ser|"})
    EXPECT_FALSE(findLabel(complete(QString::fromUtf8(opener)), "server")) << opener;
  EXPECT_TRUE(labels(complete(QStringLiteral("co|"))).contains("const"));
  EXPECT_TRUE(labels(complete(QStringLiteral("co|"))).contains("console"));
}

TEST(ScriptCompletionSource, PlacesWithoutCompletion) {
  for (const char* marked : {"let a = 1ab|", "// config.mi|", "x = 'config.mi|", "x = `Math.fl|"})
    EXPECT_FALSE(complete(QString::fromUtf8(marked)).has_value()) << marked;
  // The slashes stand inside a closed string and start no comment, so quotes have to be followed
  // from the start of the line before a comment is looked for.
  EXPECT_TRUE(complete(QStringLiteral("x = '//'; Math.fl|")).has_value());
}

TEST(EditorCompletionSource, ByLanguage) {
  EXPECT_TRUE(editorCompletionSource(Language::yaml, EditorSchema::config).has_value());
  EXPECT_TRUE(editorCompletionSource(Language::javaScript, EditorSchema::config).has_value());
  for (Language other : {Language::json, Language::ini, Language::xml, Language::text})
    EXPECT_FALSE(editorCompletionSource(other, EditorSchema::config).has_value());
  // With the dns schema the root of the document is the dns mapping itself: enhanced-mode is found
  // with no dns key above it.
  const auto dns = *editorCompletionSource(Language::yaml, EditorSchema::dns);
  EXPECT_TRUE(labels(dns(requestAt(QStringLiteral("enhanced-mode: f|")))).contains("fake-ip"));
}

}  // namespace
}  // namespace ov
