#pragma once

// Cron expressions of the scheduled scripts: five fields (minute, hour, day of month, month, day
// of week) or six with the second first. A field is "*" (or "?" for the days), a number, a
// range "a-b", either of them with a step "/n", or a comma-separated list of those; months and
// days of the week may be named (JAN, SUN), Sunday is 0 or 7. When both day fields are
// restricted, a day matching either counts.

#include <bitset>
#include <chrono>
#include <optional>
#include <string>

namespace ovplat::core {

// A calendar time without a zone: month 1-12, day 1-31.
struct CivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const CivilTime&) const = default;
};

class CronSchedule {
public:
  static std::optional<CronSchedule> parse(const std::string& text);

  // The first time after `after` that the schedule names; none within the next eight years.
  std::optional<CivilTime> nextAfter(CivilTime after) const;
  // The same on the system clock, in local time.
  std::optional<std::chrono::system_clock::time_point> nextAfter(std::chrono::system_clock::time_point after) const;

private:
  bool dayMatches(int year, int month, int day) const;

  std::bitset<60> _seconds, _minutes;
  std::bitset<24> _hours;
  std::bitset<32> _days;
  std::bitset<13> _months;
  std::bitset<7> _weekdays;
  bool _anyDay = true, _anyWeekday = true;
};

}  // namespace ovplat::core
