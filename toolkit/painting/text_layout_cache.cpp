#include "toolkit/painting/text_layout_cache.h"

#include <QGuiApplication>
#include <QHashFunctions>
#include <QTextLayout>
#include <atomic>
#include <bit>
#include <cstring>

namespace tk {

namespace {

// Enough for a few screens of labels; a layout of a short label holds a few kilobytes.
constexpr qsizetype kDefaultLayouts = 4096;
constexpr qsizetype kFonts = 256;

template <class T>
size_t hashOptional(const std::optional<T>& v, size_t seed) {
  return v ? qHashMulti(seed, 1, *v) : ::qHash(0, seed);
}

// A layout key's hash, field by field: one multiply and shift per field instead of Qt's
// seeded combine, which costs several times that over a short label's few dozen fields.
// Equal keys hash alike (equality still decides a hit).
class KeyHash {
 public:
  void add(quint64 v) {
    _h = (_h ^ v) * 0xff51afd7ed558ccdull;
    _h ^= _h >> 29;
  }
  void add(double d) { add(d == 0 ? quint64(0) : std::bit_cast<quint64>(d)); }  // 0.0 == -0.0
  // Four UTF-16 units a step, then the length: Qt's string hash costs more than a short
  // label's whole key.
  void add(const QString& s) {
    const QChar* c = s.constData();
    const qsizetype n = s.size();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
      quint64 v;
      std::memcpy(&v, c + i, sizeof v);
      add(v);
    }
    quint64 tail = 0;
    for (int k = 0; i < n; ++i, k += 16) tail |= quint64(c[i].unicode()) << k;
    add(tail ^ quint64(n) << 48);
  }
  template <class T>
  void add(const std::optional<T>& v) {
    add(quint64(v.has_value()));
    if (v) add(*v);
  }
  void add(const TextStyle& s) {
    // Which fields are set, the flags and the weight in one word; then the rest of the set
    // fields. The colour is left to the equality test: a QColor gives its value only through
    // an out-of-line conversion, and equal text in many colours is rare.
    add(quint64(s.color.has_value()) | quint64(s.fontSize.has_value()) << 1 | quint64(s.fontWeight.has_value()) << 2 |
        quint64(s.fontFamily.has_value()) << 3 | quint64(s.italic.has_value()) << 4 |
        quint64(s.letterSpacing.has_value()) << 5 | quint64(s.height.has_value()) << 6 |
        quint64(s.tabularFigures.has_value()) << 7 | quint64(s.italic.value_or(false)) << 8 |
        quint64(s.tabularFigures.value_or(false)) << 9 | quint64(quint16(s.fontWeight.value_or(0))) << 16);
    if (s.fontSize) add(*s.fontSize);
    if (s.fontFamily) add(*s.fontFamily);
    if (s.letterSpacing) add(*s.letterSpacing);
    if (s.height) add(*s.height);
  }
  void add(const TextSpan& span) {
    add(span.text);
    add(quint64(span.children.size()) << 1 | quint64(span.style.has_value()));
    if (span.style) add(*span.style);
    for (const TextSpan& c : span.children) add(c);
  }
  size_t value() const { return size_t(_h); }

 private:
  quint64 _h = 0x9e3779b97f4a7c15ull;
};

// The last style resolved on this thread (the cache is per thread too): labels in one style
// ask for its font back to back, and comparing the style costs less than hashing its key.
// Any cache's clear() (it may run on another thread) makes every thread's copy stale.
std::atomic<quint64> fontGeneration{1};
struct LastFont {
  quint64 generation = 0;
  TextStyle style;
  double scale = 0;
  ResolvedFont font;
};
thread_local LastFont lastFont;

// Whether two styles give the same font: equal in every field of the font key (the colour,
// line height and figures leave the font alone). The cheap fields go first.
bool sameFont(const TextStyle& a, const TextStyle& b) {
  return a.resolvedFontSize() == b.resolvedFontSize() && a.fontWeight.value_or(400) == b.fontWeight.value_or(400) &&
         a.italic.value_or(false) == b.italic.value_or(false) && a.letterSpacing == b.letterSpacing &&
         a.fontFamily == b.fontFamily;
}

// Big-endian reads from a font table; any read past the end marks the reader failed.
class TableReader {
 public:
  explicit TableReader(const QByteArray& table) : _data(reinterpret_cast<const uchar*>(table.constData())), _size(size_t(table.size())) {}
  quint16 u16(size_t at) {
    if (at + 2 > _size) return fail();
    return quint16(_data[at] << 8 | _data[at + 1]);
  }
  quint32 u32(size_t at) { return quint32(u16(at)) << 16 | u16(at + 2); }
  bool failed() const { return _failed; }
  quint16 fail() {
    _failed = true;
    return 0;
  }

