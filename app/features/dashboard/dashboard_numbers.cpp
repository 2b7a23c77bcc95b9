/*
 * Turns counts and byte amounts into the cards' text, with ICU doing the counts under a fixed
 * English locale and the shared traffic helper doing the bytes.
 */
#include "app/features/dashboard/dashboard_numbers.h"

#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include "app/common/num.h"

namespace ov {

namespace {

// Both formatters are made once: building one loads the locale's data.
const icu::number::LocalizedNumberFormatter& groupedFormat() {
  static const icu::number::LocalizedNumberFormatter format =
      icu::number::NumberFormatter::withLocale(icu::Locale::getEnglish());
  return format;
}

const icu::number::LocalizedNumberFormatter& compactFormat() {
  static const icu::number::LocalizedNumberFormatter format =
      icu::number::NumberFormatter::withLocale(icu::Locale::getEnglish())
          .notation(icu::number::Notation::compactShort());
  return format;
}

QString formatWith(const icu::number::LocalizedNumberFormatter& format, qint64 n) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU calls do nothing once `status` holds a failure, so the one check below covers both
  // formatting and conversion; on failure the plain digits are shown.
  const icu::UnicodeString text = format.formatInt(n, status).toString(status);
  if (U_FAILURE(status)) return QString::number(n);
  // Both sides are UTF-16, and the constructor copies the characters before `text` is destroyed.
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

QString dashboardCount(qint64 n) { return formatWith(n <= 99999 ? groupedFormat() : compactFormat(), n); }

QString dashboardTraffic(double bytes) {
  const TrafficShow show = traffic(bytes);
  return show.value + u' ' + show.unit;
}

}  // namespace ov
