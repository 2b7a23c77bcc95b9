#include "app/models/tracker_speed_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app/models/common/text_hash.h"

namespace ov {

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMinSpan = 500'000;  // a speed spans at least half a second of counters

// Positions of the previous poll by id hash: open addressing over a power-of-two table. When
// two positions share a hash, the later one wins.
class PositionIndex {
 public:
  explicit PositionIndex(const QList<qint64>& hashes) {
    size_t capacity = 16;
    while (capacity < size_t(hashes.size()) * 2) capacity <<= 1;
    _mask = capacity - 1;
    _keys.resize(capacity);
    _positions.assign(capacity, -1);
    for (qsizetype p = 0; p < hashes.size(); ++p) {
      const quint64 key = quint64(hashes[p]);
      size_t i = spread(key) & _mask;
      while (_positions[i] >= 0 && _keys[i] != key) i = (i + 1) & _mask;
      _keys[i] = key;
      _positions[i] = p;
    }
  }

  qsizetype find(qint64 hash) const {
    const quint64 key = quint64(hash);
    for (size_t i = spread(key) & _mask;; i = (i + 1) & _mask) {
      if (_positions[i] < 0) return -1;
      if (_keys[i] == key) return _positions[i];
    }
  }

 private:
  static size_t spread(quint64 key) { return size_t(key ^ (key >> 29) ^ (key >> 47)); }
  size_t _mask = 0;
  std::vector<quint64> _keys;
  std::vector<qsizetype> _positions;
};

// Bytes per second over `elapsed` microseconds, halves away from zero; a counter that went
// down (the core reset it) gives 0.
qint64 speedOf(qint64 now, qint64 base, qint64 elapsed) {
  if (now <= base) return 0;
  const double bytes = double(quint64(now) - quint64(base));
  const double speed = std::round(bytes / (double(elapsed) / double(kMicrosPerSecond)));
  if (speed >= 9.2e18) return std::numeric_limits<qint64>::max();
  return qint64(speed);
}

// The difference a - b, saturated instead of overflowing.
qint64 saturatingSub(qint64 a, qint64 b) {
  qint64 out;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return out;
}

void sample(const TrackerInfo& c, const qint64* previous, qsizetype p, qint64 now, qint64* out) {
  out[0] = c.upload;
  out[1] = c.download;
  if (p >= 0) {
    const qint64* prev = previous + p * TrackerSamples::kValuesPerConnection;
    const qint64 elapsed = saturatingSub(now, prev[6]);
    if (elapsed < kMinSpan) {
      for (int i = 2; i < 7; ++i) out[i] = prev[i];
      return;
    }
    out[2] = speedOf(c.upload, prev[4], elapsed);
    out[3] = speedOf(c.download, prev[5], elapsed);
  }
  out[4] = c.upload;
  out[5] = c.download;
  out[6] = now;
}

}  // namespace

namespace {

constexpr quint64 kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 kPrime3 = 0x165667B19E3779F9ULL;
constexpr quint64 kPrime4 = 0x85EBCA77C2B2AE63ULL;

inline quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }

__extension__ using Wide = unsigned __int128;

// The 128-bit product of a and b, folded to 64 bits.
inline quint64 mum(quint64 a, quint64 b) {
  const Wide r = Wide(a) * b;
  return quint64(r) ^ quint64(r >> 64);
}

template <class T>
inline quint64 load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A text's UTF-16 units in one pass of 16-byte rounds. Short texts (most fields of a connection
// are) take one or two overlapping loads and two products; nothing is read past the text.
quint64 textHash(QStringView text) {
  const char* p = reinterpret_cast<const char*>(text.utf16());
  const size_t len = size_t(text.size()) * 2;
  quint64 a = 0;
  quint64 b = 0;
  quint64 state = kPrime3;
  if (len == 0) return kPrime4;
  if (len <= 16) {
    if (len >= 8) {
      a = load<quint64>(p);
      b = load<quint64>(p + len - 8);
    } else if (len >= 4) {
      a = load<quint32>(p);
      b = load<quint32>(p + len - 4);
    } else {
      a = load<quint16>(p);  // one unit
    }
  } else {
    size_t i = 0;
    for (; i + 16 < len; i += 16) state = mum(load<quint64>(p + i) ^ kPrime1, load<quint64>(p + i + 8) ^ state);
    a = load<quint64>(p + len - 16);
    b = load<quint64>(p + len - 8);
  }
  return mum(kPrime4 ^ len, mum(a ^ kPrime2, b ^ state));
}

