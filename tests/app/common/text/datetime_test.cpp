/*
 * Checks how DateTime values are written, read and shown, and how ages and durations become text.
 * Tests that depend on local time use a fixture that sets the zone and puts the old one back, so
 * expected local fields lie nine hours ahead of UTC. Code that asks for the present gets a fake
 * clock through ScopedAppClock, while the age functions are handed the present as an argument.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <ctime>

#include "app/common/clock.h"
#include "app/common/datetime.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

// Pins the local zone for the test: UTC+9 without daylight saving, so local fields are known.
class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    _saved = qgetenv("TZ");
    // qgetenv gives an empty array for an unset TZ as well as for an empty one, so TearDown needs
    // this flag to choose between restoring and unsetting.
    _had = qEnvironmentVariableIsSet("TZ");
    // POSIX writes the offset as what is added to local time to reach UTC, so -9 means nine hours
    // ahead. tzset then makes the C library take up the change.
    qputenv("TZ", "JST-9");
    tzset();
  }
  void TearDown() override {
    if (_had) {
      qputenv("TZ", _saved);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }

 private:
  QByteArray _saved;
  bool _had = false;
};

// 2024-05-06 07:08:09.123456 UTC
constexpr qint64 kInstant = 1714979289123456;

TEST_F(LocalZone, IsoFormsCarryMicroseconds) {
  const DateTime utc = DateTime::fromMicrosecondsSinceEpoch(kInstant, true);
  EXPECT_EQ(utc.toIso8601String(), u"2024-05-06T07:08:09.123456Z");
  EXPECT_EQ(utc.toString(), u"2024-05-06 07:08:09.123456Z");
  EXPECT_EQ(utc.toLocal().toIso8601String(), u"2024-05-06T16:08:09.123456");
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(kInstant - 456, true).toIso8601String(), u"2024-05-06T07:08:09.123Z");
  // One microsecond before the epoch must borrow from the date and give the end of the day before,
  // not a negative fraction.
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1, true).toIso8601String(), u"1969-12-31T23:59:59.999999Z");
  EXPECT_EQ(DateTime::utc(12345, 1, 2)->toIso8601String(), u"+012345-01-02T00:00:00.000Z");
  EXPECT_EQ(DateTime::utc(-5, 3, 1)->toIso8601String(), u"-0005-03-01T00:00:00.000Z");
}

TEST_F(LocalZone, ParsesIsoTexts) {
  struct Case {
    const char* text;
    qint64 micros;
    bool isUtc;
  };
  // Digits past the sixth are cut, not rounded: .123456789 gives 123456. A Z or an offset makes
  // the value UTC (16:08 at +09:00 is 07:08Z); a text with neither is read as local time.
  const Case cases[] = {
      {"2024-05-06T07:08:09.123456Z", kInstant, true},
      {"2024-05-06 07:08:09.123456789Z", kInstant, true},
      {"20240506T070809,123456Z", kInstant, true},
      {"2024-05-06T16:08:09.123456+09:00", kInstant, true},
      {"2024-05-06T02:08:09.123456-0500", kInstant, true},
      {"2024-05-06T16:08:09.123456", kInstant, false},
      {"2024-05-06", 1714921200000000, false},  // local midnight, 15:00 UTC the day before
      {"2024-05-06T07Z", 1714978800000000, true},
  };
  for (const auto& c : cases) {
    const auto dt = DateTime::tryParse(QString::fromUtf8(c.text));
    ASSERT_TRUE(dt) << c.text;
    EXPECT_EQ(dt->microsecondsSinceEpoch(), c.micros) << c.text;
    EXPECT_EQ(dt->isUtc(), c.isUtc) << c.text;
  }
  // Fields out of range are refused, not carried over, so 30 February does not become 1 March, and
  // no text may follow the Z.
  for (const char* bad : {"", "2024-13-01", "2024-02-30", "2024-05-06T25:00", "2024/05/06", "yesterday",
                          "2024-05-06T07:08:09Zx"}) {
    EXPECT_FALSE(DateTime::tryParse(QString::fromUtf8(bad))) << bad;
  }
  // What is written reads back as the same value.
  const DateTime local = DateTime::fromMicrosecondsSinceEpoch(kInstant, false);
  EXPECT_EQ(DateTime::tryParse(local.toIso8601String()), local);
  EXPECT_EQ(DateTime::tryParse(local.toUtc().toIso8601String()), local.toUtc());
}

TEST_F(LocalZone, ShownForms) {
  const DateTime utc = DateTime::fromMicrosecondsSinceEpoch(kInstant, true);
  EXPECT_EQ(show(utc), u"2024-05-06");
  EXPECT_EQ(showFull(utc), u"2024-05-06 16:08:09");
  EXPECT_EQ(showTime(utc), u"16:08:09");  // an instant given in UTC shows the local wall clock
  // 20:00 UTC is 05:00 the next day at UTC+9, so the shown date moves on.
  const DateTime late = *DateTime::utc(2024, 5, 6, 20, 0, 0);
  EXPECT_EQ(show(late), u"2024-05-07");
  EXPECT_EQ(DateTime::local(2024, 5, 6, 16, 8, 9, 123, 456)->microsecondsSinceEpoch(), kInstant);
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(kInstant, false).hour(), 16);
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(kInstant, false).microsecond(), 456);
}

TEST_F(LocalZone, ClockDrivenForms) {
  FakeClock clock(kInstant);
  ScopedAppClock scoped(clock);
  EXPECT_EQ(getBackupFileName(), u"OstrelVeltra_backup_2024-05-06.zip");
  EXPECT_TRUE(isBeforeNow(DateTime::fromMicrosecondsSinceEpoch(kInstant - 1)));
  EXPECT_FALSE(isBeforeNow(DateTime::fromMicrosecondsSinceEpoch(kInstant)));
  // 16:08 local plus 8 hours is 00:08 on the 7th, while UTC is only at 15:08 on the 6th, so the
  // new name shows that the local date is used.
  clock.advance(8h);
  EXPECT_EQ(getBackupFileName(), u"OstrelVeltra_backup_2024-05-07.zip");
}

// No base class ties this to the age functions, so its method names must match what
// getLastUpdateTimeDesc calls. The singular is chosen here, from the bare count.
struct EnglishMessages {
  QString unknown() const { return QStringLiteral("Unknown"); }
  QString justNow() const { return QStringLiteral("Just now"); }
  QString yearsAgo(qint64 n) const { return n == 1 ? QStringLiteral("1 year ago") : QStringLiteral("%1 years ago").arg(n); }
  QString monthsAgo(qint64 n) const { return QStringLiteral("%1 months ago").arg(n); }
  QString daysAgo(qint64 n) const { return QStringLiteral("%1 days ago").arg(n); }
  QString hoursAgo(qint64 n) const { return QStringLiteral("%1 hours ago").arg(n); }
  QString minutesAgo(qint64 n) const { return QStringLiteral("%1 minutes ago").arg(n); }
  QString yearsAgoShort(qint64 n) const { return QStringLiteral("%1y ago").arg(n); }
  QString monthsAgoShort(qint64 n) const { return QStringLiteral("%1mo ago").arg(n); }
  QString daysAgoShort(qint64 n) const { return QStringLiteral("%1d ago").arg(n); }
  QString hoursAgoShort(qint64 n) const { return QStringLiteral("%1h ago").arg(n); }
  QString minutesAgoShort(qint64 n) const { return QStringLiteral("%1m ago").arg(n); }
};

TEST(LastUpdate, Ages) {
  using Unit = LastUpdateAge::Unit;
  const DateTime now = *DateTime::utc(2024, 6, 1, 12);
  // Months are 30 days and years 365, whatever the calendar: 364 / 30 gives 12 months, and one day
  // more gives 1 year. A time in the future counts as just now.
  const std::tuple<std::chrono::microseconds, Unit, qint64> cases[] = {
      {59s, Unit::justNow, 0},       {60s, Unit::minutes, 1},        {59min, Unit::minutes, 59},
      {3h, Unit::hours, 3},          {29 * 24h, Unit::days, 29},     {30 * 24h, Unit::months, 1},
      {364 * 24h, Unit::months, 12}, {365 * 24h, Unit::years, 1},    {-5min, Unit::justNow, 0},
  };
  for (const auto& [ago, unit, count] : cases) {
    EXPECT_EQ(lastUpdateAge(now - ago, now), (LastUpdateAge{unit, count})) << ago.count();
  }
  // June 1970 gives unknown instead of some 54 years, so more than the epoch itself is treated
  // this way.
  EXPECT_EQ(lastUpdateAge(*DateTime::utc(1970, 6, 1), now).unit, Unit::unknown);
  const EnglishMessages en;
  EXPECT_EQ(getLastUpdateTimeDesc(now - 2h, en, false, now), u"2 hours ago");
  EXPECT_EQ(getLastUpdateTimeDesc(now - 2h, en, true, now), u"2h ago");
  EXPECT_EQ(getLastUpdateTimeDesc(*DateTime::utc(1970, 1, 2), en, false, now), u"Unknown");
}

TEST(Durations, TimeText) {
  EXPECT_EQ(getTimeText(std::nullopt), u"00:00:00");
  // The input is in milliseconds: 3723 seconds are 3600 + 120 + 3. At 1000 hours (3600000000 ms)
  // the text is held at 999:59:59, and a part of a second is cut off.
  EXPECT_EQ(getTimeText(3723000), u"01:02:03");
  EXPECT_EQ(getTimeText(3596400000), u"999:00:00");
  EXPECT_EQ(getTimeText(3600000000), u"999:59:59");
  EXPECT_EQ(getTimeText(999), u"00:00:00");
  EXPECT_EQ(getDateStringLast2(5), u"05");
  EXPECT_EQ(getDateStringLast2(123), u"23");
}

}  // namespace
}  // namespace ov
