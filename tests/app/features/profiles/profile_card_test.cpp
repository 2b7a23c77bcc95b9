/*
 * Checks the texts and measures of a profile card: the subtitle with usage or source, the expiry
 * moment, the number of card columns and the height of a card. The functions take plain values and
 * the language strings as arguments, so no widget is built. A subscription's usage and expiry
 * count only for a profile of the url type.
 */
#include "app/features/profiles/profile_card.h"

#include <gtest/gtest.h>

#include "tests/app/common/editor/qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

const AppLocalizationsEn cardTexts;

// Starts from a url profile and overwrites its type, so that a file or custom profile can carry
// subscription info too and be shown to ignore it.
Profile withInfo(ProfileType type, std::optional<SubscriptionInfo> info) {
  Profile p = Profile::normal(u"Sub"_s, u"http://127.0.0.1/sub"_s);
  p.type = type;
  p.subscriptionInfo = info;
  return p;
}

TEST(ProfileSubtitle, UsageForASubscriptionWithATotalElseTheSourceWord) {
  const struct {
    ProfileType type;
    std::optional<SubscriptionInfo> info;
    QString text;
  } cases[] = {
      {ProfileType::url, SubscriptionInfo{268435456, 268435456, 1073741824, 0}, u"512MB / 1GB"_s},
      {ProfileType::url, SubscriptionInfo{0, 1536, 1099511627776, 0}, u"1.5KB / 1TB"_s},
      {ProfileType::url, SubscriptionInfo{0, 0, 1, 0}, u"0B / 1B"_s},
      {ProfileType::url, SubscriptionInfo{5, 5, 0, 1}, u"Remote"_s},
      {ProfileType::url, std::nullopt, u"Remote"_s},
      // The info of a file or custom profile is never shown.
      {ProfileType::file, SubscriptionInfo{1, 1, 1024, 0}, u"Local"_s},
      {ProfileType::custom, std::nullopt, u"Custom"_s},
  };
  for (const auto& c : cases) EXPECT_EQ(profileSubtitle(withInfo(c.type, c.info), cardTexts), c.text) << c.text.toStdString();
}

TEST(ProfileSubtitle, ReadsInTheUsersLanguage) {
  const AppLocalizationsRu ru;
  // Guards the check below: if the Russian text were the same as the English one, a subtitle in
  // the wrong language would pass.
  EXPECT_NE(profileSubtitle(withInfo(ProfileType::file, std::nullopt), ru), u"Local"_s);
  EXPECT_EQ(profileSubtitle(withInfo(ProfileType::file, std::nullopt), ru), ru.local());
}

TEST(ProfileExpiry, OnlyASubscriptionWithAPositiveExpiry) {
  EXPECT_FALSE(profileExpiry(withInfo(ProfileType::url, SubscriptionInfo{0, 0, 10, 0})));
  EXPECT_FALSE(profileExpiry(withInfo(ProfileType::url, SubscriptionInfo{0, 0, 10, -5})));
  EXPECT_FALSE(profileExpiry(withInfo(ProfileType::url, std::nullopt)));
  EXPECT_FALSE(profileExpiry(withInfo(ProfileType::file, SubscriptionInfo{0, 0, 10, 1800000000})));
  const auto expiry = profileExpiry(withInfo(ProfileType::url, SubscriptionInfo{0, 0, 0, 1800000000}));
  ASSERT_TRUE(expiry);
  // The stored expiry is in seconds and is multiplied by 1000 here. The total is 0 in this case,
  // so an expiry needs no total, unlike the usage text.
  EXPECT_EQ(expiry->millisecondsSinceEpoch(), 1800000000000);
}

TEST(ProfilesColumns, OneToThreeByTheWidthLeftInsideTheInsets) {
  const struct {
    double width, inset, spacing, scale;
    int columns;
  } cases[] = {
      {100, 16, 12, 1, 1},     // below one card's minimum: still one
      {644, 16, 12, 1, 2},     // 612 inside: exactly two cards of 300 with one gap
      {643, 16, 12, 1, 1},     // a pixel short of two
      {5000, 16, 12, 1, 3},    // never more than three
      {932, 16, 12, 1, 2},
      {932, 16, 12, 1.5, 1},   // larger text makes wider cards
  };
  for (const auto& c : cases)
    EXPECT_EQ(profilesColumnsFor(c.width, c.inset, c.spacing, c.scale), c.columns) << c.width << " " << c.scale;
}

TEST(ProfileItemHeight, TwoLinesAndTwentyAtLeast44) {
  // 24 + 18 + 20 = 62; the second case gives only 10 + 10 + 20 = 40 and is raised to the minimum
  // of 44.
  EXPECT_DOUBLE_EQ(profileItemHeightFor(24, 18), 62);
  EXPECT_DOUBLE_EQ(profileItemHeightFor(10, 10), 44);
}

}  // namespace
}  // namespace ov