// One running 64-bit hash over a record's fields in declaration order. Each value is mixed off
// the chain (texts by textHash, scalars by a product), so the chain itself is a rotate and an
// add per field; each step is a bijection of the running value, and texts and lists are
// preceded by their lengths, so field boundaries and order count.
class ShapeHasher {
 public:
  void add(quint64 word) { _h = rotl(_h, 23) + word * kPrime1; }
  void add(QStringView text) { add(textHash(text)); }
  template <class T>
  void addValue(const T& v) {
    if constexpr (Record<T>) {
      forEachField<T>([&](const auto& f) { addValue(v.*(f.member)); });
    } else if constexpr (std::is_same_v<T, QString>) {
      add(QStringView(v));
    } else if constexpr (detail::IsOptional<T>::value) {
      add(v ? 1 : 0);
      if (v) addValue(*v);
    } else if constexpr (detail::IsList<T>::value) {
      add(quint64(v.size()));
      for (const auto& item : v) addValue(item);
    } else if constexpr (std::is_same_v<T, DateTime>) {
      add(quint64(v.microsecondsSinceEpoch()));
      add(v.isUtc() ? 1 : 0);
    } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
      add(quint64(v));
    } else {
      add(quint64(hashValue(v)));
    }
  }
  quint64 result() const {
    quint64 h = _h;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
  }

 private:
  quint64 _h = kPrime1 + kPrime2;
};

// Asks the cache for the heap data of a record's texts and lists ahead of hashing them: each
// text of a decoded connection is a block of its own, and fetching them one miss at a time costs
// more than hashing them.
template <class T>
void prefetchHeap(const T& v) {
  if constexpr (Record<T>) {
    forEachField<T>([&](const auto& f) { prefetchHeap(v.*(f.member)); });
  } else if constexpr (std::is_same_v<T, QString>) {
    __builtin_prefetch(v.constData());
  } else if constexpr (detail::IsList<T>::value) {
    __builtin_prefetch(v.constData());
  } else if constexpr (detail::IsOptional<T>::value) {
    if constexpr (Record<typename T::value_type>)
      if (v) prefetchHeap(*v);
  }
}

}  // namespace

qint64 trackerShapeHash(const TrackerInfo& info) {
  ShapeHasher hasher;
  forEachField<TrackerInfo>([&](const auto& f) {
    using T = typename std::decay_t<decltype(f)>::Type;
    if constexpr (std::is_same_v<T, qint64>) {
      if (f.member == &TrackerInfo::upload || f.member == &TrackerInfo::download) {
        hasher.addValue(qint64(0));
        return;
      }
    } else if constexpr (std::is_same_v<T, std::optional<qint64>>) {
      if (f.member == &TrackerInfo::uploadSpeed || f.member == &TrackerInfo::downloadSpeed) {
        hasher.addValue(std::optional<qint64>());
        return;
      }
    }
    hasher.addValue(info.*(f.member));
  });
  return qint64(hasher.result());
}