 private:
  const uchar* _data;
  size_t _size;
  bool _failed = false;
};

// Whether the coverage (`classes` false) or class definition at `at` lists its glyphs in
// order without overlaps: searches of it, the shaper's and the ones here, then agree on it.
bool ordered(TableReader& r, size_t at, bool classes) {
  const quint16 format = r.u16(at);
  if (classes && format == 1) return !r.failed();
  const size_t count = r.u16(at + 2), first = at + 4, step = format == 1 ? 2 : 6;
  if (format != 1 && format != 2) return false;
  qint32 previous = -1;
  for (size_t k = 0; k < count; ++k) {
    const qint32 start = r.u16(first + k * step), end = format == 1 ? start : r.u16(first + k * step + 2);
    if (start <= previous || end < start) return false;
    previous = end;
  }
  return !r.failed();
}

// The index of `glyph` in the coverage table at `at`, or -1.
int coverageIndex(TableReader& r, size_t at, quint32 glyph) {
  const quint16 format = r.u16(at), count = r.u16(at + 2);
  if (format == 1) {
    for (int lo = 0, hi = count - 1; lo <= hi && !r.failed();) {
      const int mid = (lo + hi) / 2;
      const quint16 g = r.u16(at + 4 + size_t(mid) * 2);
      if (g == glyph) return mid;
      if (g < glyph) lo = mid + 1;
      else hi = mid - 1;
    }
    return -1;
  }
  if (format == 2) {
    for (int lo = 0, hi = count - 1; lo <= hi && !r.failed();) {
      const int mid = (lo + hi) / 2;
      const size_t range = at + 4 + size_t(mid) * 6;
      const quint16 start = r.u16(range), end = r.u16(range + 2);
      if (glyph < start) hi = mid - 1;
      else if (glyph > end) lo = mid + 1;
      else return r.u16(range + 4) + int(glyph - start);
    }
    return -1;
  }
  r.fail();
  return -1;
}

// The class of `glyph` in the class definition at `at` (0 for glyphs it does not list).
int glyphClass(TableReader& r, size_t at, quint32 glyph) {
  const quint16 format = r.u16(at);
  if (format == 1) {
    const quint16 start = r.u16(at + 2), count = r.u16(at + 4);
    return glyph >= start && glyph < quint32(start) + count ? r.u16(at + 6 + size_t(glyph - start) * 2) : 0;
  }
  if (format == 2) {
    const quint16 count = r.u16(at + 2);
    for (int lo = 0, hi = count - 1; lo <= hi && !r.failed();) {
      const int mid = (lo + hi) / 2;
      const size_t range = at + 4 + size_t(mid) * 6;
      if (glyph < r.u16(range)) hi = mid - 1;
      else if (glyph > r.u16(range + 2)) lo = mid + 1;
      else return r.u16(range + 4);
    }
    return 0;
  }
  r.fail();
  return 0;
}

// Whether the value record of `format` at `at` moves nothing (device tables count as moving).
bool zeroValue(TableReader& r, size_t at, quint16 format) {
  for (int k = 0; k < std::popcount(format); ++k)
    if (r.u16(at + size_t(k) * 2) != 0) return false;
  return true;
}

// Features the shaper may apply to left-to-right horizontal text that asks for none: those
// always on, those of the default and Latin shapers, and the direction's. Fractions are left
// out: they apply only around U+2044.
bool defaultFeature(quint32 tag) {
  static constexpr char tags[][5] = {"abvm", "blwm", "ccmp", "locl", "mark", "mkmk", "rlig", "calt", "clig", "curs", "dist", "kern",
                                     "liga", "rclt", "rvrn", "ltra", "ltrm", "rand", "trak", "Harf", "HARF", "Buzz", "BUZZ"};
  const char t[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
  return std::any_of(std::begin(tags), std::end(tags), [&](const char* d) { return std::memcmp(d, t, 4) == 0; });
}

// Finds, in the GSUB or GPOS table `table`, what the default features' lookups could do to
// text of the glyphs in `glyphs` (0: the font has no glyph): a glyph some rule other than a
// pair adjustment starts at loses `inert`, and a pair some pair adjustment moves is set in
// `moved` ([first * n + second]). False when the table cannot be read to the end or holds
// something this does not follow (feature variations, lookups that skip base glyphs).
template <size_t N>
bool scanLayoutTable(const QByteArray& table, bool positioning, const std::array<quint32, N>& glyphs,
                     std::array<bool, N>& inert, std::vector<quint8>& moved) {
  if (table.isEmpty()) return true;
  TableReader r(table);
  const quint16 major = r.u16(0), minor = r.u16(2);
  if (major != 1 || (minor >= 1 && r.u32(10) != 0)) return false;
  const size_t scripts = r.u16(4), features = r.u16(6), lookups = r.u16(8);
  // Every language system of every script: which one the shaper picks is not followed here.
  // Per feature: 1 when on by default, 2 when some language system uses it that way.
  std::vector<quint8> used(r.u16(features));
  for (size_t f = 0; f < used.size(); ++f) used[f] = defaultFeature(r.u32(features + 2 + f * 6));
  auto useFeatures = [&](size_t langSys) {
    const quint16 required = r.u16(langSys + 2), count = r.u16(langSys + 4);
    if (required != 0xFFFF && required < used.size()) used[required] = 2;
    for (size_t k = 0; k < count; ++k) {
      const quint16 f = r.u16(langSys + 6 + k * 2);
      if (f < used.size() && used[f]) used[f] = 2;
    }
  };
  for (size_t s = 0, n = r.u16(scripts); s < n && !r.failed(); ++s) {
    const size_t script = scripts + r.u16(scripts + 2 + s * 6 + 4);
    if (const quint16 def = r.u16(script)) useFeatures(script + def);
    for (size_t l = 0, m = r.u16(script + 2); l < m && !r.failed(); ++l) useFeatures(script + r.u16(script + 4 + l * 6 + 4));
  }
  std::vector<quint8> lookupUsed(r.u16(lookups));
  for (size_t f = 0; f < used.size() && !r.failed(); ++f) {
    if (used[f] != 2) continue;
    const size_t feature = features + r.u16(features + 2 + f * 6 + 4);
    for (size_t k = 0, n = r.u16(feature + 2); k < n; ++k) {
      const quint16 l = r.u16(feature + 4 + k * 2);
      if (l < lookupUsed.size()) lookupUsed[l] = 1;
    }
  }
  constexpr size_t n = N;
  // Each glyph back to the characters set in it (chained through `sameAfter`).
  std::vector<int> firstOf(size_t(*std::max_element(glyphs.begin(), glyphs.end())) + 1, -1);
  std::array<int, N> sameAfter;
  for (size_t g = n; g-- > 0;) {
    sameAfter[g] = glyphs[g] ? firstOf[glyphs[g]] : -1;
    if (glyphs[g]) firstOf[glyphs[g]] = int(g);
  }
  // The rule's first glyph: a rule starts only at a glyph its first coverage holds.
  // Calls `f(glyph, index)` for the entries of the coverage at `at` that are glyphs of ours,
  // walking only those up to the largest of them (printable ASCII comes early in a font).
  auto eachCovered = [&](size_t at, auto&& f) {
    if (!ordered(r, at, false)) {
      r.fail();
      return;
    }
    const quint16 format = r.u16(at), count = r.u16(at + 2);
    const size_t last = firstOf.size() - 1;
    if (format == 1) {
      for (size_t k = 0; k < count && !r.failed(); ++k) {
        const size_t glyph = r.u16(at + 4 + k * 2);
        if (glyph > last) break;
        if (firstOf[glyph] >= 0) f(glyph, k);
      }
    } else if (format == 2) {
      for (size_t k = 0; k < count && !r.failed(); ++k) {
        const size_t start = r.u16(at + 4 + k * 6), end = r.u16(at + 6 + k * 6), index = r.u16(at + 8 + k * 6);
        if (start > last) break;
        for (size_t glyph = start; glyph <= std::min(end, last); ++glyph)
          if (firstOf[glyph] >= 0) f(glyph, index + glyph - start);
      }
    } else {
      r.fail();
    }
  };
  auto startsAt = [&](size_t coverage) {
    eachCovered(coverage, [&](size_t glyph, size_t) {
      for (int c = firstOf[glyph]; c >= 0; c = sameAfter[size_t(c)]) inert[size_t(c)] = false;
    });
  };
  auto holdsOurs = [&](size_t coverage) {
    bool any = false;
    eachCovered(coverage, [&](size_t, size_t) { any = true; });
    return any;
  };
  // A rule of coverages (a format 3 context) matches only where every coverage after the
  // first holds a glyph of ours: text of our glyphs alone has no other.
  auto rulesAt = [&](size_t base, size_t list, size_t from, bool& possible) {
    for (size_t k = from, count = r.u16(list); k < count && possible && !r.failed(); ++k)
      possible = holdsOurs(base + r.u16(list + 2 + k * 2));
  };
  const quint16 extension = positioning ? 9 : 7, pair = positioning ? 2 : 0;
  for (size_t l = 0; l < lookupUsed.size() && !r.failed(); ++l) {
    if (!lookupUsed[l]) continue;
    const size_t lookup = lookups + r.u16(lookups + 2 + l * 2);
    const quint16 lookupType = r.u16(lookup), flags = r.u16(lookup + 2);
    if (flags & 0x2) return false;  // skips base glyphs: pairs would form across them
    for (size_t k = 0, count = r.u16(lookup + 4); k < count && !r.failed(); ++k) {
      size_t sub = lookup + r.u16(lookup + 6 + k * 2);
      quint16 type = lookupType;
      if (type == extension) {
        if (r.u16(sub) != 1) return false;
        type = r.u16(sub + 2);
        sub += r.u32(sub + 4);
      }
      const quint16 format = r.u16(sub);
      if (format == 0 || format > 3 || (type == pair && format > 2)) return false;
      if (type == pair && format == 1) {
        const size_t coverage = sub + r.u16(sub + 2);
        if (!ordered(r, coverage, false)) return false;
        const quint16 f1 = r.u16(sub + 4), f2 = r.u16(sub + 6);
        const size_t record = 2 + size_t(std::popcount(f1) + std::popcount(f2)) * 2;
        for (size_t a = 0; a < n; ++a) {
          const int i = glyphs[a] ? coverageIndex(r, coverage, glyphs[a]) : -1;
          if (i < 0) continue;
          const size_t set = sub + r.u16(sub + 10 + size_t(i) * 2);
          for (size_t p = 0, m = r.u16(set); p < m && !r.failed(); ++p) {
            const size_t at = set + 2 + p * record;
            const quint16 second = r.u16(at);
            if (second >= firstOf.size() || firstOf[second] < 0) continue;
            if (zeroValue(r, at + 2, f1) && zeroValue(r, at + 2 + size_t(std::popcount(f1)) * 2, f2)) continue;
            for (int b = firstOf[second]; b >= 0; b = sameAfter[size_t(b)]) moved[a * n + size_t(b)] = 1;
          }
        }
      } else if (type == pair && format == 2) {
        const size_t coverage = sub + r.u16(sub + 2);
        const quint16 f1 = r.u16(sub + 4), f2 = r.u16(sub + 6);
        const size_t classes1 = sub + r.u16(sub + 8), classes2 = sub + r.u16(sub + 10);
        if (!ordered(r, coverage, false) || !ordered(r, classes1, true) || !ordered(r, classes2, true)) return false;
        const int count1 = r.u16(sub + 12), count2 = r.u16(sub + 14);
        const size_t record = size_t(std::popcount(f1) + std::popcount(f2)) * 2;
        std::array<int, N> second{}, first{};
        std::vector<quint8> here(n * n);
        // The first character of each second glyph's class: one record per class and row.
        std::array<size_t, N> classLead;
        std::vector<int> leadOf(size_t(count2), -1);
        for (size_t b = 0; b < n; ++b) {
          if ((second[b] = glyphClass(r, classes2, glyphs[b])) >= count2) return false;
          int& lead = leadOf[size_t(second[b])];
          if (lead < 0) lead = int(b);
          classLead[b] = size_t(lead);
        }
        for (size_t a = 0; a < n; ++a) {
          first[a] = -1;
          if (!glyphs[a] || coverageIndex(r, coverage, glyphs[a]) < 0) continue;
          if ((first[a] = glyphClass(r, classes1, glyphs[a])) >= count1) return false;
          // Glyphs of one class share a row: read it once.
          size_t same = 0;
          while (same < a && first[same] != first[a]) ++same;
          // Second glyphs of one class share a record: read it once per row.
          std::array<qint8, N> rowOf;
          rowOf.fill(-1);
          for (size_t b = 0; b < n; ++b) {
            bool m;
            if (same < a) {
              m = here[same * n + b];
            } else {
              if (classLead[b] < b) {
                m = rowOf[classLead[b]] > 0;
              } else {
                const size_t at = sub + 16 + (size_t(first[a]) * size_t(count2) + size_t(second[b])) * record;
                m = !zeroValue(r, at, f1) || !zeroValue(r, at + size_t(std::popcount(f1)) * 2, f2);
              }
              rowOf[b] = qint8(m);
            }
            here[a * n + b] = m;
            if (m) moved[a * n + b] = 1;
          }
        }
      } else if (!positioning && type == 4 && format == 1) {
        // A ligature starting at a glyph of ours forms only when all its other components
        // are ours too.
        const size_t coverage = sub + r.u16(sub + 2);
        eachCovered(coverage, [&](size_t glyph, size_t index) {
          const size_t set = sub + r.u16(sub + 6 + index * 2);
          for (size_t k = 0, m = r.u16(set); k < m && !r.failed(); ++k) {
            const size_t ligature = set + r.u16(set + 2 + k * 2);
            bool ours = true;
            for (size_t c = 1, components = r.u16(ligature + 2); c < components && ours; ++c) {
              const size_t component = r.u16(ligature + 4 + (c - 1) * 2);
              ours = component < firstOf.size() && firstOf[component] >= 0;
            }
            if (ours)
              for (int ch = firstOf[glyph]; ch >= 0; ch = sameAfter[size_t(ch)]) inert[size_t(ch)] = false;
          }
        });
      } else if (format <= 2 && ((type >= 1 && type <= (positioning ? 6 : 4)) || (!positioning && type == 8))) {
        startsAt(sub + r.u16(sub + 2));  // single, multiple, alternate, ligature; the mark of mark rules
      } else if (type == (positioning ? 7 : 5) && format <= 2) {
        startsAt(sub + r.u16(sub + 2));
      } else if (type == (positioning ? 7 : 5) && format == 3) {
        if (r.u16(sub + 2) == 0) return false;
        bool possible = true;  // the glyph count, then (after the lookup count) the coverages
        for (size_t k = 1, count = r.u16(sub + 2); k < count && possible && !r.failed(); ++k)
          possible = holdsOurs(sub + r.u16(sub + 6 + k * 2));
        if (possible) startsAt(sub + r.u16(sub + 6));
      } else if (type == (positioning ? 8 : 6) && format <= 2) {
        startsAt(sub + r.u16(sub + 2));
      } else if (type == (positioning ? 8 : 6) && format == 3) {
        const size_t backtrack = sub + 2, input = backtrack + 2 + size_t(r.u16(backtrack)) * 2;
        const size_t lookahead = input + 2 + size_t(r.u16(input)) * 2;
        if (r.u16(input) == 0) return false;
        bool possible = true;
        rulesAt(sub, backtrack, 0, possible);
        rulesAt(sub, input, 1, possible);
        rulesAt(sub, lookahead, 0, possible);
        if (possible) startsAt(sub + r.u16(input + 2));
      } else {
        return false;
      }
    }
  }
  return !r.failed();
}

}  // namespace

TextLayoutKey::TextLayoutKey(const TextSpan& text, const TextLayoutSettings& settings, double minWidth, double maxWidth)
    : text(text), settings(settings), minWidth(minWidth), maxWidth(maxWidth) {
  // The emoji family and pattern are left to the equality test: they rarely differ, and
  // hashing the family's name costs more than the rest of a short label's key.
  const TextLayoutSettings& s = this->settings;
  KeyHash h;
  h.add(quint64(s.align) << 8 | quint64(s.direction) << 1 | quint64(s.softWrap));
  h.add(s.ellipsis);
  h.add(s.scale);
  h.add(minWidth);
  h.add(maxWidth);
  h.add(s.maxLines ? std::optional<quint64>(quint64(*s.maxLines)) : std::nullopt);
  h.add(s.baseStyle);
  h.add(this->text);
  hash = h.value();
}

size_t qHash(const TextLayoutKey& k, size_t seed) { return ::qHash(quint64(k.hash), seed); }

size_t qHash(const TextLayoutCache::FontKey& k, size_t seed) {
  seed = hashOptional(k.family, seed);
  return hashOptional(k.letterSpacing, qHashMulti(seed, k.size, k.weight, k.italic, k.scale));
}

TextLayoutCache& TextLayoutCache::instance() {
  thread_local TextLayoutCache cache;
  return cache;
}

TextLayoutCache::TextLayoutCache() : _capacity(kDefaultLayouts), _fonts(kFonts) {
  _layouts.reserve(size_t(kDefaultLayouts));
  // Fonts added or removed change what a family resolves to.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [this] { clear(); });
}

void TextLayoutCache::unlink(Node& n) {
  Entry& e = n.second;
  (e.newer ? e.newer->second.older : _newest) = e.older;
  (e.older ? e.older->second.newer : _oldest) = e.newer;
  e.newer = e.older = nullptr;
}

void TextLayoutCache::pushNewest(Node& n, Clock::time_point now) {
  n.second.used = now;
  n.second.older = _newest;
  n.second.newer = nullptr;
  (_newest ? _newest->second.newer : _oldest) = &n;
  _newest = &n;
}

void TextLayoutCache::trim(Clock::time_point now) {
  // A layout being made is in the table but not yet on the list.
  const Clock::time_point unusedSince = now - _idleLife;
  while (_oldest && (qsizetype(_layouts.size()) > _capacity || _oldest->second.used < unusedSince)) {
    Node* oldest = _oldest;
    unlink(*oldest);
    _layouts.erase(_layouts.find(oldest->first));
  }
}

std::shared_ptr<const ShapedText> TextLayoutCache::find(const TextLayoutKey& key) {
  const auto it = _layouts.find(key);
  if (it == _layouts.end()) {
    ++_misses;
    return nullptr;
  }
  ++_hits;
  unlink(*it);
  pushNewest(*it, _now());
  return it->second.shaped;
}

void TextLayoutCache::insert(TextLayoutKey&& key, std::shared_ptr<const ShapedText> shaped) {
  if (_capacity <= 0) return;
  auto [it, added] = _layouts.try_emplace(std::move(key));
  if (!added) unlink(*it);
  it->second.shaped = std::move(shaped);
  const Clock::time_point now = _now();
  pushNewest(*it, now);
  trim(now);
}

const ResolvedFont& TextLayoutCache::font(const TextStyle& style, double textScale) {
  LastFont& last = lastFont;
  const quint64 generation = fontGeneration.load(std::memory_order_relaxed);
  if (last.generation == generation && last.scale == textScale && sameFont(last.style, style)) return last.font;
  const FontKey key{style.fontFamily, style.resolvedFontSize(), style.fontWeight.value_or(400),
                    style.italic.value_or(false), style.letterSpacing, textScale};
  ResolvedFont f;
  if (const ResolvedFont* cached = _fonts.object(key)) {
    f = *cached;
  } else {
    f.font = style.toFont(textScale);
    f.metrics = std::make_shared<QFontMetricsF>(f.font);
    _fonts.insert(key, new ResolvedFont(f));
  }
  last.generation = generation;
  last.style = style;
  last.scale = textScale;
  last.font = std::move(f);
  return last.font;
}

void TextLayoutCache::clear() {
  fontGeneration.fetch_add(1, std::memory_order_relaxed);
  _layouts.clear();
  _newest = _oldest = nullptr;
  _fonts.clear();
  _plain.clear();
}

PlainGlyphs& TextLayoutCache::plainGlyphs(const QFont& font) {
  for (auto& [f, g] : _plain)
    if (f == font) return *g;
  _plain.emplace_back(font, std::make_unique<PlainGlyphs>());
  return *_plain.back().second;
}

void PlainGlyphs::learn(const QString& text, const QTextLine& line, const QGlyphRun& run, QPointF origin) {
  const QList<quint32> glyphs = run.glyphIndexes();
  const QList<QPointF> positions = run.positions();
  if (glyphs.size() != text.size() || text.isEmpty()) return;  // a ligature, or glyphs left out
  if (!known) {
    const QRawFont font = run.rawFont();
    QString all;
    for (int c = kFirst; c < kFirst + kCount; ++c) all.append(QChar(c));
    const QList<quint32> own = font.glyphIndexesForString(all);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(own);
    if (own.size() != kCount || advances.size() != kCount) return;
    for (int c = 0; c < kCount; ++c) {
      glyph[size_t(c)] = own[c];
      advance[size_t(c)] = qRound64(advances[c].x() * 64);
    }
    raw = font;
    flags = run.flags();
    ascent = qRound64(line.ascent() * 64);
    descent = qRound64(line.descent() * 64);
    known = true;
  }
  if (run.rawFont() != raw || run.flags() != flags || qRound64(line.ascent() * 64) != ascent ||
      qRound64(line.descent() * 64) != descent)
    return;  // another engine (a fallback font) or other metrics: learn nothing
  // The origin as QTextLine keeps it (1/64 px, truncated); every glyph on its baseline.
  const qint64 x0 = qint64(origin.x() * 64.0), baseline = qint64(origin.y() * 64.0) + ascent;
  bool all = qRound64(positions[0].x() * 64) == x0;
  qint64 width = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const int c = text.at(i).unicode() - kFirst;
    const bool own = glyphs[i] == glyph[size_t(c)] && qRound64(positions[i].y() * 64) == baseline;
    width += advance[size_t(c)];
    if (!own) all = false;
    if (i + 1 == text.size()) break;
    const int d = text.at(i + 1).unicode() - kFirst;
    const bool same = own && glyphs[i + 1] == glyph[size_t(d)] &&
                      qRound64((positions[i + 1].x() - positions[i].x()) * 64) == advance[size_t(c)];
    if (same) {
      clean[size_t(c) * kCount + size_t(d)] = true;
      advanceSeen[size_t(c)] = true;
    } else {
      all = false;
    }
  }
  const int c = text.back().unicode() - kFirst;
  if (all && qRound64(line.naturalTextWidth() * 64) == width) cleanEnd[size_t(c)] = true;
  // The last glyph's advance, from the caret after it (the natural width adds the overhang of
  // its ink, a trailing space is left out of it).
  const qsizetype last = text.size() - 1;
  if (text.back() != QLatin1Char(' ') && glyphs[last] == glyph[size_t(c)] && qRound64(positions[last].y() * 64) == baseline &&
      qRound64((line.cursorToX(int(text.size())) - positions[last].x()) * 64) == advance[size_t(c)])
    advanceSeen[size_t(c)] = true;
}

