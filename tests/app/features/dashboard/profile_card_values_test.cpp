// What the dashboard's profile card shows of a profile: usage, days left and their warning,
// the source word, the update line's wording and the wavy bar's geometry.
#include "app/features/dashboard/profile_card_values.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>

namespace ov {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

const AppLocalizationsEn cardValueTexts;

// The type is set after construction, so one helper covers remote, local and custom profiles. A
// missing `info` means the profile has no subscription data.
Profile cardProfileOf(ProfileType type, std::optional<SubscriptionInfo> info) {
  Profile p = Profile::normal(u"Sub"_s, u"http://127.0.0.1/sub"_s);
  p.type = type;
  p.subscriptionInfo = info;
  return p;
}

// The first two figures of the info are added up and divided by the third: (100 + 25) / 1000 =
// 0.125, shown as 13%. The fraction stops at 1, but the used amount keeps its real value, 1800 of
// 1000. A total of zero or less gives no usage at all.
TEST(ProfileCardValues, UsageNeedsAPositiveTotalAndIsCappedAtTheWhole) {
  const struct {
    std::optional<SubscriptionInfo> info;
    std::optional<SubscriptionUsage> usage;
    const char* percent;
  } cases[] = {
      {SubscriptionInfo{100, 25, 1000, 0}, SubscriptionUsage{0.125, 1000, 125}, "13%"},  // half rounds up
      {SubscriptionInfo{0, 0, 1000, 0}, SubscriptionUsage{0, 1000, 0}, "0%"},
      {SubscriptionInfo{900, 900, 1000, 0}, SubscriptionUsage{1, 1000, 1800}, "100%"},  // used over total
      {SubscriptionInfo{5, 5, 0, 0}, std::nullopt, nullptr},
      {SubscriptionInfo{5, 5, -1, 0}, std::nullopt, nullptr},
      {std::nullopt, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<SubscriptionUsage> usage = subscriptionUsageOf(cardProfileOf(ProfileType::url, c.info));
    EXPECT_EQ(usage, c.usage) << (c.percent ? c.percent : "none");
    // Rows without a usage have a null percent text, which must not be read.
    if (usage) EXPECT_EQ(usagePercentText(usage->fraction), QString::fromLatin1(c.percent));
  }
  EXPECT_EQ(subscriptionUsageOf(std::nullopt), std::nullopt);
  EXPECT_EQ(usagePercentText(0.005), u"1%"_s);
  // 99.4 rounds down, so the text does not claim 100% too early.
  EXPECT_EQ(usagePercentText(0.994), u"99%"_s);
  // The limit belongs to the warning: 0.9 is near the total, 0.8999 is not.
  EXPECT_TRUE(usageNearTotal(0.9));
  EXPECT_FALSE(usageNearTotal(0.8999));
}

// Only full days count: 7 days and 23 hours show as 7 and still warn, while 8 full days do not. An
// expiry in the past shows 0 days, not a negative number. An expiry of 0 means none is set, and
// the label falls back to the source word.
TEST(ProfileCardValues, TheTrailingLabelIsTheDaysLeftWithAWarningAtAWeekElseTheSource) {
  const DateTime now = DateTime::fromMillisecondsSinceEpoch(1'800'000'000'000);
  // The same instant as `now`, in seconds, because the subscription's expiry is given in seconds.
  const qint64 nowSeconds = 1'800'000'000;
  const auto expiringIn = [&](std::chrono::seconds left) {
    return cardProfileOf(ProfileType::url, SubscriptionInfo{0, 0, 0, nowSeconds + left.count()});
  };
  const struct {
    std::optional<Profile> profile;
    const char* text;     // nullptr: no label
    bool warning;
    const char* tooltip;  // how the tooltip ends; nullptr: none
  } cases[] = {
      {expiringIn(23h), "0 days left", true, ", 0 days left"},
      {expiringIn(24h), "1 day left", true, ", 1 day left"},
      {expiringIn(7 * 24h + 23h), "7 days left", true, ", 7 days left"},
      {expiringIn(8 * 24h), "8 days left", false, ", 8 days left"},
      {expiringIn(-3 * 24h), "0 days left", true, ", 0 days left"},  // expired
      {cardProfileOf(ProfileType::url, SubscriptionInfo{1, 1, 10, 0}), "Remote", false, nullptr},
      {cardProfileOf(ProfileType::url, std::nullopt), "Remote", false, nullptr},
      {cardProfileOf(ProfileType::file, std::nullopt), "Local", false, nullptr},
      {cardProfileOf(ProfileType::custom, std::nullopt), "Custom", false, nullptr},
      {std::nullopt, nullptr, false, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<ProfileTrailingLabel> label = profileTrailingLabelOf(cardValueTexts, c.profile, now);
    // Must hold before the row goes on, as the label is dereferenced below.
    ASSERT_EQ(label.has_value(), c.text != nullptr);
    if (!label) continue;
    EXPECT_EQ(label->text, QString::fromLatin1(c.text));
    EXPECT_EQ(label->warning, c.warning) << c.text;
    ASSERT_EQ(label->tooltip.has_value(), c.tooltip != nullptr) << c.text;
    // Only the ending is compared; the test below checks the complete expiry text, with its date.
    if (label->tooltip) EXPECT_TRUE(label->tooltip->endsWith(QString::fromLatin1(c.tooltip))) << label->tooltip->toStdString();
  }
}

TEST(ProfileCardValues, TheExpiryTextNamesTheLocalDate) {
  const DateTime now = DateTime::fromMillisecondsSinceEpoch(1'800'000'000'000);
  // Eight days and one minute ahead; the extra minute does not add a day.
  const qint64 expire = 1'800'000'000 + 8 * 86'400 + 60;
  const Profile profile = cardProfileOf(ProfileType::url, SubscriptionInfo{0, 0, 0, expire});
  const std::optional<DateTime> expiry = subscriptionExpiryOf(profile);
  ASSERT_TRUE(expiry);
  // Built from the same seconds in local time, so the expected date is right in whatever time zone
  // the test runs.
  const QString date = QDateTime::fromSecsSinceEpoch(expire).toString(u"yyyy-MM-dd"_s);
  EXPECT_EQ(subscriptionExpiryText(cardValueTexts, *expiry, now), u"Expires "_s + date + u", 8 days left"_s);
  // `now` is a day past the expiry here, and the count stays at 0.
  EXPECT_EQ(subscriptionExpiryText(cardValueTexts, *expiry, *expiry + 24h), u"Expires "_s + date + u", 0 days left"_s);
  EXPECT_EQ(subscriptionExpiryOf(cardProfileOf(ProfileType::url, SubscriptionInfo{0, 0, 0, 0})), std::nullopt);
  EXPECT_EQ(subscriptionExpiryOf(std::nullopt), std::nullopt);
}

// The full wording needs its own width, a gap of 12 and the label's width: 126 + 12 + 42 = 180 for
// "Remote". With less room only the relative time is shown.
TEST(ProfileCardValues, TheUpdateLineDropsItsWordingWhenItDoesNotFitBesideTheLabel) {
  const auto width = [](const QString& text) { return 7.0 * text.size(); };  // 7 per character
  const QString relative = u"3 days ago"_s;                                 // 70
  const QString full = cardValueTexts.profileUpdatedAt(relative);                        // "Updated 3 days ago": 126
  const struct {
    QString trailing;
    double room;
    QString shown;
  } cases[] = {
      {u"Remote"_s, 126 + 12 + 42, full},           // exactly fits
      {u"Remote"_s, 126 + 12 + 42 - 1, relative},   // a pixel short
      {QString(), 138, full},                       // no trailing label still keeps the gap
      {QString(), 137, relative},
  };
  for (const auto& c : cases) EXPECT_EQ(profileUpdateLineText(cardValueTexts, relative, c.trailing, c.room, width), c.shown) << c.room;
}

// In a bar 100 wide and 12 high, the wave runs from x = 2 to at most 98, so half ends at 2 + 0.5 ×
// 96 = 50. The track begins 10 after the wave's end, at 60, or at 2 when there is no wave.
TEST(ProfileCardValues, TheWavyBarEndsWhereTheShareDoesWithTrackAndStopDotOnlyBeforeTheEnd) {
  const struct {
    double fraction;
    double waveEnd;  // < 0: no wave
    std::optional<double> trackStart;
    bool dot;
  } cases[] = {
      {0, -1, 2, true},
      {0.5, 50, 60, true},
      {0.95, 93.2, std::nullopt, true},  // the track would start past w − 6
      {1, 98, std::nullopt, false},      // a full wave: no track, no dot
  };
  for (const auto& c : cases) {
    const WavyProgressGeometry g = wavyProgressOf(c.fraction, 100, 12);
    if (c.waveEnd < 0) {
      EXPECT_TRUE(g.wave.isEmpty());
    } else {
      ASSERT_FALSE(g.wave.isEmpty());
      EXPECT_DOUBLE_EQ(g.wave.first().x(), 2);
      EXPECT_DOUBLE_EQ(g.wave.first().y(), 6);
      EXPECT_NEAR(g.wave.last().x(), c.waveEnd, 1e-9) << c.fraction;
      // The wave swings at most 3 either side of the middle line y = 6; the small tolerance
      // absorbs rounding.
      for (const QPointF& p : g.wave) EXPECT_LE(std::abs(p.y() - 6), 3 + 1e-9);
      EXPECT_NEAR(g.wave[3].y(), 9, 1e-9);  // a quarter period: the crest
    }
    // Both must agree before the row continues, because trackStart is dereferenced whenever a
    // track exists.
    ASSERT_EQ(g.track.has_value(), c.trackStart.has_value()) << c.fraction;
    if (g.track) {
      EXPECT_NEAR(g.track->first.x(), *c.trackStart, 1e-9);
      // The track's end is fixed: it stops at 88 for each share that has one, short of the dot at
      // 96.
      EXPECT_DOUBLE_EQ(g.track->second.x(), 88);
    }
    EXPECT_EQ(g.stopDot.has_value(), c.dot) << c.fraction;
    if (g.stopDot) EXPECT_EQ(*g.stopDot, QPointF(96, 6));
  }
}

}  // namespace
}  // namespace ov
