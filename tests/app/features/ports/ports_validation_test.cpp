/*
 * Follows the port settings from typed text to the configuration written for the core. The five
 * texts are judged field by field and as a whole, then stored in a patch and read back from it.
 * The last test carries that patch through makeRealProfile and parses the resulting YAML, so a
 * port lost at any of these steps shows up as a wrong number.
 */
#include "app/features/general/ports_validation.h"

#include <gtest/gtest.h>

#include "app/common/yaml_reader.h"
#include "app/providers/actions/final_config.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// Mixed, HTTP, SOCKS, redirect, TProxy.
PortTexts portTexts(QString mixed, QString http = u"0"_s, QString socks = u"0"_s, QString redir = u"0"_s,
                    QString tproxy = u"0"_s) {
  // The order has to match PortField, since a text is found by its field's position. A port left
  // out is "0", meaning that listener is off.
  return {std::move(mixed), std::move(http), std::move(socks), std::move(redir), std::move(tproxy)};
}

// The range includes both ends: 1024 and 49151 pass, 1023 and 49152 do not. 0 is accepted for the
// optional ports but not for the mixed one. Clashes are found by number rather than by text, so
// "07891" and "7891" collide, and each of the two fields gets the message.
TEST(PortsValidation, EachFieldIsJudgedAgainstTheOthers) {
  const AppLocalizationsEn t;
  const struct {
    PortTexts texts;
    PortField field;
    // No value means the field is accepted.
    std::optional<QString> message;
  } cases[] = {
      {portTexts(u"7890"_s), PortField::mixed, std::nullopt},
      {portTexts(u"0"_s), PortField::mixed, u"Mixed port must be between 1024 and 49151"_s},
      {portTexts(u"7890"_s, u"0"_s), PortField::http, std::nullopt},
      {portTexts(u""_s), PortField::mixed, u"Mixed port cannot be empty"_s},
      {portTexts(u"7890"_s, u""_s), PortField::http, u"Port cannot be empty"_s},
      {portTexts(u"7890"_s, u"0"_s, u"12a"_s), PortField::socks, u"SOCKS port must be a number"_s},
      {portTexts(u"1023"_s), PortField::mixed, u"Mixed port must be between 1024 and 49151"_s},
      {portTexts(u"49152"_s), PortField::mixed, u"Mixed port must be between 1024 and 49151"_s},
      {portTexts(u"1024"_s), PortField::mixed, std::nullopt},
      {portTexts(u"49151"_s), PortField::mixed, std::nullopt},
      {portTexts(u"7890"_s, u"0"_s, u"0"_s, u"80"_s), PortField::redir, u"Redir port must be between 1024 and 49151"_s},
      {portTexts(u"7890"_s, u"0"_s, u"0"_s, u"0"_s, u"99999"_s), PortField::tproxy,
       u"TProxy port must be between 1024 and 49151"_s},
      // Two listeners that are both off do not clash.
      {portTexts(u"7890"_s), PortField::socks, std::nullopt},
      {portTexts(u"7890"_s, u"0"_s, u"7890"_s), PortField::mixed, u"Please enter a different port"_s},
      {portTexts(u"7890"_s, u"0"_s, u"7890"_s), PortField::socks, u"Please enter a different port"_s},
      // Another field's text is read trimmed; one that is no number takes no part.
      {portTexts(u"7891"_s, u" 7891 "_s), PortField::mixed, u"Please enter a different port"_s},
      {portTexts(u"7891"_s, u"x"_s), PortField::mixed, std::nullopt},
      {portTexts(u"07891"_s, u"7891"_s), PortField::http, u"Please enter a different port"_s},
  };
  for (const auto& c : cases)
    EXPECT_EQ(validatePort(c.field, c.texts, t), c.message)
        << c.texts[0].toStdString() << "," << c.texts[1].toStdString() << "," << c.texts[2].toStdString() << ","
        << c.texts[3].toStdString() << "," << c.texts[4].toStdString() << " field " << int(c.field);
}

