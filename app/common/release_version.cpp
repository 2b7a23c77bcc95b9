/*
 * Parses release version text and orders the results. tryParse lets through only text that fits
 * one pattern and whose numbers fit in 64 bits, and the comparison methods then work on the stored
 * parts alone. compareTo builds on comparePrecedence, which walks the three numbers and then the
 * pre-release identifiers through the helpers here; the operators in the header rest on compareTo.
 * Each comparison returns at the first difference, so the order of the steps is the order of
 * precedence.
 */
#include "app/common/release_version.h"

#include <QRegularExpression>

namespace ov {

const ReleaseVersion ReleaseVersion::zero{};

namespace {

// Digits-only identifiers compare as integers of any size: strip leading zeros, then the
// longer is greater, then the texts.
int compareReleaseNumerals(const QString& a, const QString& b) {
  auto stripped = [](const QString& s) {
    // Stops before the last character, so "000" becomes "0" and not an empty text.
    qsizetype i = 0;
    while (i + 1 < s.size() && s[i] == u'0') ++i;
    return s.mid(i);
  };
  const QString x = stripped(a), y = stripped(b);
  // With no leading zeros left, more digits means a larger number: "10" beats "9", though as text
  // it would sort lower.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return x.compare(y);
}

bool isReleaseNumeral(const QString& s) {
  // An empty text is no number; without this line the loop would pass it.
  if (s.isEmpty()) return false;
  for (const QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// A numeral ranks below a word, so "beta.2" comes before "beta.x"; two numerals compare by value.
int compareReleaseIdentifier(const QString& a, const QString& b) {
  const bool an = isReleaseNumeral(a), bn = isReleaseNumeral(b);
  if (an && bn) return compareReleaseNumerals(a, b);
  if (an) return -1;
  if (bn) return 1;
  // Character code by character code (UTF-16 units; the identifiers are ASCII).
  const int c = QString::compare(a, b, Qt::CaseSensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

template <class T>
int threeWay(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::optional<ReleaseVersion> ReleaseVersion::tryParse(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^v?(\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+(\d+))?$)"));
  const QRegularExpressionMatch m = pattern.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  bool ok = true;
  // Clears the shared flag on overflow instead of returning early, so one test after all the calls
  // covers them: 9223372036854775808 in any place gives none.
  auto number = [&ok](const QString& digits) {
    bool good = false;
    const qint64 n = digits.toLongLong(&good);
    ok = ok && good;
    return n;
  };
  const qint64 major = number(m.captured(1));
  const qint64 minor = number(m.captured(2));
  const qint64 patch = number(m.captured(3));
  const QStringList pre = m.captured(4).isEmpty() ? QStringList{} : m.captured(4).split(u'.');
  // A missing build counts as 0, so "1.2.3" and "1.2.3+0" compare equal and print alike.
  const qint64 build = m.captured(5).isEmpty() ? 0 : number(m.captured(5));
  // Numbers past 64 bits are no version this app can name.
  if (!ok) return std::nullopt;
  return ReleaseVersion(major, minor, patch, pre, build);
}

int ReleaseVersion::comparePrecedence(const ReleaseVersion& other) const {
  if (int c = threeWay(_major, other._major)) return c;
  if (int c = threeWay(_minor, other._minor)) return c;
  if (int c = threeWay(_patch, other._patch)) return c;
  // A version without identifiers outranks the same numbers with them: 1.2.3 against 1.2.3-beta
  // gives threeWay(1, 0), which is 1. Two plain versions give 0.
  if (_preRelease.isEmpty() || other._preRelease.isEmpty())
    return threeWay(_preRelease.isEmpty() ? 1 : 0, other._preRelease.isEmpty() ? 1 : 0);
  const qsizetype shared = std::min(_preRelease.size(), other._preRelease.size());
  for (qsizetype i = 0; i < shared; ++i)
    if (int c = compareReleaseIdentifier(_preRelease[i], other._preRelease[i])) return c;
  // When the shared identifiers are equal the longer list wins: "beta" is below "beta.1".
  return threeWay(_preRelease.size(), other._preRelease.size());
}

int ReleaseVersion::compareTo(const ReleaseVersion& other) const {
  if (int c = comparePrecedence(other)) return c;
  return threeWay(_buildNumber, other._buildNumber);
}

QString ReleaseVersion::toString() const {
  QString out = QStringLiteral("v%1.%2.%3").arg(_major).arg(_minor).arg(_patch);
  if (!_preRelease.isEmpty()) out += u'-' + _preRelease.join(u'.');
  if (_buildNumber != 0) out += u'+' + QString::number(_buildNumber);
  return out;
}

}  // namespace ov
