#include "app/models/tracker_speed_sampler.h"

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

inline quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }

// One running 64-bit hash over a record's fields, texts taken four UTF-16 units at a time: the
// rounds of xxHash64 over four lanes fed in turn (independent chains, so the rounds overlap),
// merged and avalanched at the end. Each text and list is preceded by its length, so that field
// boundaries count. Qt's own text hash costs several times more per poll.
class ShapeHasher {
 public:
  void add(quint64 word) {
    quint64& lane = _lanes[_count++ & 3];
    lane ^= rotl(word * kPrime2, 31) * kPrime1;
    lane = rotl(lane, 27) * kPrime1 + kPrime3;
  }
  void add(QStringView text) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    add(quint64(n));
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
      quint64 w;
      std::memcpy(&w, p + i, sizeof w);
      add(w);
    }
    if (i < n) {
      quint64 w = 0;
      for (int k = 0; i < n; ++i, ++k) w |= quint64(p[i]) << (16 * k);
      add(w);
    }
  }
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
    quint64 h = rotl(_lanes[0], 1) + rotl(_lanes[1], 7) + rotl(_lanes[2], 12) + rotl(_lanes[3], 18);
    for (const quint64 lane : _lanes) {
      h ^= rotl(lane * kPrime2, 31) * kPrime1;
      h = h * kPrime1 + kPrime3;
    }
    h += _count;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
  }

 private:
  quint64 _lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  quint64 _count = 0;
};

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

static bool isWhole(const TrackerSamples& s) {
  const qsizetype n = s.idHashes.size();
  return s.shapeHashes.size() == n && s.values.size() == n * TrackerSamples::kValuesPerConnection &&
         s.slots.size() == n && s.generations.size() == n;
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

  for (qsizetype k = 0; k < n; ++k) {
    const TrackerInfo& c = connections[k];
    idHashes[k] = qint64(fnv1a64(c.id));
    shapeHashes[k] = trackerShapeHash(c);
    const qsizetype p = index.find(idHashes[k]);
    qint64* out = values + k * kStride;
    sample(c, previousValues, p, nowMicros, out);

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
