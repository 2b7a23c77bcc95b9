#include "app/features/on_demand/ssid_edits.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

const QList<QString> kSsidsThree = {u"Home"_s, u"Office"_s, u"Cafe"_s};

TEST(SsidEdits, TypedSsidsAreJudgedExactlyAsTyped) {
  const AppLocalizationsEn t;
  const struct {
    QString text;
    std::optional<QString> editing;
    std::optional<QString> issue;
  } cases[] = {
      {u""_s, std::nullopt, u"SSID cannot be empty"_s},
      {u""_s, u"Home"_s, u"SSID cannot be empty"_s},
      {u"Office"_s, std::nullopt, u"SSID already exists"_s},
      {u"Office"_s, u"Home"_s, u"SSID already exists"_s},
      {u"Home"_s, u"Home"_s, std::nullopt},
      // Letter case and blanks make another SSID.
      {u"home"_s, std::nullopt, std::nullopt},
      {u" Home"_s, std::nullopt, std::nullopt},
      {u"   "_s, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ssidIssue(c.text, kSsidsThree, c.editing, t), c.issue) << c.text.toStdString();
}

TEST(SsidEdits, ASavedSsidGoesLast) {
  const struct {
    QList<QString> list;
    std::optional<QString> editing;
    QString text;
    QList<QString> after;
  } cases[] = {
      {kSsidsThree, u"Home"_s, u"Lab"_s, {u"Office"_s, u"Cafe"_s, u"Lab"_s}},
      {kSsidsThree, u"Office"_s, u"Office 2"_s, {u"Home"_s, u"Cafe"_s, u"Office 2"_s}},
      {kSsidsThree, u"Home"_s, u"Home"_s, kSsidsThree},
      {kSsidsThree, std::nullopt, u" Lab "_s, {u"Home"_s, u"Office"_s, u"Cafe"_s, u" Lab "_s}},
      {{}, std::nullopt, u"Lab"_s, {u"Lab"_s}},
      // A list holding a repeat is stored without it.
      {{u"A"_s, u"B"_s, u"A"_s}, std::nullopt, u"C"_s, {u"A"_s, u"B"_s, u"C"_s}},
  };
  for (const auto& c : cases) EXPECT_EQ(withSsidSaved(c.list, c.editing, c.text), c.after) << c.text.toStdString();
}

TEST(SsidEdits, SelectAllAndDelete) {
  EXPECT_EQ(ssidsAfterSelectAll(kSsidsThree, {u"Office"_s}), (QSet<QString>{u"Home"_s, u"Office"_s, u"Cafe"_s}));
  EXPECT_EQ(ssidsAfterSelectAll(kSsidsThree, {u"Home"_s, u"Office"_s, u"Cafe"_s}), QSet<QString>{});
  EXPECT_EQ(ssidsAfterSelectAll(kSsidsThree, {}), (QSet<QString>{u"Home"_s, u"Office"_s, u"Cafe"_s}));
  EXPECT_EQ(withoutSsids(kSsidsThree, {u"Home"_s, u"Cafe"_s}), QList<QString>{u"Office"_s});
  EXPECT_EQ(withoutSsids(kSsidsThree, {u"Gone"_s}), kSsidsThree);
}

TEST(SsidEdits, ThePermissionRequestAsksOnlyWhenPlainlyDenied) {
  EXPECT_EQ(ssidPermissionStepOf(WifiSsidPermission::granted), SsidPermissionStep::nothing);
  EXPECT_EQ(ssidPermissionStepOf(WifiSsidPermission::denied), SsidPermissionStep::askSystem);
  EXPECT_EQ(ssidPermissionStepOf(WifiSsidPermission::permanentlyDenied), SsidPermissionStep::offerSettings);
  EXPECT_FALSE(ssidPermissionOffersSettingsAfter(std::nullopt)) << "an earlier request still open";
  EXPECT_FALSE(ssidPermissionOffersSettingsAfter(WifiSsidPermission::granted));
  EXPECT_TRUE(ssidPermissionOffersSettingsAfter(WifiSsidPermission::denied));
  EXPECT_TRUE(ssidPermissionOffersSettingsAfter(WifiSsidPermission::permanentlyDenied));
}

}  // namespace
}  // namespace ov::test
