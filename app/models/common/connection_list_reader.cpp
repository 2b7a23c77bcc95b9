#include "app/models/common/connection_list_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

namespace ov {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The walk met something it leaves to the general reader.
struct NeedsGeneralReader {};

// The keys that each record's fromJson requires (missing or null fails the read).
template <class R>
constexpr std::array<std::string_view, 0> kRequiredKeys{};
template <>
constexpr std::array<std::string_view, 6> kRequiredKeys<TrackerInfo>{"id",    "start",       "metadata",
                                                                     "chains", "rule", "rulePayload"};
template <>
constexpr std::array<std::string_view, 1> kRequiredKeys<ConnectionTiming>{"accepted"};
template <>
constexpr std::array<std::string_view, 1> kRequiredKeys<ConnectionFailure>{"kind"};
template <>
constexpr std::array<std::string_view, 2> kRequiredKeys<ConnectionEnd>{"reason", "endedAt"};

// As fromUtf8 converts Json texts; a text that starts with a byte-order mark goes through it.
QString textFrom(std::string_view s) {
  if (s.size() >= 3 && s[0] == '\xEF' && s[1] == '\xBB' && s[2] == '\xBF') return fromUtf8(std::string(s));
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The tree's value as the general reader sees it: integers that fit 64 bits signed as such,
// larger ones unsigned, other numbers as doubles; a key given twice keeps its first place and
// takes the last value.
Json jsonOf(element e) {
  switch (e.type()) {
    case element_type::ARRAY: {
      Json out = Json::array();
      for (element item : simdjson::dom::array(e)) out.push_back(jsonOf(item));
      return out;
    }
    case element_type::OBJECT: {
      Json out = Json::object();
      for (auto field : simdjson::dom::object(e)) out[std::string(field.key)] = jsonOf(field.value);
      return out;
    }
    case element_type::INT64: return int64_t(e);
    case element_type::UINT64: return uint64_t(e);
    case element_type::DOUBLE: return double(e);
    case element_type::STRING: return std::string(std::string_view(e));
    case element_type::BOOL: return bool(e);
    case element_type::NULL_VALUE: return nullptr;
  }
  return nullptr;
}

int digitsAt(std::string_view s, size_t at, size_t count) {
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// The form the core writes, "2024-05-06T07:08:09.123456789+08:00" (a space for the "T", any
// fraction, "Z" or an offset "±HH:MM", or no zone for local time), read as DateTime::tryParse
// reads it; none for any other form, which tryParse then reads.
std::optional<DateTime> commonIsoDateTime(std::string_view s) {
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' ||
      s[16] != ':')
    return std::nullopt;
  const int year = digitsAt(s, 0, 4), month = digitsAt(s, 5, 2), day = digitsAt(s, 8, 2);
  const int hour = digitsAt(s, 11, 2), minute = digitsAt(s, 14, 2), second = digitsAt(s, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  size_t i = 19;
  int micros = 0;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    const size_t from = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (i - from < 6) micros = micros * 10 + (s[i] - '0');
      ++i;
    }
    if (i == from) return std::nullopt;
    for (size_t k = std::min<size_t>(i - from, 6); k < 6; ++k) micros *= 10;
  }
  qint64 offsetMinutes = 0;
  bool zoned = false;
  if (i + 1 == s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    zoned = true;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    const int h = digitsAt(s, i + 1, 2), m = digitsAt(s, i + 4, 2);
    if (h < 0 || m < 0) return std::nullopt;
    offsetMinutes = (s[i] == '-' ? -1 : 1) * qint64(h * 60 + m);
    zoned = true;
  } else if (i != s.size()) {
    return std::nullopt;
  }
  if (!zoned) return DateTime::local(year, month, day, hour, minute, second, micros / 1000, micros % 1000);
  const auto utc = DateTime::utc(year, month, day, hour, minute, second, micros / 1000, micros % 1000);
  if (!utc) return std::nullopt;
  return DateTime::fromMicrosecondsSinceEpoch(utc->microsecondsSinceEpoch() - offsetMinutes * 60'000'000, true);
}

// Texts that many connections share (a transport, a port, a process, a rule, a proxy) are made
// once per answer and shared, which saves most allocations of a large answer. Active while an
// answer is read on this thread.
class SharedTexts {
 public:
  SharedTexts() {
    _texts.reserve(512);
    _previous = std::exchange(_current, this);
  }
  ~SharedTexts() { _current = _previous; }
  SharedTexts(const SharedTexts&) = delete;
  SharedTexts& operator=(const SharedTexts&) = delete;

