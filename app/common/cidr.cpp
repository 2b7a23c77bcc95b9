/*
 * Turns CIDR text into inclusive integer ranges, does the set arithmetic on them and writes the
 * result back as CIDR blocks. Entries pass through parseRange, merge, subtract and appendBlocks in
 * that order, and subtract relies on merge having left both lists sorted and disjoint. IPv4 and
 * IPv6 share one 128-bit type and differ by a width of 32 or 128, so shifts and additions at the
 * top of the IPv6 space need special cases. isCidr is a separate, stricter check: it refuses
 * blanks that parseRange trims away.
 */
#include "app/common/cidr.h"

#include <QtConcurrent/QtConcurrentRun>
#include <arpa/inet.h>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "app/common/string.h"

namespace ov {

namespace {

__extension__ typedef unsigned __int128 U128;

struct Range {
  U128 start;
  U128 end;  // inclusive
};

// Width 128 has its own case because shifting a 128-bit value by 128 is undefined.
U128 allOnes(int width) { return width == 128 ? ~U128(0) : (U128(1) << width) - 1; }

// 0, or 1 to 3 digits without a leading zero.
bool isShortDecimal(QStringView s) {
  if (s.isEmpty() || s.size() > 3) return false;
  for (QChar c : s) {
    if (c < u'0' || c > u'9') return false;
  }
  return s.size() == 1 || s[0] != u'0';
}

std::optional<std::array<uint8_t, 16>> parseIpv6(const QString& text) {
  std::array<uint8_t, 16> bytes{};
  const QByteArray utf8 = text.toUtf8();
  if (inet_pton(AF_INET6, utf8.constData(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

std::optional<std::array<uint8_t, 4>> parseIpv4(const QString& text) {
  std::array<uint8_t, 4> bytes{};
  const QByteArray utf8 = text.toUtf8();
  if (inet_pton(AF_INET, utf8.constData(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

struct Parsed {
  int width;
  Range range;
};

// "address/prefix" with blanks around either part; nothing when malformed.
std::optional<Parsed> parseRange(const QString& entry) {
  const qsizetype slash = entry.indexOf(u'/');
  if (slash < 0) return std::nullopt;
  const QString address = trimWhitespace(entry.left(slash));
  const QString prefixText = trimWhitespace(entry.mid(slash + 1));
  bool ok = false;
  const int prefix = prefixText.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  U128 value = 0;
  int width;
  if (const auto v4 = parseIpv4(address)) {
    width = 32;
    for (uint8_t b : *v4) value = (value << 8) | b;
  } else if (const auto v6 = parseIpv6(address)) {
    width = 128;
    for (uint8_t b : *v6) value = (value << 8) | b;
  } else {
    return std::nullopt;
  }
  if (prefix < 0 || prefix > width) return std::nullopt;
  const U128 hostMask = prefix == 0 ? allOnes(width) : (prefix == width ? U128(0) : (U128(1) << (width - prefix)) - 1);
  const U128 start = value & ~hostMask & allOnes(width);
  return Parsed{width, {start, start | hostMask}};
}

// After sorting by start, a range can only touch the last one in out. Neighbours in the result are
// at least one address apart: 0-3, 4-7 and 9-9 become 0-7 and 9-9.
std::vector<Range> merge(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  std::vector<Range> out;
  for (const Range& r : ranges) {
    // Overlapping or adjacent: start at most one past the previous end (which may be the top).
    if (!out.empty() && (out.back().end == ~U128(0) || r.start <= out.back().end + 1)) {
      // The new range may lie wholly inside the previous one, whose end must then stay.
      out.back().end = std::max(out.back().end, r.end);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// Index j only moves forward, past exclusions that end before the current range and so before the
// later ones too. The inner loop starts from j again because one exclusion may reach into several
// included ranges.
std::vector<Range> subtract(const std::vector<Range>& included, const std::vector<Range>& excluded) {
  std::vector<Range> out;
  size_t j = 0;
  for (const Range& r : included) {
    while (j < excluded.size() && excluded[j].end < r.start) ++j;
    // First address of r neither emitted nor excluded so far. For 0-15 minus 4-7 it goes from 0 to
    // 8, and the pieces are 0-3 and 8-15.
    U128 cursor = r.start;
    bool passed = false;
    for (size_t k = j; k < excluded.size() && excluded[k].start <= r.end; ++k) {
      const Range& x = excluded[k];
      if (x.start > cursor) out.push_back({cursor, x.start - 1});
      if (x.end >= r.end) {
        passed = true;
        break;
      }
      // x.end is below r.end here, so adding one cannot wrap.
      cursor = std::max(cursor, x.end + 1);
    }
    if (!passed) out.push_back({cursor, r.end});
  }
  return out;
}

int trailingZeros(U128 v, int width) {
  // Address zero is aligned to every block size, and __builtin_ctzll is undefined for zero.
  if (v == 0) return width;
  const auto low = static_cast<uint64_t>(v);
  if (low != 0) return __builtin_ctzll(low);
  return 64 + __builtin_ctzll(static_cast<uint64_t>(v >> 64));
}

// v must not be zero, for which __builtin_clzll is undefined.
int floorLog2(U128 v) {
  const auto high = static_cast<uint64_t>(v >> 64);
  if (high != 0) return 127 - __builtin_clzll(high);
  return 63 - __builtin_clzll(static_cast<uint64_t>(v));
}

QString formatAddress(U128 v, int width) {
  if (width == 32) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(static_cast<unsigned>((v >> 24) & 0xFF))
        .arg(static_cast<unsigned>((v >> 16) & 0xFF))
        .arg(static_cast<unsigned>((v >> 8) & 0xFF))
        .arg(static_cast<unsigned>(v & 0xFF));
  }
  std::array<unsigned, 8> groups{};
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<unsigned>((v >> (112 - 16 * i)) & 0xFFFF);
  // IPv4-mapped (::ffff:0:0/96): the last 32 bits in dotted form.
  const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 && groups[4] == 0 &&
                      groups[5] == 0xFFFF;
  if (mapped) return QStringLiteral("::ffff:") + formatAddress(v & 0xFFFFFFFFu, 32);
  // The longest run of two or more zero groups (the first of equal runs) becomes "::".
  int bestStart = -1;
  int bestLength = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // The strict comparison keeps the first of equal runs: 2001:db8:0:0:1:0:0:1 is written
    // 2001:db8::1:0:0:1. Starting from length 1 leaves a lone zero group as "0".
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  QString out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += QStringLiteral("::");
      i += bestLength - 1;
      continue;
    }
    if (!out.isEmpty() && !out.endsWith(u':')) out += u':';
    out += QString::number(groups[i], 16);
  }
  return out;
}

void appendBlocks(QStringList& out, const Range& piece, int width) {
  U128 cursor = piece.start;
  while (true) {
    // For the whole IPv6 space the size 2^128 would wrap to zero, so its logarithm is taken from
    // the width instead.
    const bool whole = cursor == 0 && piece.end == allOnes(width);
    const int sizeLog = whole ? width : floorLog2(piece.end - cursor + 1);
    const int k = std::min(trailingZeros(cursor, width), sizeLog);
    out += formatAddress(cursor, width) + u'/' + QString::number(width - k);
    const U128 last = k == 128 ? ~U128(0) : cursor + ((U128(1) << k) - 1);
    // Leaving before the increment keeps cursor from wrapping when the piece ends at the highest
    // address.
    if (last >= piece.end) break;
    cursor = last + 1;
  }
}

}  // namespace

int ipAddressWidth(const QString& text) {
  if (text.contains(u'%')) return 0;
  if (text.contains(u':')) return parseIpv6(text) ? 128 : 0;
  return parseIpv4(text) ? 32 : 0;
}

bool isCidr(const QString& text) {
  const qsizetype slash = text.lastIndexOf(u'/');
  if (slash < 0) return false;
  const QStringView prefixText = QStringView(text).mid(slash + 1);
  if (!isShortDecimal(prefixText)) return false;
  const QString address = text.left(slash);
  if (address.contains(u'%')) return false;
  int width;
  if (address.contains(u':')) {
    if (address != trimWhitespace(address) || !parseIpv6(address)) return false;
    width = 128;
  } else {
    const QStringList parts = address.split(u'.');
    if (parts.size() != 4) return false;
    for (const QString& part : parts) {
      // The digit check comes first: it refuses empty parts and caps the length, so toInt sees at
      // most 999.
      if (!isShortDecimal(part) || part.toInt() > 255) return false;
    }
    width = 32;
  }
  return prefixText.toInt() <= width;
}

QStringList subtractCidrs(const QStringList& included, const QStringList& excluded) {
  std::vector<Range> in[2];
  std::vector<Range> ex[2];
  for (const QString& e : included) {
    if (const auto p = parseRange(e)) in[p->width == 128].push_back(p->range);
  }
  for (const QString& e : excluded) {
    if (const auto p = parseRange(e)) ex[p->width == 128].push_back(p->range);
  }
  QStringList out;
  for (int family = 0; family < 2; ++family) {
    const int width = family ? 128 : 32;
    if (in[family].empty()) in[family].push_back({0, allOnes(width)});
    for (const Range& piece : subtract(merge(in[family]), merge(ex[family]))) appendBlocks(out, piece, width);
  }
  return out;
}

QCoro::Task<QStringList> subtractCidrsTask(QStringList included, QStringList excluded) {
  // Named future, no temporaries inside the co_await: GCC 12 mishandles their lifetime there.
  QFuture<QStringList> future = QtConcurrent::run(
      [](const QStringList& in, const QStringList& ex) { return subtractCidrs(in, ex); }, std::move(included),
      std::move(excluded));
  QStringList result = co_await future;
  co_return result;
}

}  // namespace ov
