#include "app/common/qr_matrix.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include <unicode/ucnv.h>

namespace ov {

namespace {

constexpr int kMinVersion = 1, kMaxVersion = 40;

// Per level (L, M, Q, H) and version (index 0 unused): error-correction codewords per block and
// the number of blocks, from the standard's table of error-correction characteristics.
constexpr int8_t kEccPerBlock[4][41] = {
    {-1, 7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
constexpr int8_t kBlocks[4][41] = {
    {-1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

// The level's two format bits.
int formatBitsOf(QrErrorCorrection level) {
  switch (level) {
    case QrErrorCorrection::low: return 1;
    case QrErrorCorrection::medium: return 0;
    case QrErrorCorrection::quartile: return 3;
    case QrErrorCorrection::high: return 2;
  }
  return 0;
}

// The modules of a version that carry codewords: all less the function patterns.
int rawDataModules(int version) {
  int result = (16 * version + 128) * version + 64;
  if (version >= 2) {
    const int align = version / 7 + 2;
    result -= (25 * align - 10) * align - 55;
    if (version >= 7) result -= 36;
  }
  return result;
}

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1.
struct Field {
  std::array<uint8_t, 256> exp{}, log{};
  Field() {
    for (int i = 0; i < 8; ++i) exp[size_t(i)] = uint8_t(1 << i);
    for (int i = 8; i < 256; ++i) exp[size_t(i)] = exp[size_t(i - 4)] ^ exp[size_t(i - 5)] ^ exp[size_t(i - 6)] ^ exp[size_t(i - 8)];
    for (int i = 0; i < 255; ++i) log[exp[size_t(i)]] = uint8_t(i);
  }
  uint8_t mul(uint8_t a, uint8_t b) const {
    if (a == 0 || b == 0) return 0;
    return exp[size_t((log[a] + log[b]) % 255)];
  }
};

const Field& field() {
  static const Field f;
  return f;
}

// The generator's coefficients below its leading 1, highest degree first.
std::vector<uint8_t> generator(int degree) {
  const Field& f = field();
  std::vector<uint8_t> g(size_t(degree), 0);
  g.back() = 1;
  uint8_t root = 1;
  for (int i = 0; i < degree; ++i) {
    for (size_t j = 0; j < g.size(); ++j) {
      g[j] = f.mul(g[j], root);
      if (j + 1 < g.size()) g[j] ^= g[j + 1];
    }
    root = f.mul(root, 2);
  }
  return g;
}

std::vector<uint8_t> remainder(const uint8_t* data, int length, const std::vector<uint8_t>& g) {
  const Field& f = field();
  std::vector<uint8_t> r(g.size(), 0);
  for (int i = 0; i < length; ++i) {
    const uint8_t factor = data[i] ^ r[0];
    std::memmove(r.data(), r.data() + 1, r.size() - 1);
    r.back() = 0;
    for (size_t j = 0; j < r.size(); ++j) r[j] ^= f.mul(g[j], factor);
  }
  return r;
}

class BitWriter {
 public:
  explicit BitWriter(int bytes) : _buffer(size_t(bytes), 0) {}
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i, ++_position)
      if ((value >> i) & 1) _buffer[size_t(_position / 8)] |= uint8_t(0x80 >> (_position % 8));
  }
  void putBits(const std::vector<bool>& bits) {
    for (bool b : bits) put(b ? 1 : 0, 1);
  }
  void alignToByte() { _position = (_position + 7) / 8 * 8; }
  int position() const { return _position; }
  std::vector<uint8_t>& buffer() { return _buffer; }

 private:
  std::vector<uint8_t> _buffer;
  int _position = 0;
};

void appendBits(std::vector<bool>& out, uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) out.push_back((value >> i) & 1);
}

int modeIndicator(QrMode mode) {
  switch (mode) {
    case QrMode::numeric: return 0x1;
    case QrMode::alphanumeric: return 0x2;
    case QrMode::byte: return 0x4;
    case QrMode::eci: return 0x7;
    case QrMode::kanji: return 0x8;
  }
  return 0;
}

constexpr char kAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

bool masked(int mask, int i, int j) {
  switch (mask) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    case 7: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
  }
  return false;
}

// Which modules of a row of width n a mask inverts: the pattern repeats every 6 columns (2 and
// 3 divide it, and j / 3 matters only by its parity), so one period is computed and repeated.
// A row of up to 192 modules as bits, module c at bit c % 64 of word c / 64.
struct Bits {
  std::array<uint64_t, 3> w{};
  Bits operator&(const Bits& o) const { return {{w[0] & o.w[0], w[1] & o.w[1], w[2] & o.w[2]}}; }
  Bits operator|(const Bits& o) const { return {{w[0] | o.w[0], w[1] | o.w[1], w[2] | o.w[2]}}; }
  Bits operator^(const Bits& o) const { return {{w[0] ^ o.w[0], w[1] ^ o.w[1], w[2] ^ o.w[2]}}; }
  // Bit c takes bit c + k (0 < k < 64).
  Bits next(int k) const {
    return {{w[0] >> k | w[1] << (64 - k), w[1] >> k | w[2] << (64 - k), w[2] >> k}};
  }
  // Bit c takes bit c - 1.
  Bits previous() const { return {{w[0] << 1, w[1] << 1 | w[0] >> 63, w[2] << 1 | w[1] >> 63}}; }
  int count() const { return std::popcount(w[0]) + std::popcount(w[1]) + std::popcount(w[2]); }
};

// Bit-sliced sum of eight one-bit inputs per module: the four bits of the count.
struct Count {
  Bits b0, b1, b2, b3;
};

void add(Count& sum, const Bits& x) {
  Bits carry = sum.b0 & x;
  sum.b0 = sum.b0 ^ x;
  Bits c1 = sum.b1 & carry;
  sum.b1 = sum.b1 ^ carry;
  Bits c2 = sum.b2 & c1;
  sum.b2 = sum.b2 ^ c1;
  sum.b3 = sum.b3 | c2;
}

// The penalty of a symbol given as rows of dark and light bits, both empty outside the symbol;
// rows 0 and n + 1 are empty. Every term counts modules bit-parallel over whole rows, the equal
// neighbours as a bit-sliced sum of the eight shifted sets.
double penaltyOfBits(const std::vector<Bits>& dark, const std::vector<Bits>& light, int n) {
  constexpr double kFinderRun = 40, kBlock = 3;
  long long neighbours = 0;
  int blocks = 0, runs = 0, darkCount = 0;
  for (int r = 1; r <= n; ++r) {
    const Bits& d = dark[size_t(r)];
    const Bits& l = light[size_t(r)];
    auto equalNeighbours = [&](const std::vector<Bits>& set) {
      Count sum;
      for (int dr = -1; dr <= 1; ++dr) {
        const Bits& row = set[size_t(r + dr)];
        add(sum, row.previous());
        add(sum, row.next(1));
        if (dr != 0) add(sum, row);
      }
      return sum;
    };
    const Count ofDark = equalNeighbours(dark), ofLight = equalNeighbours(light);
    // The count for each module in its own colour.
    const Bits b0 = (d & ofDark.b0) | (l & ofLight.b0), b1 = (d & ofDark.b1) | (l & ofLight.b1);
    const Bits b2 = (d & ofDark.b2) | (l & ofLight.b2), b3 = (d & ofDark.b3) | (l & ofLight.b3);
    // 6 (0110) adds 4, 7 (0111) adds 5, 8 (1000) adds 6.
    const Bits six = b2 & b1, eight = b3;
    const Bits seven = six & b0;
    neighbours += 4LL * (six.count() - seven.count()) + 5LL * seven.count() + 6LL * eight.count();

    if (r < n) {
      const Bits& dd = dark[size_t(r) + 1];
      const Bits& ll = light[size_t(r) + 1];
      blocks += ((d & d.next(1) & dd & dd.next(1)) | (l & l.next(1) & ll & ll.next(1))).count();
    }
    runs += (d & l.next(1) & d.next(2) & d.next(3) & d.next(4) & l.next(5) & d.next(6)).count();
    if (r + 6 <= n)
      runs += (d & light[size_t(r) + 1] & dark[size_t(r) + 2] & dark[size_t(r) + 3] & dark[size_t(r) + 4] &
               light[size_t(r) + 5] & dark[size_t(r) + 6])
                  .count();
    darkCount += d.count();
  }
  return double(neighbours) + kBlock * blocks + kFinderRun * runs + std::abs(double(darkCount) * 100 / n / n - 50) / 5 * 10;
}

// Builds the symbol of a version from its interleaved codewords.
class Builder {
 public:
  Builder(int version, QrErrorCorrection level) : _version(version), _level(level), _n(4 * version + 17) {
    _grid.assign(size_t(_n) * size_t(_n), 0);
    _fn.assign(_grid.size(), 0);
  }

