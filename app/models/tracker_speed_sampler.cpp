#include "app/models/tracker_speed_sampler.h"

#include <cmath>
#include <limits>
#include <vector>

#include "app/models/common/fnv1a.h"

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

qint64 trackerShapeHash(const TrackerInfo& info) {
  static const size_t nameHash =
      qHash(QLatin1StringView(TrackerInfo::recordName().data(), qsizetype(TrackerInfo::recordName().size())));
  size_t h = hashCombine(0, nameHash);
  forEachField<TrackerInfo>([&](const auto& f) {
    using T = typename std::decay_t<decltype(f)>::Type;
    if constexpr (std::is_same_v<T, qint64>) {
      if (f.member == &TrackerInfo::upload || f.member == &TrackerInfo::download) {
        h = hashCombine(h, hashValue(qint64(0)));
        return;
      }
    } else if constexpr (std::is_same_v<T, std::optional<qint64>>) {
      if (f.member == &TrackerInfo::uploadSpeed || f.member == &TrackerInfo::downloadSpeed) {
        h = hashCombine(h, hashValue(std::optional<qint64>()));
        return;
      }
    }
    h = hashCombine(h, hashValue(info.*(f.member)));
  });
  return qint64(h);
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