TEST(PortsValidation, IssuesComeInFieldOrder) {
  const AppLocalizationsEn t;
  const auto issues = portIssues(portTexts(u"7890"_s, u""_s, u"7890"_s, u"0"_s, u"5"_s), t);
  // Four issues from five fields: mixed and SOCKS share 7890, HTTP is empty and TProxy's 5 is
  // below the range, while redirect's 0 is fine. Fatal on a mismatch, because the lines below
  // index up to 3.
  ASSERT_EQ(issues.size(), 4u);
  EXPECT_EQ(issues[0], std::pair(PortField::mixed, u"Please enter a different port"_s));
  EXPECT_EQ(issues[1], std::pair(PortField::http, u"Port cannot be empty"_s));
  EXPECT_EQ(issues[2], std::pair(PortField::socks, u"Please enter a different port"_s));
  EXPECT_EQ(issues[3], std::pair(PortField::tproxy, u"TProxy port must be between 1024 and 49151"_s));
  EXPECT_TRUE(portIssues(portTexts(u"7890"_s), t).empty());
}

TEST(PortsValidation, TheFieldsAreInTheFormsOrderWithTheirLabelsAndDefaults) {
  const AppLocalizationsEn t;
  QList<QString> labels;
  // `label` is a pointer to a member function of the localizations, so it is called on `t`.
  for (const PortFieldInfo& f : portFields()) labels.append((t.*f.label)());
  EXPECT_EQ(labels, (QList<QString>{u"Mixed port"_s, u"Port"_s, u"SOCKS port"_s, u"Redir port"_s, u"TProxy port"_s}));
  EXPECT_FALSE(portFieldInfo(PortField::mixed).optional);
  EXPECT_TRUE(portFieldInfo(PortField::tproxy).optional);
}

// The patch read into the form, stored from it, and the configuration written for the core.
TEST(PortsValidation, StoredPortsReachTheWrittenConfiguration) {
  PatchClashConfig patch;
  patch.allowLan = true;
  EXPECT_EQ(portTextsOf(patch), portTexts(u"7890"_s));

  // The leading space of " 20001" is gone when the patch is read back, because ports are stored as
  // numbers.
  patch = withPorts(patch, portTexts(u" 20001"_s, u"20002"_s, u"0"_s, u"20004"_s, u"20005"_s));
  EXPECT_EQ(portTextsOf(patch), portTexts(u"20001"_s, u"20002"_s, u"0"_s, u"20004"_s, u"20005"_s));
  EXPECT_TRUE(patch.allowLan) << "every other value kept";

  MakeRealProfileState state;
  state.profilesPath = u"/data/profiles"_s;
  state.profileId = 3;
  // The profile brings its own ports, 1 and 2; the patch has to win over them, giving 20001 and
  // 20002.
  state.rawConfig = Json::parse(R"({"mixed-port": 1, "port": 2, "proxies": [], "rules": ["MATCH,DIRECT"]})");
  // Going through JSON and back also checks that the ports survive being serialized.
  state.realPatchConfig = PatchClashConfig::fromJson(toJson(patch));
  state.defaultUA = u"OV/1"_s;
  Json written = loadPlainYaml(makeRealProfile(state).yaml);
  EXPECT_EQ(written["mixed-port"], 20001);
  EXPECT_EQ(written["port"], 20002);
  // A port that is off is written as 0, not left out: a missing key would read as null, which does
  // not equal 0.
  EXPECT_EQ(written["socks-port"], 0);
  EXPECT_EQ(written["redir-port"], 20004);
  EXPECT_EQ(written["tproxy-port"], 20005);

  patch = withDefaultPorts(patch);
  EXPECT_EQ(portTextsOf(patch), portTexts(u"7890"_s));
  EXPECT_TRUE(patch.allowLan);
  // The state holds its own copy of the patch, so the reset one has to be assigned before the
  // profile is made again.
  state.realPatchConfig = patch;
  written = loadPlainYaml(makeRealProfile(state).yaml);
  EXPECT_EQ(written["mixed-port"], 7890);
  EXPECT_EQ(written["redir-port"], 0);
}

}  // namespace
}  // namespace ov::test
