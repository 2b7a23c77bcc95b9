#pragma once
#include "toolkit/foundation/small_object_pool.h"
#include "toolkit/painting/rich_text_painter.h"

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLine>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tk {

// Everything a text layout depends on: the span tree's content, the settings and the
// constraints. Two equal keys lay out to the same lines.
struct TextLayoutKey {
  // Copies the spans and settings straight into the key (a painter keeps its own).
  TextLayoutKey(const TextSpan& text, const TextLayoutSettings& settings, double minWidth, double maxWidth);
  // Not changed after construction: `hash` is of them.
  TextSpan text;
  TextLayoutSettings settings;
  double minWidth = 0, maxWidth = 0;
  // Hashed once: a lookup, the insert after a miss and every rehash of a growing cache reuse it.
  size_t hash = 0;
  bool operator==(const TextLayoutKey& o) const {
    return hash == o.hash && minWidth == o.minWidth && maxWidth == o.maxWidth && text == o.text && settings == o.settings;
  }
};
size_t qHash(const TextLayoutKey& key, size_t seed = 0);

// A resolved font with its metrics; copies share the font's engine, so shaping with them
// skips the font lookup.
struct ResolvedFont {
  QFont font;
  std::shared_ptr<QFontMetricsF> metrics;
};

// How the full shaper set a font's printable ASCII (U+0020..U+007E) on the single plain lines
// it has laid out so far: each character's glyph and advance, which adjacent pairs it set at
// exactly the first's advance (no kerning, ligature or substitution between them), and which
// last characters left a line as wide as its advances. Text made only of pairs seen clean is
// set from these as the shaper sets it, without shaping.
struct PlainGlyphs {
  static constexpr int kFirst = 0x20, kCount = 0x7f - 0x20;
  bool known = false;  // glyphs, advances and line metrics taken from a first shaped line
  QRawFont raw;
  QGlyphRun::GlyphRunFlags flags;
  std::array<quint32, kCount> glyph{};
  std::array<qint64, kCount> advance{};  // 1/64 px, as the shaper's fixed-point advances
  qint64 ascent = 0, descent = 0;        // of a line in the font, 1/64 px
  // [first * kCount + second]; a byte each, as `moved`: read for every pair of every plain line.
  std::vector<quint8> clean = std::vector<quint8>(size_t(kCount) * kCount);
  std::array<bool, kCount> cleanEnd{};
  // Each glyph's ink box at the origin, and whether the font has colour glyphs; filled by the
  // first plain line set from these.
  std::array<QRectF, kCount> ink;
  bool inkKnown = false, colourGlyphs = false;
  // Characters the shaper set at their own glyph and advance.
  std::array<bool, kCount> advanceSeen{};
  bool cleanPair(int a, int b) const { return clean[size_t(a - kFirst) * kCount + size_t(b - kFirst)] != 0; }
  bool cleanLast(int c) const { return cleanEnd[size_t(c - kFirst)]; }
  // Whether the shaper sets `b` right after `a` at `a`'s advance: seen so, or `a`'s glyph and
  // advance seen and the font provably leaves the pair alone (see `untouched`).
  bool setPair(int a, int b) {
    if (cleanPair(a, b)) return true;
    if (!advanceSeen[size_t(a - kFirst)]) return false;
    if (proof == Proof::unknown) prove();
    return proof == Proof::done && untouched(a, b);
  }
  // Pairs no substitution or positioning rule of the font's default features can change,
  // read from its layout tables once (`raw` known): text made only of such pairs is set glyph
  // by glyph, each at its advance. `none` when the tables cannot prove it.
  enum class Proof { unknown, done, none };
  Proof proof = Proof::unknown;
  std::array<bool, kCount> inert{};  // no rule but a pair adjustment starts at the glyph
  std::vector<quint8> moved;         // [first * kCount + second]: a pair adjustment moves them
  bool untouched(int a, int b) const {
    const size_t i = size_t(a - kFirst), j = size_t(b - kFirst);
    return inert[i] && inert[j] && !moved[i * kCount + j];
  }
  void prove();
  // Records what the shaper did with `text` (printable ASCII, one line of one run): `line`
  // positioned with its origin at `origin`.
  void learn(const QString& text, const QTextLine& line, const QGlyphRun& run, QPointF origin);
};

// Shaped text kept across frames: a rebuilt paragraph with the same spans, styles, width and
// scale reuses the laid-out lines instead of shaping again. One per thread (layout runs on
// the UI thread); dropped whole when the installed fonts change.
class TextLayoutCache final {
 public:
  using Clock = std::chrono::steady_clock;
  // A layout unused for this long goes at the next insert. Text that changes every second (a
  // running clock, a count, a total) is laid out once per value and never asked for again: kept
  // until the capacity pushed it out, an hour of such values filled the cache to its bound.
  static constexpr std::chrono::seconds kIdleLife{120};

  static TextLayoutCache& instance();

  // Null when the key has not been laid out (or was evicted).
  std::shared_ptr<const ShapedText> find(const TextLayoutKey& key);
  // Takes the key over: a missed key is made once, looked up and then kept.
  void insert(TextLayoutKey&& key, std::shared_ptr<const ShapedText> shaped);
  // The layout kept for `key`, or the one `make()` answers, kept then: one lookup for a miss
  // and its insert.
  template <class Make>
  std::shared_ptr<const ShapedText> findOrMake(TextLayoutKey&& key, Make&& make);
  // The font for `style` at `textScale`, resolved once. The reference holds until the next
  // call on this thread.
  const ResolvedFont& font(const TextStyle& style, double textScale);
  // What the shaper did with the font's ASCII so far.
  PlainGlyphs& plainGlyphs(const QFont& font);
  // Whether plain single lines are set from those glyphs instead of by the shaper (on by
  // default; tests compare the two).
  bool plainLines() const { return _plainLines; }
  void setPlainLines(bool on) { _plainLines = on; }

  void clear();
  // Most layouts kept (least recently used go first).
  void setCapacity(qsizetype layouts);
  // How long an unused layout is kept, and the clock it is measured on (tests pass their own).
  void setIdleLife(Clock::duration life, Clock::time_point (*now)() = &Clock::now);
  qsizetype size() const { return qsizetype(_layouts.size()); }
  qsizetype hits() const { return _hits; }
  qsizetype misses() const { return _misses; }

 private:
  TextLayoutCache();
  struct FontKey {
    std::optional<QString> family;
    double size = 0;
    int weight = 400;
    bool italic = false;
    std::optional<double> letterSpacing;
    double scale = 1.0;
    bool operator==(const FontKey&) const = default;
  };
  friend size_t qHash(const FontKey& key, size_t seed);

  // The layouts in a hash table sized once for the default capacity (clearing keeps its
  // buckets, so a cold start does not grow it again), and on a list from the most recently
  // used to the least, linked through the entries (whose addresses the table keeps).
  struct Entry;
  using Node = std::pair<const TextLayoutKey, Entry>;
  struct Entry {
    std::shared_ptr<const ShapedText> shaped;
    Node* newer = nullptr;
    Node* older = nullptr;
    Clock::time_point used;  // the list runs from the newest use to the oldest
  };
  struct KeyHasher {
    size_t operator()(const TextLayoutKey& k) const { return k.hash; }
  };
  void unlink(Node& n);
  void pushNewest(Node& n, Clock::time_point now);
  // Drops the least recently used beyond the capacity, and those unused for the idle life.
  void trim(Clock::time_point now);
  std::unordered_map<TextLayoutKey, Entry, KeyHasher, std::equal_to<TextLayoutKey>, PoolAllocator<Node>> _layouts;
  Node* _newest = nullptr;
  Node* _oldest = nullptr;
  qsizetype _capacity = 0;
  Clock::duration _idleLife = kIdleLife;
  Clock::time_point (*_now)() = &Clock::now;
  QCache<FontKey, ResolvedFont> _fonts;
  std::vector<std::pair<QFont, std::unique_ptr<PlainGlyphs>>> _plain;
  qsizetype _hits = 0, _misses = 0;
  bool _plainLines = true;
};

template <class Make>
std::shared_ptr<const ShapedText> TextLayoutCache::findOrMake(TextLayoutKey&& key, Make&& make) {
  if (_capacity <= 0) {
    ++_misses;
    return make();
  }
  auto [it, added] = _layouts.try_emplace(std::move(key));
  if (!added) {
    ++_hits;
    unlink(*it);
    pushNewest(*it, _now());
    return it->second.shaped;
  }
  ++_misses;
  // Elements stay where they are while the table grows; its iterators do not.
  Node& node = *it;
  try {
    node.second.shaped = make();
  } catch (...) {
    _layouts.erase(_layouts.find(node.first));
    throw;
  }
  const Clock::time_point now = _now();
  pushNewest(node, now);
  trim(now);
  return node.second.shaped;
}

}  // namespace tk
