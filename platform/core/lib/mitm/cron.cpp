#include "platform/core/lib/mitm/cron.h"
#include "platform/core/lib/ascii_text.h"

#include <charconv>
#include <ctime>
#include <sstream>
#include <vector>

namespace ovplat::core {

namespace {

int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// 0 for Sunday.
int weekday(int year, int month, int day) {
  // Days since 1970-01-01 (a Thursday), from the civil date.
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = long(era) * 146097 + doe - 719468;
  return int(((days % 7) + 11) % 7);
}

std::optional<int> number(const std::string& text, const char* const* names, int nameBase) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size()) return value;
  if (!names || text.size() != 3) return std::nullopt;
  const std::string upper = upperCopy(text);
  for (int i = 0; names[i]; ++i)
    if (upper == names[i]) return nameBase + i;
  return std::nullopt;
}

// Sets the bits a field names within [low, high]; false when it is malformed.
template <size_t N>
bool field(const std::string& text, int low, int high, std::bitset<N>& bits, const char* const* names = nullptr, int nameBase = 0) {
  std::stringstream pieces(text);
  std::string piece;
  bool any = false;
  while (std::getline(pieces, piece, ',')) {
    any = true;
    int step = 1;
    if (const size_t slash = piece.find('/'); slash != std::string::npos) {
      const auto s = number(piece.substr(slash + 1), nullptr, 0);
      if (!s || *s <= 0) return false;
      step = *s;
      piece.resize(slash);
    }
    int from = low, to = high;
    if (piece != "*" && piece != "?") {
      const size_t dash = piece.find('-');
      const auto a = number(piece.substr(0, dash), names, nameBase);
      if (!a) return false;
      from = *a;
      if (dash != std::string::npos) {
        const auto b = number(piece.substr(dash + 1), names, nameBase);
        if (!b) return false;
        to = *b;
      } else if (step == 1) {
        to = from;  // "a/n" runs from a to the end
      }
    }
    if (from < low || to > high || from > to) return false;
    for (int v = from; v <= to; v += step) bits.set(size_t(v));
  }
  return any;
}

}  // namespace

std::optional<CronSchedule> CronSchedule::parse(const std::string& text) {
  std::stringstream in(text);
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(f);
  if (fields.size() == 5) fields.insert(fields.begin(), "0");
  if (fields.size() != 6) return std::nullopt;
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC", nullptr};
  static const char* const kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT", nullptr};
  CronSchedule s;
  std::bitset<8> weekdays;  // 7 is Sunday again
  if (!field(fields[0], 0, 59, s._seconds) || !field(fields[1], 0, 59, s._minutes) || !field(fields[2], 0, 23, s._hours) ||
      !field(fields[3], 1, 31, s._days) || !field(fields[4], 1, 12, s._months, kMonths, 1) || !field(fields[5], 0, 7, weekdays, kDays, 0))
    return std::nullopt;
  for (size_t d = 0; d < 7; ++d) s._weekdays[d] = weekdays[d] || (d == 0 && weekdays[7]);
  s._anyDay = fields[3] == "*" || fields[3] == "?";
  s._anyWeekday = fields[5] == "*" || fields[5] == "?";
  return s;
}

bool CronSchedule::dayMatches(int year, int month, int day) const {
  const bool byDay = _days[size_t(day)], byWeekday = _weekdays[size_t(weekday(year, month, day))];
  if (_anyDay && _anyWeekday) return true;
  if (_anyDay) return byWeekday;
  if (_anyWeekday) return byDay;
  return byDay || byWeekday;
}

std::optional<CivilTime> CronSchedule::nextAfter(CivilTime t) const {
  // One second on, then forward field by field: each miss moves to the start of the next unit.
  ++t.second;
  const int lastYear = t.year + 8;
  auto nextDay = [&] {
    t.hour = t.minute = t.second = 0;
    if (++t.day > daysIn(t.year, t.month)) {
      t.day = 1;
      if (++t.month > 12) {
        t.month = 1;
        ++t.year;
      }
    }
  };
  if (t.second > 59) {
    t.second = 0;
    if (++t.minute > 59) {
      t.minute = 0;
      if (++t.hour > 23) {
        t.hour = 23;
        t.minute = 59;
        t.second = 59;
        nextDay();
      }
    }
  }
  while (t.year <= lastYear) {
    if (!_months[size_t(t.month)]) {
      t.day = 1;
      t.hour = t.minute = t.second = 0;
      if (++t.month > 12) {
        t.month = 1;
        ++t.year;
      }
      continue;
    }
    if (!dayMatches(t.year, t.month, t.day)) {
      nextDay();
      continue;
    }
    if (!_hours[size_t(t.hour)]) {
      t.minute = t.second = 0;
      if (++t.hour > 23) nextDay();
      continue;
    }
    if (!_minutes[size_t(t.minute)]) {
      t.second = 0;
      if (++t.minute > 59) {
        t.minute = 0;
        if (++t.hour > 23) nextDay();
      }
      continue;
    }
    if (!_seconds[size_t(t.second)]) {
      if (++t.second > 59) {
        t.second = 0;
        if (++t.minute > 59) {
          t.minute = 0;
          if (++t.hour > 23) nextDay();
        }
      }
      continue;
    }
    return t;
  }
  return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> CronSchedule::nextAfter(std::chrono::system_clock::time_point after) const {
  const std::time_t now = std::chrono::system_clock::to_time_t(after);
  std::tm local{};
  localtime_r(&now, &local);
  const auto next = nextAfter(CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
  if (!next) return std::nullopt;
  std::tm when{};
  when.tm_year = next->year - 1900;
  when.tm_mon = next->month - 1;
  when.tm_mday = next->day;
  when.tm_hour = next->hour;
  when.tm_min = next->minute;
  when.tm_sec = next->second;
  when.tm_isdst = -1;
  const std::time_t at = std::mktime(&when);
  if (at == -1) return std::nullopt;
  auto point = std::chrono::system_clock::from_time_t(at);
  // A local time skipped by a clock change lands at or before `after`: take the next second on.
  if (point <= after) point = std::chrono::system_clock::from_time_t(now + 1);
  return point;
}

}  // namespace ovplat::core
