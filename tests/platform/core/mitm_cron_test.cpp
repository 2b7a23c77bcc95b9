// The schedules of the scheduled scripts: which expressions read, and the next time each names.

#include <gtest/gtest.h>

#include "platform/core/lib/mitm/cron.h"

namespace ovplat::core {
namespace {

TEST(CronScheduleTest, NextTimeFollowsEveryField) {
  struct Case {
    std::string expression;
    CivilTime after, next;
  };
  // Five fields begin with the minutes and run at second 0; a sixth in front gives the seconds.
  // 5/20 counts from 5 in steps of 20, so 5, 25, 45: after 7:26 comes 7:45. With both 13 and 5
  // given, Friday 6 March 2026 comes before the 13th.
  const std::vector<Case> cases = {
      {"0 8 * * *", {2026, 3, 10, 7, 59, 59}, {2026, 3, 10, 8, 0, 0}},
      {"0 8 * * *", {2026, 3, 10, 8, 0, 0}, {2026, 3, 11, 8, 0, 0}},   // strictly after
      {"0 8 * * *", {2026, 12, 31, 9, 0, 0}, {2027, 1, 1, 8, 0, 0}},   // over the year's end
      {"*/15 * * * *", {2026, 3, 10, 7, 46, 5}, {2026, 3, 10, 8, 0, 0}},
      {"5/20 * * * *", {2026, 3, 10, 7, 26, 0}, {2026, 3, 10, 7, 45, 0}},
      {"30 */10 * * * *", {2026, 3, 10, 7, 0, 30}, {2026, 3, 10, 7, 10, 30}},  // seconds first
      {"* * * * * *", {2026, 3, 10, 23, 59, 59}, {2026, 3, 11, 0, 0, 0}},
      {"0 0 29 2 *", {2026, 3, 1, 0, 0, 0}, {2028, 2, 29, 0, 0, 0}},  // the next leap day
      {"0 9 * * MON-FRI", {2026, 3, 13, 10, 0, 0}, {2026, 3, 16, 9, 0, 0}},  // Friday to Monday
      {"0 9 * * 7", {2026, 3, 10, 0, 0, 0}, {2026, 3, 15, 9, 0, 0}},  // 7 is Sunday
      {"0 0 1,15 JAN,jul *", {2026, 1, 15, 0, 0, 0}, {2026, 7, 1, 0, 0, 0}},
      // Both day fields restricted: a day matching either counts.
      {"0 0 13 * 5", {2026, 3, 1, 0, 0, 0}, {2026, 3, 6, 0, 0, 0}},
      {"0 12 ? * 3", {2026, 3, 10, 12, 0, 0}, {2026, 3, 11, 12, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto schedule = CronSchedule::parse(c.expression);
    // A text that does not parse gives an empty result, and schedule is dereferenced below.
    ASSERT_TRUE(schedule) << c.expression;
    const auto next = schedule->nextAfter(c.after);
    ASSERT_TRUE(next) << c.expression;
    EXPECT_EQ(*next, c.next) << c.expression << " gave " << next->year << "-" << next->month << "-" << next->day << " "
                             << next->hour << ":" << next->minute << ":" << next->second;
  }
}

TEST(CronScheduleTest, MalformedExpressionsAndImpossibleDatesGiveNothing) {
  // Among these are values just outside a field's range (60, 24, 0, 13, 8), a range running
  // backwards, a step of zero and an empty list item.
  for (const std::string bad : {"", "* * * *", "* * * * * * *", "60 * * * *", "* 24 * * *", "* * 0 * *", "* * * 13 *", "* * * * 8",
                                "5-1 * * * *", "*/0 * * * *", "a * * * *", "* * * FOO *", "1,,2 * * * *"})
    EXPECT_FALSE(CronSchedule::parse(bad)) << bad;
  // Each field is within its range, so this parses; February has no 30th, so the search has to end
  // by itself with nothing.
  const auto never = CronSchedule::parse("0 0 30 2 *");
  ASSERT_TRUE(never);
  EXPECT_FALSE(never->nextAfter(CivilTime{2026, 1, 1, 0, 0, 0}));
}

TEST(CronScheduleTest, SystemClockTimeIsAfterNowOnTheSchedule) {
  // Six fields with a leading 0: the start of every minute.
  const auto schedule = CronSchedule::parse("0 * * * * *");
  ASSERT_TRUE(schedule);
  const auto now = std::chrono::system_clock::now();
  const auto next = schedule->nextAfter(now);
  ASSERT_TRUE(next);
  EXPECT_GT(*next, now);
  // The next full minute is at most 60 seconds away; the bound leaves one more.
  EXPECT_LE(*next - now, std::chrono::seconds(61));
  const std::time_t t = std::chrono::system_clock::to_time_t(*next);
  std::tm local{};
  localtime_r(&t, &local);
  EXPECT_EQ(local.tm_sec, 0);
}

}  // namespace
}  // namespace ovplat::core
