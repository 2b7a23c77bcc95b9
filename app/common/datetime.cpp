/*
 * Represents an instant as microseconds since 1970 plus a flag that says whether its fields are
 * read in UTC or local time. Calendar fields are checked, turned into a day count and then into
 * microseconds; `fields()` runs the same arithmetic backwards, and the text forms are built from
 * it. Qt supplies only the local offset, which is added or removed around that arithmetic. The
 * current time comes from `appClock()`, and the helpers at the end format dates, ages and
 * durations for display.
 */
#include "app/common/datetime.h"

#include <QRegularExpression>

#include <cmath>

#include "app/common/clock.h"

namespace ov {

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerDay = 86'400 * kMicrosPerSecond;

// C++ division truncates toward zero, which would put instants before 1970 in the wrong unit. With
// a = -1 and b = 1000 this gives -1, and `floorMod` gives 999 instead of -1.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date (year 0 is 1 BC), and back.
qint64 daysFromCivil(qint64 y, int m, int d) {
  // Years are counted from March, so January and February belong to the previous one and a leap
  // day falls at the very end.
  y -= m <= 2;
  const qint64 era = floorDiv(y, 400);
  const qint64 yoe = y - era * 400;
  // (153 * mp + 2) / 5 is the number of days before a month counted from March = 0: 31 for April,
  // 61 for May.
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
  // 2000-03-01 the era is 5 and doe is 0, so the result is 730485 - 719468 = 11017.
  return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, qint64& y, int& m, int& d) {
  z += 719468;
  const qint64 era = floorDiv(z, 146097);
  const qint64 doe = z - era * 146097;
  // The corrections take leap days out before dividing, so the last day of a cycle stays in its
  // year. For day 11016, doe is 146096 and yoe is (146096 - 100 + 4 - 1) / 365 = 399, which leads
  // to 2000-02-29; a plain division by 365 would give 400.
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

bool isLeap(qint64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(qint64 y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// The month is tested before `daysInMonth` uses it as an array index, so this order must stay.
// Hour 24 and second 60 are refused.
bool validFields(int year, int month, int day, int hour, int minute, int second, int ms, int us) {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) && hour >= 0 && hour <= 23 &&
         minute >= 0 && minute <= 59 && second >= 0 && second <= 59 && ms >= 0 && ms <= 999 && us >= 0 && us <= 999;
}

// Counts the fields as if they were UTC. For local time the result is only a wall-clock count that
// still needs its offset removed. The fields must have been validated.
qint64 fieldsAsUtcMicros(int year, int month, int day, int hour, int minute, int second, int ms, int us) {
  return daysFromCivil(year, month, day) * kMicrosPerDay +
         ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + ms * 1000 + us;
}

// The local zone's offset from UTC at an instant, in microseconds.
qint64 localOffsetMicros(qint64 micros) {
  return QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), Qt::LocalTime).offsetFromUtc() * kMicrosPerSecond;
}

// Wall-clock fields read as local time: two passes settle the offset across a change of it.
qint64 localFieldsToMicros(qint64 wallMicros) {
  // The first guess reads the wall time as if it were an instant, which can land on the wrong side
  // of a change. If a zone goes from +1 to +2 at 01:00 UTC, wall time 01:30 first gets +2; the
  // second look, at 23:30 UTC, finds +1 and gives the correct 00:30 UTC.
  const qint64 first = localOffsetMicros(wallMicros);
  const qint64 second = localOffsetMicros(wallMicros - first);
  return wallMicros - second;
}

QString pad(qint64 v, int width) { return QString::number(v).rightJustified(width, u'0'); }

// The sign goes on after padding, so year -5 becomes -0005.
QString fourDigits(qint64 year) {
  const QString digits = pad(std::abs(year), 4);
  return year < 0 ? u'-' + digits : digits;
}

QString sixDigits(qint64 year) { return (year < 0 ? u'-' : u'+') + pad(std::abs(year), 6); }

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 micros, bool isUtc) {
  DateTime dt;
  dt._micros = micros;
  dt._isUtc = isUtc;
  return dt;
}

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 millis, bool isUtc) {
  return fromMicrosecondsSinceEpoch(millis * 1000, isUtc);
}

std::optional<DateTime> DateTime::utc(int year, int month, int day, int hour, int minute, int second,
                                      int millisecond, int microsecond) {
  if (!validFields(year, month, day, hour, minute, second, millisecond, microsecond)) return std::nullopt;
  return fromMicrosecondsSinceEpoch(
      fieldsAsUtcMicros(year, month, day, hour, minute, second, millisecond, microsecond), true);
}

