#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <compare>
#include <optional>

namespace ov {

// An instant with microsecond precision, shown either in UTC or in local time (the zone it was
// made in, like the app's stored dates). Qt's date-time types stop at milliseconds, so the
// ISO-8601 forms are read and written here.
class DateTime {
 public:
  // The Unix epoch, in UTC.
  DateTime() = default;

  static DateTime fromMicrosecondsSinceEpoch(qint64 micros, bool isUtc = false);
  static DateTime fromMillisecondsSinceEpoch(qint64 millis, bool isUtc = false);
  // From calendar fields; nothing when a field is out of its range. `local` reads the fields as
  // local wall-clock time.
  static std::optional<DateTime> utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                                     int second = 0, int millisecond = 0, int microsecond = 0);
  static std::optional<DateTime> local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                                       int second = 0, int millisecond = 0, int microsecond = 0);
  // The app clock's present instant, in local time.
  static DateTime now();
  static DateTime fromQDateTime(const QDateTime& dt);

  // ISO-8601: "2024-05-06", "2024-05-06 07:08:09", "20240506T070809", fractions up to
  // microseconds (".123456" or ","; more digits are cut), years of up to six digits with a sign,
  // and a zone ("Z", "+02", "-0530", "+05:30") that makes the result UTC; without a zone the
  // text is local time. Nothing for any other text.
  static std::optional<DateTime> tryParse(const QString& text);

  qint64 microsecondsSinceEpoch() const { return _micros; }
  qint64 millisecondsSinceEpoch() const;  // rounded toward the past
  bool isUtc() const { return _isUtc; }
  DateTime toUtc() const { return fromMicrosecondsSinceEpoch(_micros, true); }
  DateTime toLocal() const { return fromMicrosecondsSinceEpoch(_micros, false); }
  QDateTime toQDateTime() const;  // milliseconds precision

  // Calendar fields in this value's own zone.
  int year() const;
  int month() const;
  int day() const;
  int hour() const;
  int minute() const;
  int second() const;
  int millisecond() const;
  int microsecond() const;

  DateTime operator+(std::chrono::microseconds d) const { return fromMicrosecondsSinceEpoch(_micros + d.count(), _isUtc); }
  DateTime operator-(std::chrono::microseconds d) const { return fromMicrosecondsSinceEpoch(_micros - d.count(), _isUtc); }
  std::chrono::microseconds operator-(const DateTime& other) const {
    return std::chrono::microseconds(_micros - other._micros);
  }

  // "2024-05-06T07:08:09.123456" (local) or "...Z" (UTC); the microseconds only when not zero.
  QString toIso8601String() const;
  // The same with a space for the "T": "2024-05-06 07:08:09.123".
  QString toString() const;

  // Same instant and same zone kind.
  bool operator==(const DateTime&) const = default;
  // Ordered by instant alone.
  std::strong_ordering operator<=>(const DateTime& other) const { return _micros <=> other._micros; }
  bool isBefore(const DateTime& other) const { return _micros < other._micros; }
  bool isAfter(const DateTime& other) const { return _micros > other._micros; }
  bool isAtSameMomentAs(const DateTime& other) const { return _micros == other._micros; }

 private:
  struct Fields {
    int year, month, day, hour, minute, second, millisecond, microsecond;
  };
  Fields fields() const;

  qint64 _micros = 0;
  bool _isUtc = true;
};

// ---- shown dates, times and durations ---------------------------------------------------------------

// The local date as "YYYY-MM-DD".
QString show(const DateTime& dt);
// The local date and time as "YYYY-MM-DD HH:MM:SS".
QString showFull(const DateTime& dt);
// The local time as "HH:MM:SS".
QString showTime(const DateTime& dt);
// True when the instant lies before the app clock's present.
bool isBeforeNow(const DateTime& dt);

// How long ago a time was, in whole units truncated toward zero.
struct LastUpdateAge {
  enum class Unit { unknown, justNow, minutes, hours, days, months, years };
  Unit unit = Unit::unknown;
  qint64 count = 0;
  bool operator==(const LastUpdateAge&) const = default;
};
// Years before 1971 are unknown; 365 days make a year, 30 a month; the future is just now.
LastUpdateAge lastUpdateAge(const DateTime& time, const DateTime& now);

// The age in words of the given message table (`unknown`, `justNow`, `yearsAgo`, `monthsAgo`,
// `daysAgo`, `hoursAgo`, `minutesAgo`, with `…Short` forms when compact).
template <class Messages>
QString getLastUpdateTimeDesc(const DateTime& time, const Messages& messages, bool compact = false,
                              const DateTime& now = DateTime::now()) {
  const LastUpdateAge age = lastUpdateAge(time, now);
  const auto n = age.count;
  switch (age.unit) {
    case LastUpdateAge::Unit::unknown: return messages.unknown();
    case LastUpdateAge::Unit::justNow: return messages.justNow();
    case LastUpdateAge::Unit::years: return compact ? messages.yearsAgoShort(n) : messages.yearsAgo(n);
    case LastUpdateAge::Unit::months: return compact ? messages.monthsAgoShort(n) : messages.monthsAgo(n);
    case LastUpdateAge::Unit::days: return compact ? messages.daysAgoShort(n) : messages.daysAgo(n);
    case LastUpdateAge::Unit::hours: return compact ? messages.hoursAgoShort(n) : messages.hoursAgo(n);
    case LastUpdateAge::Unit::minutes: return compact ? messages.minutesAgoShort(n) : messages.minutesAgo(n);
  }
  return messages.unknown();
}

// A duration in milliseconds as "HH:MM:SS" (more hour digits when needed, at most "999:59:59");
// nothing gives "00:00:00".
QString getTimeText(std::optional<qint64> milliseconds);
// The last two characters of "0" followed by n.
QString getDateStringLast2(qint64 n);

// "OstrelVeltra_backup_" + the local date of the app clock's present + ".zip".
QString getBackupFileName();

}  // namespace ov