  static QString textOf(std::string_view s) {
    if (!_current || s.size() > 64) return textFrom(s);
    auto [it, made] = _current->_texts.try_emplace(s);
    if (made) it->second = textFrom(s);
    return it->second;
  }

 private:
  std::unordered_map<std::string_view, QString> _texts;  // over the tree's own buffer
  SharedTexts* _previous = nullptr;
  static thread_local SharedTexts* _current;
};
thread_local SharedTexts* SharedTexts::_current = nullptr;

// The keys of the texts that many connections share.
constexpr std::string_view kSharedTextKeys[] = {
    "network",      "destinationPort", "process",     "processPath",      "rule",
    "rulePayload",  "chains",          "sourceGeoIP", "destinationGeoIP", "destinationIPASN",
    "sourceIPASN",  "specialRules",    "specialProxy"};
constexpr bool isSharedTextKey(std::string_view key) {
  return std::find(std::begin(kSharedTextKeys), std::end(kSharedTextKeys), key) != std::end(kSharedTextKeys);
}

template <class T>
struct Fast;

template <class T>
T readFast(element e) {
  return Fast<T>::read(e);
}

template <>
struct Fast<QString> {
  static QString read(element e) {
    std::string_view s;
    if (e.get_string().get(s)) throw NeedsGeneralReader{};
    return textFrom(s);
  }
};

// A text, or the texts of a list, shared with equal ones of the same answer.
template <class T>
struct Shared;

template <>
struct Fast<Shared<QString>> {
  static QString read(element e) {
    std::string_view s;
    if (e.get_string().get(s)) throw NeedsGeneralReader{};
    return SharedTexts::textOf(s);
  }
};

template <>
struct Fast<Shared<QList<QString>>> {
  static QList<QString> read(element e) {
    simdjson::dom::array items;
    if (e.get_array().get(items)) throw NeedsGeneralReader{};
    QList<QString> out;
    out.reserve(qsizetype(items.size()));
    for (element item : items) out.append(Fast<Shared<QString>>::read(item));
    return out;
  }
};

template <>
struct Fast<bool> {
  static bool read(element e) {
    bool b = false;
    if (e.get_bool().get(b)) throw NeedsGeneralReader{};
    return b;
  }
};

// Any number; the fraction is dropped and values beyond the range clamp to it.
template <>
struct Fast<qint64> {
  static qint64 read(element e) {
    switch (e.type()) {
      case element_type::INT64: return int64_t(e);
      case element_type::UINT64: return std::numeric_limits<qint64>::max();  // only beyond qint64
      case element_type::DOUBLE: {
        const double d = std::trunc(double(e));
        if (d >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
        if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
        return qint64(d);
      }
      default: throw NeedsGeneralReader{};
    }
  }
};

template <>
struct Fast<DateTime> {
  static DateTime read(element e) {
    std::string_view s;
    if (e.get_string().get(s)) throw NeedsGeneralReader{};
    if (auto dt = commonIsoDateTime(s)) return *dt;
    if (auto dt = DateTime::tryParse(textFrom(s))) return *dt;
    throw NeedsGeneralReader{};
  }
};

template <RecordEnum E>
  requires(!EnumWithFallback<E>)
struct Fast<E> {
  static E read(element e) {
    std::string_view s;
    if (e.get_string().get(s)) throw NeedsGeneralReader{};
    if (auto v = enumFromWire<E>(s)) return *v;
    throw NeedsGeneralReader{};
  }
};

template <class T>
struct Fast<std::optional<T>> {
  static std::optional<T> read(element e) {
    if (e.is_null()) return std::nullopt;
    return readFast<T>(e);
  }
};

template <class T>
struct Fast<QList<T>> {
  static QList<T> read(element e) {
    simdjson::dom::array items;
    if (e.get_array().get(items)) throw NeedsGeneralReader{};
    QList<T> out;
    out.reserve(qsizetype(items.size()));
    for (element item : items) out.append(readFast<T>(item));
    return out;
  }
};

template <Record R>
constexpr size_t kFieldCount = fieldCount<R>;

// The JSON key of each field, empty for a field that is not read.
template <Record R>
constexpr auto keysOf() {
  std::array<std::string_view, kFieldCount<R>> keys{};
  size_t i = 0;
  forEachField<R>([&](const auto& f) { keys[i++] = (f.flags & (kNoJson | kWriteOnly)) ? std::string_view() : f.key; });
  return keys;
}

// Per field: whether its texts are shared with equal ones of the same answer.
template <Record R>
constexpr auto sharedTextsOf() {
  std::array<bool, kFieldCount<R>> shared{};
  size_t i = 0;
  forEachField<R>([&](const auto& f) { shared[i++] = isSharedTextKey(f.key); });
  return shared;
}

template <Record R, class Fn>
void visitField(size_t index, Fn&& fn) {
  size_t i = 0;
  forEachField<R>([&](const auto& f) {
    if (i++ == index) fn(f);
  });
}

// A record: every declared key read where it stands, missing and null keys at their defaults.
template <Record R>
struct Fast<R> {
  static_assert(kFieldCount<R> <= 32);
  static constexpr auto kKeys = keysOf<R>();
  static constexpr auto kShared = sharedTextsOf<R>();