std::optional<DateTime> DateTime::local(int year, int month, int day, int hour, int minute, int second,
                                        int millisecond, int microsecond) {
  if (!validFields(year, month, day, hour, minute, second, millisecond, microsecond)) return std::nullopt;
  const qint64 wall = fieldsAsUtcMicros(year, month, day, hour, minute, second, millisecond, microsecond);
  return fromMicrosecondsSinceEpoch(localFieldsToMicros(wall), false);
}

DateTime DateTime::now() { return fromMicrosecondsSinceEpoch(appClock().nowMicros(), false); }

// QDateTime counts milliseconds, so the last three digits are zero. A value with a fixed offset or
// a named zone keeps its instant but is shown in local time.
DateTime DateTime::fromQDateTime(const QDateTime& dt) {
  return fromMicrosecondsSinceEpoch(dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() == Qt::UTC);
}

std::optional<DateTime> DateTime::tryParse(const QString& text) {
  // Separators are optional and the year may have four to six digits, so backtracking settles
  // compact forms: in 20240131T0930 the year shrinks to 2024. A zone is accepted only after a
  // time.
  static const QRegularExpression pattern(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"                                   // date
      R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"              // time
      R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));                       // zone
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  // Groups that did not take part read as 0, so a bare date means midnight and an offset of +05
  // has 0 minutes.
  auto number = [&](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt(); };
  const int year = m.captured(1).toInt();
  const int month = number(2);
  const int day = number(3);
  const int hour = number(4);
  const int minute = number(5);
  const int second = number(6);
  // Pads or cuts the fraction to six digits without rounding: .5 becomes 500000 microseconds and
  // .1234567 becomes 123456.
  const QString fraction = m.captured(7).left(6).leftJustified(6, u'0');
  const int micros = fraction.toInt();
  if (!validFields(year, month, day, hour, minute, second, micros / 1000, micros % 1000)) return std::nullopt;
  const qint64 wall = fieldsAsUtcMicros(year, month, day, hour, minute, second, micros / 1000, micros % 1000);
  // Text without a zone is local wall time; text with one yields a UTC value.
  if (m.captured(8).isEmpty()) return fromMicrosecondsSinceEpoch(localFieldsToMicros(wall), false);
  qint64 offsetMinutes = 0;
  if (!m.captured(9).isEmpty()) {
    offsetMinutes = number(10) * 60 + number(11);
    if (m.captured(9) == u"-") offsetMinutes = -offsetMinutes;
  }
  // The offset is how far the written time is ahead of UTC, so it is subtracted: 12:00+02:00 is
  // 10:00 UTC. A Z leaves it at 0.
  return fromMicrosecondsSinceEpoch(wall - offsetMinutes * 60 * kMicrosPerSecond, true);
}

qint64 DateTime::millisecondsSinceEpoch() const { return floorDiv(_micros, 1000); }

// Drops the microseconds below a millisecond, so a round trip through QDateTime can lose them.
QDateTime DateTime::toQDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), _isUtc ? Qt::UTC : Qt::LocalTime);
}

DateTime::Fields DateTime::fields() const {
  // Local time is shifted to its wall clock first and then split like UTC. For -1 in UTC the day
  // is -1 and the rest of the day 86399999999, which is 1969-12-31 23:59:59.999999.
  const qint64 wall = _isUtc ? _micros : _micros + localOffsetMicros(_micros);
  qint64 y;
  int mo, d;
  civilFromDays(floorDiv(wall, kMicrosPerDay), y, mo, d);
  const qint64 inDay = floorMod(wall, kMicrosPerDay);
  const qint64 secs = inDay / kMicrosPerSecond;
  const qint64 sub = inDay % kMicrosPerSecond;
  return {static_cast<int>(y), mo, d, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
          static_cast<int>(secs % 60), static_cast<int>(sub / 1000), static_cast<int>(sub % 1000)};
}

// Every accessor repeats the whole split, including the local offset lookup; code that needs
// several parts does better to call `fields()` once.
int DateTime::year() const { return fields().year; }
int DateTime::month() const { return fields().month; }
int DateTime::day() const { return fields().day; }
int DateTime::hour() const { return fields().hour; }
int DateTime::minute() const { return fields().minute; }
int DateTime::second() const { return fields().second; }
int DateTime::millisecond() const { return fields().millisecond; }
int DateTime::microsecond() const { return fields().microsecond; }