namespace {

// FNV-1a of each connection's id, four ids at a time: one id is a chain of dependent products,
// four run side by side in the same time. Results are those of fnv1a64.
void idHashesOf(const QList<TrackerInfo>& connections, qint64* out) {
  const qsizetype n = connections.size();
  qsizetype k = 0;
  for (; k + 4 <= n; k += 4) {
    const ushort* p[4];
    qsizetype len[4];
    std::uint64_t h[4];
    for (int j = 0; j < 4; ++j) {
      const QString& id = connections[k + j].id;
      p[j] = id.utf16();
      len[j] = id.size();
      h[j] = kFnv1aOffsetBasis;
    }
    const qsizetype common = std::min(std::min(len[0], len[1]), std::min(len[2], len[3]));
    for (qsizetype i = 0; i < common; ++i)
      for (int j = 0; j < 4; ++j) h[j] = (h[j] ^ p[j][i]) * kFnv1aPrime;
    for (int j = 0; j < 4; ++j) {
      for (qsizetype i = common; i < len[j]; ++i) h[j] = (h[j] ^ p[j][i]) * kFnv1aPrime;
      out[k + j] = qint64(h[j]);
    }
  }
  for (; k < n; ++k) out[k] = qint64(fnv1a64(connections[k].id));
}

}  // namespace

// Whole samples, or shapes alone: no values, so no basis for speeds.
static bool isWhole(const TrackerSamples& s) {
  const qsizetype n = s.idHashes.size();
  const bool values = s.values.isEmpty() || s.values.size() == n * TrackerSamples::kValuesPerConnection;
  return s.shapeHashes.size() == n && values && s.slots.size() == n && s.generations.size() == n;
}

TrackerPollBatch pollTrackerInfos(const QList<TrackerInfo>& connections, const TrackerSamples& previousSamples,
                                  const DateTime& now, const QList<qint32>& generations) {
  constexpr qsizetype kStride = TrackerSamples::kValuesPerConnection;
  // Samples whose arrays disagree in length are no basis for speeds: start afresh.
  static const TrackerSamples kEmpty;
  const TrackerSamples& previous = isWhole(previousSamples) ? previousSamples : kEmpty;
  const PositionIndex index(previous.idHashes);
  const qsizetype n = connections.size();
  const qint64 nowMicros = now.microsecondsSinceEpoch();

  TrackerPollBatch batch;
  TrackerSamples& s = batch.samples;
  s.idHashes.resize(n);
  s.shapeHashes.resize(n);
  s.values.resize(n * kStride);
  s.slots.resize(n);
  s.generations.resize(n);
  qint64* idHashes = s.idHashes.data();
  qint64* shapeHashes = s.shapeHashes.data();
  qint64* values = s.values.data();
  qint32* slots = s.slots.data();
  qint32* gens = s.generations.data();
  const qint64* previousValues = previous.values.constData();
  idHashesOf(connections, idHashes);

  constexpr qsizetype kPrefetchAhead = 8;  // connections, about a microsecond of work ahead
  for (qsizetype k = 0; k < std::min(n, kPrefetchAhead); ++k) prefetchHeap(connections[k]);
  for (qsizetype k = 0; k < n; ++k) {
    const TrackerInfo& c = connections[k];
    if (k + kPrefetchAhead < n) prefetchHeap(connections[k + kPrefetchAhead]);
    shapeHashes[k] = trackerShapeHash(c);
    const qsizetype p = index.find(idHashes[k]);
    qint64* out = values + k * kStride;
    sample(c, previousValues, previous.values.isEmpty() ? -1 : p, nowMicros, out);

    bool known = false;
    if (p >= 0) {
      const qint32 slot = previous.slots[p];
      if (slot >= 0 && slot < generations.size() && generations[slot] == previous.generations[p]) {
        known = true;
        slots[k] = slot;
        gens[k] = generations[slot];
      }
    }
    if (!known) slots[k] = -1;
    if (known && shapeHashes[k] == previous.shapeHashes[p]) continue;

    TrackerInfo fresh = c;
    fresh.uploadSpeed = out[2];
    fresh.downloadSpeed = out[3];
    batch.fresh.append(std::move(fresh));
    batch.freshAt.append(qint32(k));
  }
  return batch;
}

std::function<TrackerPollBatch(const QList<TrackerInfo>&)> pollAfter(TrackerSamples previous,
                                                                     QList<qint32> generations) {
  return [previous = std::move(previous), generations = std::move(generations)](const QList<TrackerInfo>& list) {
    return pollTrackerInfos(list, previous, DateTime::now(), generations);
  };
}

}  // namespace ov
