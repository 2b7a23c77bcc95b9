#include "app/models/changelog.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

Changelog read(const char* json) { return fromJson<Changelog>(Json::parse(json)); }

TEST(ChangelogDocument, ReadsDefaultsAndKinds) {
  EXPECT_EQ(read("{}"), Changelog{});

  const Changelog doc = read(R"({"schemaVersion": 2.0, "versions": [{
      "version": "1.2.0", "tag": "v1.2.0",
      "groups": [{"type": "feat", "entries": [{"id": "a1", "scope": "ui", "text": "New"}]},
                 {"type": "docs", "entries": [{"id": "a2"}]},
                 {"entries": []},
                 {"type": "fix"}]}]})");
  EXPECT_EQ(doc.schemaVersion, 2);
  ASSERT_EQ(doc.versions.size(), 1);
  const ChangelogVersion& v = doc.versions[0];
  EXPECT_EQ(v.date, QString());
  EXPECT_FALSE(v.prerelease);
  ASSERT_EQ(v.groups.size(), 4);
  EXPECT_EQ(v.groups[0].type, ChangelogType::feat);
  EXPECT_EQ(v.groups[1].type, ChangelogType::unknown);
  EXPECT_EQ(v.groups[2].type, ChangelogType::unknown);
  EXPECT_EQ(v.groups[1].entries[0].scope, std::nullopt);
  EXPECT_EQ(v.groups[1].entries[0].text, QString());

  // Known kinds with entries only.
  const auto visible = v.visibleGroups();
  ASSERT_EQ(visible.size(), 1);
  EXPECT_EQ(visible[0].type, ChangelogType::feat);

  EXPECT_EQ(toJson(v).dump(),
            R"({"version":"1.2.0","tag":"v1.2.0","date":"","prerelease":false,"groups":[)"
            R"({"type":"feat","entries":[{"id":"a1","scope":"ui","text":"New"}]},)"
            R"({"type":"unknown","entries":[{"id":"a2","scope":null,"text":""}]},)"
            R"({"type":"unknown","entries":[]},{"type":"fix","entries":[]}]})");
  EXPECT_EQ(fromJson<Changelog>(toJson(doc)), doc);
}

TEST(ChangelogDocument, DamagedDocumentsFailWhole) {
  const char* cases[] = {
      R"({"schemaVersion": "2"})",
      R"({"versions": {}})",
      R"({"versions": [5]})",
      R"({"versions": [{"tag": "v1"}]})",
      R"({"versions": [{"version": null, "tag": "v1"}]})",
      R"({"versions": [{"version": 1, "tag": "v1"}]})",
      R"({"versions": [{"version": "1", "tag": "v1", "date": 3}]})",
      R"({"versions": [{"version": "1", "tag": "v1", "prerelease": "yes"}]})",
      R"({"versions": [{"version": "1", "tag": "v1", "groups": [7]}]})",
      R"({"versions": [{"version": "1", "tag": "v1", "groups": [{"entries": [{"text": "x"}]}]}]})",
      R"({"versions": [{"version": "1", "tag": "v1", "groups": [{"entries": [{"id": "e", "scope": 1}]}]}]})",
  };
  for (const char* c : cases) EXPECT_THROW(read(c), JsonReadError) << c;

  try {
    read(R"({"versions": [{"version": "1", "tag": "v1", "groups": [{"entries": [{"text": "x"}]}]}]})");
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.path(), QStringLiteral("versions[0].groups[0].entries[0].id"));
  }
}

}  // namespace
}  // namespace ov