QString DateTime::toIso8601String() const {
  const Fields f = fields();
  // Years beyond four digits get a sign and six digits: 12345 is written as +012345.
  const QString year = (f.year >= -9999 && f.year <= 9999) ? fourDigits(f.year) : sixDigits(f.year);
  QString out = year + u'-' + pad(f.month, 2) + u'-' + pad(f.day, 2) + u'T' + pad(f.hour, 2) + u':' +
                pad(f.minute, 2) + u':' + pad(f.second, 2) + u'.' + pad(f.millisecond, 3);
  // Microseconds appear only when nonzero, giving .123 or .123456. A local value carries no
  // suffix, so `tryParse` reads it back as local.
  if (f.microsecond != 0) out += pad(f.microsecond, 3);
  if (_isUtc) out += u'Z';
  return out;
}

QString DateTime::toString() const {
  const Fields f = fields();
  QString out = fourDigits(f.year) + u'-' + pad(f.month, 2) + u'-' + pad(f.day, 2) + u' ' + pad(f.hour, 2) + u':' +
                pad(f.minute, 2) + u':' + pad(f.second, 2) + u'.' + pad(f.millisecond, 3);
  if (f.microsecond != 0) out += pad(f.microsecond, 3);
  if (_isUtc) out += u'Z';
  return out;
}

// Cuts by position, as `showFull` does: ten characters hold the date and nineteen also hold the
// time to the second. This counts on a four-digit year without a sign.
QString show(const DateTime& dt) { return dt.toLocal().toString().left(10); }

QString showFull(const DateTime& dt) { return dt.toLocal().toString().left(19); }

QString showTime(const DateTime& dt) {
  const DateTime local = dt.toLocal();
  return pad(local.hour(), 2) + u':' + pad(local.minute(), 2) + u':' + pad(local.second(), 2);
}

bool isBeforeNow(const DateTime& dt) { return dt.microsecondsSinceEpoch() < appClock().nowMicros(); }

LastUpdateAge lastUpdateAge(const DateTime& time, const DateTime& now) {
  using Unit = LastUpdateAge::Unit;
  // A time in 1970 or earlier, such as a zero timestamp, counts as never set.
  if (time.year() <= 1970) return {Unit::unknown, 0};
  const qint64 elapsed = (now - time).count();  // truncated toward zero below, like whole units
  const qint64 days = elapsed / kMicrosPerDay;
  // Months are taken as 30 days and years as 365, so 364 days are 12 months and 400 days are 1
  // year. A time later than `now` fails every test and ends as `justNow`.
  if (days >= 365) return {Unit::years, days / 365};
  if (days >= 30) return {Unit::months, days / 30};
  if (days >= 1) return {Unit::days, days};
  const qint64 hours = elapsed / (3600 * kMicrosPerSecond);
  if (hours >= 1) return {Unit::hours, hours};
  const qint64 minutes = elapsed / (60 * kMicrosPerSecond);
  if (minutes >= 1) return {Unit::minutes, minutes};
  return {Unit::justNow, 0};
}

QString getTimeText(std::optional<qint64> milliseconds) {
  if (!milliseconds) return QStringLiteral("00:00:00");
  const double seconds = static_cast<double>(*milliseconds) / 1000.0;
  const double hours = std::floor(seconds / 3600);
  // Hours up to 999 are shown in full; from 1000 on the text stays at the cap. 3661000 ms gives
  // 01:01:01.
  if (hours > 999) return QStringLiteral("999:59:59");
  auto mod = [](double a, double b) { return a - std::floor(a / b) * b; };
  const auto minutes = static_cast<qint64>(std::floor(mod(seconds / 60, 60)));
  const auto secs = static_cast<qint64>(std::floor(mod(seconds, 60)));
  return QString::number(static_cast<qint64>(hours)).rightJustified(2, u'0') + u':' + getDateStringLast2(minutes) +
         u':' + getDateStringLast2(secs);
}

// Keeps the last two characters: 5 becomes 05, and 59 passes through 059 back to 59. A longer
// number loses its leading digits.
QString getDateStringLast2(qint64 n) { return (u'0' + QString::number(n)).right(2); }

// The name carries only the local date, so two backups made on one day get the same name.
QString getBackupFileName() { return QStringLiteral("OstrelVeltra_backup_") + show(DateTime::now()) + QStringLiteral(".zip"); }

}  // namespace ov