  // The kept mask and its modules.
  std::pair<int, std::vector<uint8_t>> build(const std::vector<uint8_t>& codewords, std::optional<int> forcedMask);

 private:
  uint8_t& at(int r, int c) { return _grid[size_t(r) * size_t(_n) + size_t(c)]; }
  void setFunction(int r, int c, bool dark) {
    at(r, c) = dark ? QrMatrix::kDark : QrMatrix::kLight;
    _fn[size_t(r) * size_t(_n) + size_t(c)] = 1;
  }
  void finder(int top, int left) {
    for (int dr = -1; dr <= 7; ++dr)
      for (int dc = -1; dc <= 7; ++dc) {
        const int r = top + dr, c = left + dc;
        if (r < 0 || c < 0 || r >= _n || c >= _n) continue;
        const int d = std::max(std::abs(dr - 3), std::abs(dc - 3));
        setFunction(r, c, d != 2 && d != 4);
      }
  }
  void alignment(int row, int column) {
    for (int dr = -2; dr <= 2; ++dr)
      for (int dc = -2; dc <= 2; ++dc) setFunction(row + dr, column + dc, std::max(std::abs(dr), std::abs(dc)) != 1);
  }
  // `bits` none: the areas reserved, light.
  void format(std::vector<uint8_t>& grid, std::optional<int> bits) {
    auto put = [&](int r, int c, int i) {
      grid[size_t(r) * size_t(_n) + size_t(c)] = bits && ((*bits >> i) & 1) ? QrMatrix::kDark : QrMatrix::kLight;
      _fn[size_t(r) * size_t(_n) + size_t(c)] = 1;
    };
    for (int i = 0; i <= 5; ++i) put(i, 8, i);
    put(7, 8, 6);
    put(8, 8, 7);
    for (int i = 8; i <= 14; ++i) put(_n - 15 + i, 8, i);
    for (int i = 0; i <= 7; ++i) put(8, _n - 1 - i, i);
    put(8, 7, 8);
    for (int i = 9; i <= 14; ++i) put(8, 14 - i, i);
    grid[size_t(_n - 8) * size_t(_n) + 8] = bits ? QrMatrix::kDark : QrMatrix::kLight;
    _fn[size_t(_n - 8) * size_t(_n) + 8] = 1;
  }
  void versionInfo(std::vector<uint8_t>& grid, std::optional<int> bits) {
    for (int i = 0; i < 18; ++i) {
      const uint8_t v = bits && ((*bits >> i) & 1) ? QrMatrix::kDark : QrMatrix::kLight;
      const int a = i / 3, b = _n - 11 + i % 3;
      grid[size_t(a) * size_t(_n) + size_t(b)] = v;
      grid[size_t(b) * size_t(_n) + size_t(a)] = v;
      _fn[size_t(a) * size_t(_n) + size_t(b)] = 1;
      _fn[size_t(b) * size_t(_n) + size_t(a)] = 1;
    }
  }

