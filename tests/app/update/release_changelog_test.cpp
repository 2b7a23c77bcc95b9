/*
 * Checks how a changelog is read from a release's body text, where a JSON document sits inside an
 * HTML comment behind a marker. The first listed version is returned, and an unusable body gives
 * none. A log line is expected only when a document was found but could not be read or has an
 * unsupported schema.
 */
#include "app/models/changelog.h"

#include <gtest/gtest.h>

#include "tests/app/providers/log_capture.h"

namespace ov {
namespace {

// Puts text before and after the comment, so the parser has to cut the document out exactly.
QString bodyWith(const QString& json) {
  return "Notes\n- plain item\n<!-- harbex:changelog:json\n" + json + "\n-->\ntrailer";
}

TEST(ReleaseChangelog, TheFirstVersionOfASchemaTwoDocument) {
  const auto version = parseReleaseChangelog(bodyWith(R"({"schemaVersion": 2, "versions": [
      {"version": "1.2.3", "tag": "v1.2.3", "groups": [
        {"type": "feat", "entries": [{"id": "a", "text": "Faster lists"}]},
        {"type": "docs", "entries": [{"id": "b", "text": "hidden kind"}]},
        {"type": "fix", "entries": []},
        {"type": "breaking", "entries": [{"id": "c", "text": "Dropped X"}]}]},
      {"version": "1.2.2", "tag": "v1.2.2"}]})"));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->tag, "v1.2.3");
  // Of the four groups, docs is a hidden kind and fix has no entries, which leaves feat and
  // breaking in document order.
  const QList<ChangelogGroup> shown = version->visibleGroups();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0].type, ChangelogType::feat);
  EXPECT_EQ(shown[1].type, ChangelogType::breaking);
}

TEST(ReleaseChangelog, NoneForEveryBodyItCannotRead) {
  struct Case {
    const char* what;
    std::optional<QString> body;
    const char* logged;  // nullptr: nothing
  };
  // The texts that end in a space are beginnings only, because the details of the error follow
  // them.
  const Case cases[] = {
      {"no body", std::nullopt, nullptr},
      {"no marker", QStringLiteral("- a\n- b"), nullptr},
      {"no closing marker", QStringLiteral("<!-- harbex:changelog:json {\"schemaVersion\": 2}"), nullptr},
      {"schema 1", bodyWith(R"({"schemaVersion": 1, "versions": []})"), "changelog schema 1 is not supported"},
      {"not JSON", bodyWith("{oops"), "changelog decode failed "},
      {"not an object", bodyWith("[1, 2]"), "changelog decode failed "},
      {"a version without a tag", bodyWith(R"({"schemaVersion": 2, "versions": [{"version": "1"}]})"),
       "changelog decode failed "},
      {"no versions", bodyWith(R"({"schemaVersion": 2, "versions": []})"), nullptr},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the lines of earlier cases out of the check.
    testing::LogCapture log;
    EXPECT_FALSE(parseReleaseChangelog(c.body)) << c.what;
    if (c.logged)
      EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << c.what << ": " << log.lines.join('\n').toStdString();
    else
      EXPECT_TRUE(log.lines.isEmpty()) << c.what;
  }
}

}  // namespace
}  // namespace ov