void PlainGlyphs::prove() {
  proof = Proof::none;
  // Tables that set text without GSUB and GPOS (or beside them) are not followed.
  for (const char* table : {"morx", "mort", "kerx", "kern", "trak"})
    if (!raw.fontTable(table).isEmpty()) return;
  std::array<bool, kCount> inert;
  for (int c = 0; c < kCount; ++c) inert[size_t(c)] = glyph[size_t(c)] != 0;
  // Marks, ligatures and components may be skipped over by rules or lose their advance.
  const QByteArray gdef = raw.fontTable("GDEF");
  if (!gdef.isEmpty()) {
    TableReader r(gdef);
    if (const quint16 classes = r.u16(4)) {
      if (!ordered(r, classes, true)) return;
      for (int c = 0; c < kCount; ++c)
        if (glyphClass(r, classes, glyph[size_t(c)]) >= 2) inert[size_t(c)] = false;
    }
    if (r.failed()) return;
  }
  std::vector<quint8> moved(size_t(kCount) * kCount);
  if (!scanLayoutTable(raw.fontTable("GSUB"), false, glyph, inert, moved) ||
      !scanLayoutTable(raw.fontTable("GPOS"), true, glyph, inert, moved))
    return;
  this->inert = inert;
  this->moved = std::move(moved);
  proof = Proof::done;
}

void TextLayoutCache::setCapacity(qsizetype layouts) {
  _capacity = std::max<qsizetype>(layouts, 0);
  trim(_now());
}

void TextLayoutCache::setIdleLife(Clock::duration life, Clock::time_point (*now)()) {
  _idleLife = life;
  _now = now;
  trim(_now());
}

}  // namespace tk