  int _version;
  QrErrorCorrection _level;
  int _n;
  std::vector<uint8_t> _grid, _fn;
};

std::pair<int, std::vector<uint8_t>> Builder::build(const std::vector<uint8_t>& codewords, std::optional<int> forcedMask) {
  finder(0, 0);
  finder(0, _n - 7);
  finder(_n - 7, 0);
  const std::vector<int> centres = QrMatrix::alignmentCentres(_version);
  for (int r : centres)
    for (int c : centres)
      if (at(r, c) == 0) alignment(r, c);
  for (int i = 8; i <= _n - 9; ++i) {
    if (at(6, i) == 0) setFunction(6, i, i % 2 == 0);
    if (at(i, 6) == 0) setFunction(i, 6, i % 2 == 0);
  }
  format(_grid, std::nullopt);
  if (_version >= 7) versionInfo(_grid, std::nullopt);

  // Column pairs from the right, up then down; the vertical timing column is stepped over.
  const size_t totalBits = codewords.size() * 8;
  size_t bit = 0;
  for (int right = _n - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    const bool upward = ((right + 1) & 2) == 0;
    for (int step = 0; step < _n; ++step) {
      const int r = upward ? _n - 1 - step : step;
      for (int j = 0; j < 2; ++j) {
        const int c = right - j;
        uint8_t& m = at(r, c);
        if (m != 0) continue;
        bool dark = false;
        if (bit < totalBits) dark = (codewords[bit / 8] >> (7 - bit % 8)) & 1;
        ++bit;
        m = dark ? QrMatrix::kDark : QrMatrix::kLight;
      }
    }
  }

  // The candidates as bits: the unmasked dark set, the data modules a mask may invert, and
  // each mask's pattern, which repeats every 12 rows and 6 columns.
  std::vector<Bits> base(size_t(_n) + 2), free(size_t(_n) + 2), valid(size_t(_n) + 2);
  for (int r = 0; r < _n; ++r)
    for (int c = 0; c < _n; ++c) {
      const uint64_t bit = uint64_t(1) << (c % 64);
      const size_t k = size_t(r) * size_t(_n) + size_t(c), word = size_t(c / 64);
      if (_grid[k] == QrMatrix::kDark) base[size_t(r) + 1].w[word] |= bit;
      if (_fn[k] == 0) free[size_t(r) + 1].w[word] |= bit;
      valid[size_t(r) + 1].w[word] |= bit;
    }
  auto pattern = [&](int mask, int r) {
    Bits p;
    for (int c = 0; c < _n; ++c)
      if (masked(mask, r, c)) p.w[size_t(c / 64)] |= uint64_t(1) << (c % 64);
    return p;
  };
  std::vector<Bits> dark(size_t(_n) + 2), light(size_t(_n) + 2);
  auto candidate = [&](int mask) {
    std::array<Bits, 12> rows;
    for (int i = 0; i < 12 && i < _n; ++i) rows[size_t(i)] = pattern(mask, i);
    for (int r = 0; r < _n; ++r) {
      const size_t k = size_t(r) + 1;
      dark[k] = base[k] ^ (rows[size_t(r % 12)] & free[k]);
      light[k] = valid[k] ^ dark[k];
    }
    return penaltyOfBits(dark, light, _n);
  };
  int bestMask = forcedMask.value_or(0);
  if (!forcedMask) {
    double bestScore = candidate(0);
    for (int mask = 1; mask < 8; ++mask) {
      const double score = candidate(mask);
      if (score < bestScore) {
        bestScore = score;
        bestMask = mask;
      }
    }
  }
  std::vector<uint8_t> best = _grid;
  for (int r = 0; r < _n; ++r)
    for (int c = 0; c < _n; ++c) {
      const size_t k = size_t(r) * size_t(_n) + size_t(c);
      // kLight ^ 3 is kDark and back; function modules stay.
      if (_fn[k] == 0 && masked(bestMask, r, c)) best[k] ^= 3;
    }

  // BCH(15,5) over the level and mask, then the standard's format mask.
  const int data = formatBitsOf(_level) << 3 | bestMask;
  int rem = data;
  for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
  format(best, (data << 10 | rem) ^ 0x5412);
  if (_version >= 7) {
    // BCH(18,6) over the version.
    int v = _version;
    for (int i = 0; i < 12; ++i) v = (v << 1) ^ ((v >> 11) * 0x1F25);
    versionInfo(best, _version << 12 | v);
  }
  return {bestMask, std::move(best)};
}

}  // namespace

std::optional<QrSegment> QrSegment::numeric(const QString& digits) {
  QrSegment s;
  s.mode = QrMode::numeric;
  s.count = int(digits.size());
  for (qsizetype i = 0; i < digits.size(); i += 3) {
    const qsizetype n = std::min<qsizetype>(3, digits.size() - i);
    uint32_t value = 0;
    for (qsizetype k = 0; k < n; ++k) {
      const QChar ch = digits[i + k];
      if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return std::nullopt;
      value = value * 10 + uint32_t(ch.unicode() - '0');
    }
    appendBits(s.bits, value, int(n) * 3 + 1);
  }
  return s;
}

std::optional<QrSegment> QrSegment::alphanumeric(const QString& text) {
  QrSegment s;
  s.mode = QrMode::alphanumeric;
  s.count = int(text.size());
  std::vector<uint32_t> values;
  for (const QChar ch : text) {
    const char* at = ch.unicode() < 128 && ch.unicode() != 0 ? std::strchr(kAlphanumeric, char(ch.unicode())) : nullptr;
    if (!at) return std::nullopt;
    values.push_back(uint32_t(at - kAlphanumeric));
  }
  for (size_t i = 0; i + 1 < values.size(); i += 2) appendBits(s.bits, values[i] * 45 + values[i + 1], 11);
  if (values.size() % 2) appendBits(s.bits, values.back(), 6);
  return s;
}

QrSegment QrSegment::bytes(const QByteArray& data) {
  QrSegment s;
  s.mode = QrMode::byte;
  s.count = int(data.size());
  s.bits.reserve(size_t(data.size()) * 8);
  for (const char b : data) appendBits(s.bits, uint8_t(b), 8);
  return s;
}

std::optional<QrSegment> QrSegment::kanji(const QString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UConverter, decltype(&ucnv_close)> sjis(ucnv_open("Shift_JIS", &status), &ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  // A character without a Shift JIS form stops the conversion instead of becoming a substitute.
  ucnv_setFromUCallBack(sjis.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  QrSegment s;
  s.mode = QrMode::kanji;
  s.count = int(text.size());
  s.bits.reserve(size_t(text.size()) * 13);
  for (const QChar ch : text) {
    const UChar unit = ch.unicode();
    char out[4];
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(sjis.get(), out, sizeof out, &unit, 1, &status);
    if (U_FAILURE(status) || n != 2) return std::nullopt;
    const uint32_t code = uint32_t(uint8_t(out[0])) << 8 | uint8_t(out[1]);
    uint32_t offset;
    if (code >= 0x8140 && code <= 0x9FFC)
      offset = code - 0x8140;
    else if (code >= 0xE040 && code <= 0xEBBF)
      offset = code - 0xC140;
    else
      return std::nullopt;
    appendBits(s.bits, (offset >> 8) * 0xC0 + (offset & 0xFF), 13);
  }
  return s;
}

QrSegment QrSegment::eci(int designator) {
  QrSegment s;
  s.mode = QrMode::eci;
  s.count = designator;
  if (designator < 128)
    appendBits(s.bits, uint32_t(designator), 8);
  else if (designator < 16384)
    appendBits(s.bits, 0x8000u | uint32_t(designator), 16);
  else
    appendBits(s.bits, 0xC00000u | uint32_t(designator), 24);
  return s;
}

int QrSegment::countBits(int version) const {
  const int band = version <= 9 ? 0 : version <= 26 ? 1 : 2;
  switch (mode) {
    case QrMode::numeric: return std::array{10, 12, 14}[size_t(band)];
    case QrMode::alphanumeric: return std::array{9, 11, 13}[size_t(band)];
    case QrMode::byte: return std::array{8, 16, 16}[size_t(band)];
    case QrMode::eci: return 0;
    case QrMode::kanji: return std::array{8, 10, 12}[size_t(band)];
  }
  return 0;
}

int QrMatrix::dataCodewords(int version, QrErrorCorrection level) {
  const int l = int(level);
  return rawDataModules(version) / 8 - kEccPerBlock[l][version] * kBlocks[l][version];
}

int QrMatrix::eccCodewordsPerBlock(int version, QrErrorCorrection level) { return kEccPerBlock[int(level)][version]; }

std::vector<int> QrMatrix::alignmentCentres(int version) {
  if (version == 1) return {};
  const int count = version / 7 + 2;
  const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
  std::vector<int> centres(static_cast<size_t>(count));
  centres[0] = 6;
  for (int i = count - 1, pos = version * 4 + 17 - 7; i >= 1; --i, pos -= step) centres[size_t(i)] = pos;
  return centres;
}

double QrMatrix::penalty(const std::vector<uint8_t>& modules, int n) {
  if (n <= 0 || n > 190) return 0;
  std::vector<Bits> dark(size_t(n) + 2), light(size_t(n) + 2);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const uint64_t bit = uint64_t(1) << (c % 64);
      (modules[size_t(r) * size_t(n) + size_t(c)] == kDark ? dark : light)[size_t(r) + 1].w[size_t(c / 64)] |= bit;
    }
  return penaltyOfBits(dark, light, n);
}

std::optional<QrMatrix> QrMatrix::encodeSegments(const std::vector<QrSegment>& segments, QrErrorCorrection level,
                                                 int minVersion, std::optional<int> mask) {
  int version = std::max(kMinVersion, minVersion);
  for (;; ++version) {
    if (version > kMaxVersion) return std::nullopt;
    long long used = 0;
    bool countsFit = true;
    for (const QrSegment& s : segments) {
      const int cb = s.countBits(version);
      if (cb > 0 && s.count >= (1 << cb)) countsFit = false;
      used += 4 + cb + (long long)s.bits.size();
    }
    if (countsFit && used <= (long long)dataCodewords(version, level) * 8) break;
  }

  const int capacity = dataCodewords(version, level);
  BitWriter writer(capacity);
  for (const QrSegment& s : segments) {
    writer.put(uint32_t(modeIndicator(s.mode)), 4);
    if (const int cb = s.countBits(version)) writer.put(uint32_t(s.count), cb);
    writer.putBits(s.bits);
  }
  if (capacity * 8 - writer.position() >= 4) writer.put(0, 4);
  writer.alignToByte();
  for (uint8_t pad = 0xEC; writer.position() < capacity * 8; pad ^= 0xEC ^ 0x11) writer.put(pad, 8);
  const std::vector<uint8_t>& data = writer.buffer();

  // Blocks: the short ones first, the long ones one data codeword longer.
  const int l = int(level);
  const int blocks = kBlocks[l][version], ecc = kEccPerBlock[l][version];
  const int raw = rawDataModules(version) / 8;
  const int longBlocks = raw % blocks, shortBlocks = blocks - longBlocks;
  const int shortData = raw / blocks - ecc;
  const std::vector<uint8_t> g = generator(ecc);
  std::vector<std::pair<int, int>> spans;  // offset, length of each block's data
  std::vector<std::vector<uint8_t>> remainders;
  for (int b = 0, offset = 0; b < blocks; ++b) {
    const int length = shortData + (b >= shortBlocks ? 1 : 0);
    spans.emplace_back(offset, length);
    remainders.push_back(remainder(data.data() + offset, length, g));
    offset += length;
  }
  std::vector<uint8_t> codewords;
  codewords.reserve(size_t(raw));
  for (int j = 0; j <= shortData; ++j)
    for (const auto& [offset, length] : spans)
      if (j < length) codewords.push_back(data[size_t(offset + j)]);
  for (int k = 0; k < ecc; ++k)
    for (const auto& r : remainders) codewords.push_back(r[size_t(k)]);

  Builder builder(version, level);
  auto [kept, modules] = builder.build(codewords, mask);
  return QrMatrix(4 * version + 17, kept, std::move(modules));
}

std::optional<QrMatrix> QrMatrix::encode(const QString& text) {
  const bool wide = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 255; });
  std::vector<QrSegment> segments;
  if (wide) segments.push_back(QrSegment::eci(26));  // UTF-8
  segments.push_back(QrSegment::bytes(text.toUtf8()));
  return encodeSegments(segments, QrErrorCorrection::medium);
}

}  // namespace ov