  // The field of a key, kFieldCount when none; the key after the last one is tried first, as
  // the core writes the keys in declaration order.
  static size_t fieldOf(std::string_view key, size_t expected) {
    if (expected < kKeys.size() && kKeys[expected] == key && !key.empty()) return expected;
    for (size_t k = 0; k < kKeys.size(); ++k)
      if (kKeys[k] == key && !key.empty()) return k;
    return kKeys.size();
  }

  static R read(element e) {
    simdjson::dom::object object;
    if (e.get_object().get(object)) throw NeedsGeneralReader{};
    R r{};
    quint32 seen = 0;   // by field index
    quint32 given = 0;  // not null
    size_t expected = 0;
    for (auto member : object) {
      const size_t index = fieldOf(member.key, expected);
      if (index == kKeys.size()) continue;
      expected = index + 1;
      if (seen & (1u << index)) throw NeedsGeneralReader{};  // a key given twice
      seen |= 1u << index;
      if (member.value.is_null()) continue;
      given |= 1u << index;
      visitField<R>(index, [&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        if (f.read) {
          try {
            r.*(f.member) = f.read(jsonOf(member.value));
          } catch (const JsonReadError&) {
            throw NeedsGeneralReader{};
          }
        } else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QList<QString>>) {
          r.*(f.member) = kShared[index] ? Fast<Shared<T>>::read(member.value) : readFast<T>(member.value);
        } else {
          r.*(f.member) = readFast<T>(member.value);
        }
      });
    }
    for (std::string_view key : kRequiredKeys<R>)
      if (!(given & (1u << fieldOf(key, 0)))) throw NeedsGeneralReader{};
    return r;
  }
};


}  // namespace

QList<TrackerInfo> trackerInfosOfText(std::string_view text) {
  thread_local simdjson::dom::parser parser;
  element root;
  if (parser.parse(text.data(), text.size()).get(root)) return trackerInfosOf(Json::parse(text));
  simdjson::dom::object top;
  if (root.get_object().get(top)) return {};
  // The last "connections" counts, as in the general tree.
  std::optional<element> connections;
  for (auto member : top)
    if (member.key == "connections") connections = member.value;
  simdjson::dom::array items;
  if (!connections || connections->get_array().get(items)) return {};
  SharedTexts shared;
  QList<TrackerInfo> out;
  out.reserve(qsizetype(items.size()));
  qsizetype i = 0;
  for (element item : items) {
    if (item.is_object()) {
      try {
        out.append(readFast<TrackerInfo>(item));
      } catch (const NeedsGeneralReader&) {
        try {
          out.append(TrackerInfo::fromJson(jsonOf(item)));
        } catch (const JsonReadError& e) {
          throw e.under(QStringLiteral("[%1]").arg(i)).under(QStringLiteral("connections"));
        }
      }
    }
    ++i;
  }
  return out;
}

}  // namespace ov
