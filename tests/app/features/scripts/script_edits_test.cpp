/*
 * Checks the functions behind script editing: the starter text, the name check, the name given to
 * an import, the row menu, the decoding of bytes and the answer to an address prompt. Each test
 * hands its input straight to the function and compares the returned value, so the tests can run
 * in any order. The two naming tests share kScripts, a constant list whose members also serve, by
 * index, as the script being edited. Expected messages and names are English because
 * AppLocalizationsEn is passed in, so rewording them fails here too.
 */
#include "app/features/scripts/script_edits.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

Script scriptNamed(qint64 id, const QString& label, std::optional<QString> url = std::nullopt) {
  Script s;
  s.id = id;
  s.label = label;
  s.url = std::move(url);
  return s;
}

// Script is also the fallback name for a blank import, so with this list the fallback is taken and
// comes out as Script(1).
const QList<Script> kScripts = {scriptNamed(1, u"filter"_s), scriptNamed(2, u"Script"_s), scriptNamed(3, u"tidy"_s)};

TEST(ScriptEdits, TheStarterTextIsAMainThatReturnsTheConfiguration) {
  EXPECT_EQ(scriptStarterText(), u"const main = (config) => {\n  return config;\n}"_s);
}

// Text is trimmed before both checks, so a space and a tab count as empty and "  tidy " collides
// with tidy. The script passed as except does not block its own name: script 3 may keep tidy,
// script 1 may not take it.
TEST(ScriptEdits, NamesAreTrimmedAndMustBeFreeAmongOtherScripts) {
  const AppLocalizationsEn t;
  const struct {
    QString text;
    std::optional<Script> except;
    std::optional<QString> issue;
  } cases[] = {
      {u""_s, std::nullopt, u"Name cannot be empty"_s},
      {u" \t "_s, std::nullopt, u"Name cannot be empty"_s},
      {u"  tidy "_s, std::nullopt, u"Name already exists"_s},
      {u"tidy"_s, kScripts[2], std::nullopt},  // its own name
      {u"tidy"_s, kScripts[0], u"Name already exists"_s},
      {u"Tidy"_s, std::nullopt, std::nullopt},  // letter case counts
      {u" new "_s, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scriptNameIssue(c.text, kScripts, c.except, t), c.issue) << c.text.toStdString();
}

TEST(ScriptEdits, AnImportIsNamedByTheFileStemMadeFree) {
  const AppLocalizationsEn t;
  const struct {
    QString fileName, expected;
  } cases[] = {
      {u"filter.js"_s, u"filter(1)"_s},
      {u"clean.min.js"_s, u"clean.min"_s},
      {u".js"_s, u".js"_s},  // a leading dot is no extension
      {u""_s, u"Script(1)"_s},  // blank: the fallback, taken
      {u"   "_s, u"Script(1)"_s},
      {u"tidy"_s, u"tidy(1)"_s},
  };
  for (const auto& c : cases) EXPECT_EQ(importedScriptName(kScripts, c.fileName, t), c.expected) << c.fileName.toStdString();
  EXPECT_EQ(importedScriptName({}, QString(), t), u"Script"_s);
  // The stem alone is over the limit, and the empty list leaves no name to collide with, so the 64
  // comes from the cut and not from a suffix.
  const QString longName(70, u'x');
  EXPECT_EQ(importedScriptName({}, longName + u".js"_s, t).size(), 64) << "cut to 64 characters";
}

TEST(ScriptEdits, TheRowMenuFollowsTheAddressAndDisappearsWhileDownloading) {
  using E = ScriptMenuEntry;
  const Script local = scriptNamed(1, u"a"_s);
  const Script remote = scriptNamed(2, u"b"_s, u"https://x.test/b.js"_s);
  EXPECT_EQ(scriptMenuEntries(local, false), (std::vector<E>{E::edit, E::remove}));
  EXPECT_EQ(scriptMenuEntries(remote, false), (std::vector<E>{E::edit, E::url, E::sync, E::remove}));
  EXPECT_TRUE(scriptMenuEntries(remote, true).empty());
  EXPECT_TRUE(scriptMenuEntries(local, true).empty());
}

TEST(ScriptEdits, OnlyValidUtf8IsReadAsText) {
  const struct {
    // Filled from a C string, so the bytes end at the first zero: the UTF-16 row holds ff fe 61,
    // and ff is never valid in UTF-8.
    QByteArray bytes;
    std::optional<QString> text;
  } cases[] = {
      {"const a = 1;", u"const a = 1;"_s},
      {"", u""_s},
      {"caf\xc3\xa9", u"café"_s},
      {"caf\xe9", std::nullopt},           // Latin-1
      {"\xff\xfe\x61\x00", std::nullopt},  // UTF-16 with its mark
      {"end\xe2\x82", std::nullopt},       // cut inside a sequence
  };
  for (const auto& c : cases) EXPECT_EQ(strictUtf8Text(c.bytes), c.text) << c.bytes.toHex().constData();
}

// An empty result means there is nothing to store, whether the prompt was dismissed or the trimmed
// answer equals the current address.
TEST(ScriptEdits, AnAddressAnswerCountsOnlyWhenItChanges) {
  const Script remote = scriptNamed(2, u"b"_s, u"https://x.test/b.js"_s);
  EXPECT_EQ(changedScriptUrl(remote, std::nullopt), std::nullopt) << "dismissed";
  EXPECT_EQ(changedScriptUrl(remote, u"https://x.test/b.js"_s), std::nullopt) << "unchanged";
  EXPECT_EQ(changedScriptUrl(remote, u"  https://x.test/b.js "_s), std::nullopt) << "unchanged once trimmed";
  EXPECT_EQ(changedScriptUrl(remote, u" https://y.test/c.js"_s), u"https://y.test/c.js"_s);
}

}  // namespace
}  // namespace ov::test
