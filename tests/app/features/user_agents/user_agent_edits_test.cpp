/*
 * Checks the list logic of the user agents page as plain functions, then follows the choice into
 * the configuration text. The functions take the visible entries and the current choice and return
 * the new list together with the new choice, so no test needs a widget or a store. An absent
 * choice is nullopt throughout and stands for the default.
 */
#include "app/features/user_agents/user_agent_edits.h"

#include <gtest/gtest.h>

#include "app/common/yaml_reader.h"
#include "app/models/app_setting_props.h"
#include "app/providers/actions/final_config.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

const QString kUaDovad = u"dovad-urudu/v2.4.2"_s;
const QString kUaCfw = u"ClashforWindows/0.19.23"_s;

// The first occurrence of a repeat keeps its place, so a, b, a, b becomes a, b. A choice already
// in the list adds nothing, and one missing from it is put at the end.
TEST(UserAgentEdits, ShownEntriesDropRepeatsAndEndWithAChoiceMissingFromTheList) {
  const struct {
    QList<QString> list;
    std::optional<QString> chosen;
    QList<QString> visible;
  } cases[] = {
      {defaultUserAgents(), std::nullopt, {kUaDovad, kUaCfw}},
      {{u"a"_s, u"b"_s, u"a"_s, u"b"_s}, std::nullopt, {u"a"_s, u"b"_s}},
      {{u"a"_s, u"b"_s}, u"b"_s, {u"a"_s, u"b"_s}},
      {{u"a"_s}, u"curl/8"_s, {u"a"_s, u"curl/8"_s}},
      {{}, u"curl/8"_s, {u"curl/8"_s}},
      {{}, std::nullopt, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(visibleUserAgents(c.list, c.chosen), c.visible) << c.list.join(u',').toStdString();
}

// The comparison is exact apart from the outer blanks: "V2.4.2" differs from "v2.4.2" and passes.
// The initial text is the entry being edited, empty when one is added.
TEST(UserAgentEdits, TypedAgentsAreJudgedTrimmed) {
  const AppLocalizationsEn t;
  const QList<QString> visible = {kUaDovad, kUaCfw};
  const struct {
    QString text, initial;
    std::optional<QString> issue;
  } cases[] = {
      {u" dovad-urudu/v2.4.2 "_s, u""_s, u"User-Agent already exists"_s},
      {kUaCfw, u""_s, u"User-Agent already exists"_s},
      {u""_s, u""_s, u"User-Agent cannot be empty"_s},
      {u" \t "_s, kUaCfw, u"User-Agent cannot be empty"_s},
      // Its own text, with blanks or without, is no duplicate.
      {u"  ClashforWindows/0.19.23 "_s, kUaCfw, std::nullopt},
      {u"dovad-urudu/V2.4.2"_s, u""_s, std::nullopt},
      {u"curl/8.5"_s, kUaDovad, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(userAgentIssue(c.text, c.initial, visible, t), c.issue) << c.text.toStdString();
}

TEST(UserAgentEdits, TheChoiceFollowsAnEditAndFallsBackToDefaultOnDelete) {
  const QList<QString> visible = {u"a"_s, u"b"_s, u"c"_s};
  // Adding leaves the choice alone, here "b".
  EXPECT_EQ(withUserAgentAdded(visible, u"b"_s, u"d"_s), (UserAgentsChange{{u"a"_s, u"b"_s, u"c"_s, u"d"_s}, u"b"_s}));
  // Editing the chosen entry moves the choice to the new text, as the choice is held as text and
  // would otherwise name an entry that is gone. The next line edits another entry, and the choice
  // "c" stays.
  EXPECT_EQ(withUserAgentEdited(visible, u"b"_s, u"b"_s, u"B2"_s), (UserAgentsChange{{u"a"_s, u"B2"_s, u"c"_s}, u"B2"_s}));
  EXPECT_EQ(withUserAgentEdited(visible, u"c"_s, u"a"_s, u"A2"_s), (UserAgentsChange{{u"A2"_s, u"b"_s, u"c"_s}, u"c"_s}));
  EXPECT_EQ(withoutUserAgent(visible, u"b"_s, u"b"_s), (UserAgentsChange{{u"a"_s, u"c"_s}, std::nullopt}));
  EXPECT_EQ(withoutUserAgent(visible, u"c"_s, u"a"_s), (UserAgentsChange{{u"b"_s, u"c"_s}, u"c"_s}));
  EXPECT_EQ(withoutUserAgent(visible, std::nullopt, u"a"_s), (UserAgentsChange{{u"b"_s, u"c"_s}, std::nullopt}));
}

// The choice is what the configuration written for the core carries; none: the program's own.
TEST(UserAgentEdits, TheChoiceReachesTheWrittenConfiguration) {
  MakeRealProfileState state;
  state.profilesPath = u"/data/profiles"_s;
  state.profileId = 4;
  state.rawConfig = Json::parse(R"({"proxies": [], "rules": ["MATCH,DIRECT"]})");
  state.defaultUA = u"OstrelVeltra/v1.0.0 dovad-urudu Platform/windows"_s;
  // Nothing is patched yet, so defaultUA is what gets written.
  EXPECT_EQ(loadPlainYaml(makeRealProfile(state).yaml)["global-ua"], "OstrelVeltra/v1.0.0 dovad-urudu Platform/windows");
  PatchClashConfig patch;
  patch.globalUa = kUaCfw;
  // The patch makes a round trip through JSON, so the chosen agent must survive both toJson and
  // fromJson to reach the output.
  state.realPatchConfig = PatchClashConfig::fromJson(toJson(patch));
  EXPECT_EQ(loadPlainYaml(makeRealProfile(state).yaml)["global-ua"], "ClashforWindows/0.19.23");
}

}  // namespace
}  // namespace ov::test
