#pragma once

// Record machinery: one field list per record drives equality, hashing, copy-with, strict JSON
// reading and writing (keys, defaults, order) and the masked text form.
//
//   struct Ntp {
//     bool enable = false;                     // defaults are the member initialisers
//     qint64 port = 123;
//     QString dialerProxy;
//     OV_RECORD(Ntp, field("enable", &Ntp::enable),
//                    field("port", &Ntp::port),
//                    field("dialerProxy", "dialer-proxy", &Ntp::dialerProxy))
//   };
//
//   Ntp n = ov::fromJson<Ntp>(json);            // throws JsonReadError naming the key path
//   Json j = ov::toJson(n);                     // every key, declaration order
//   Ntp m = ov::with(n, &Ntp::port, 124);       // copy-with; std::nullopt clears an optional
//   QString s = ov::textOf(n);                  // Ntp(enable: false, port: 123, dialerProxy: )
//
// Reading rules: a missing key or null takes the field's default; integer fields take any JSON
// number and drop the fraction; bools, texts, lists and objects must have their own JSON type;
// enumerations are read by wire name (unknown names fail unless the enumeration declares a
// fallback); undeclared keys are ignored. Writing: every key in declaration order, absent
// optionals as null (unless the field says kOmitIfAbsent).

#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/common/json.h"
#include "app/common/ordered_map.h"

namespace ov {

// ---------------------------------------------------------------------------------------------
// Errors

// A strict reader's failure. `path` names the value (dns.nameserver[2]); `problem` says what is
// wrong with it.
class JsonReadError : public std::runtime_error {
 public:
  JsonReadError(QString path, QString problem)
      : std::runtime_error(compose(path, problem).toStdString()),
        _path(std::move(path)),
        _problem(std::move(problem)) {}

  const QString& path() const { return _path; }
  const QString& problem() const { return _problem; }

  // The same failure seen from the enclosing value: key "dns" turns "nameserver" into
  // "dns.nameserver"; an index segment such as "[2]" is appended without a dot.
  JsonReadError under(const QString& segment) const {
    if (_path.isEmpty()) return {segment, _problem};
    if (_path.startsWith(u'[')) return {segment + _path, _problem};
    return {segment + u'.' + _path, _problem};
  }

 private:
  static QString compose(const QString& path, const QString& problem) {
    return path.isEmpty() ? problem : path + QStringLiteral(": ") + problem;
  }
  QString _path;
  QString _problem;
};

QString jsonTypeName(const Json& j);
[[noreturn]] void throwWrongType(const char* expected, const Json& got);

// ---------------------------------------------------------------------------------------------
// Enumerations

template <class E>
struct EnumEntry {
  E value;
  std::string_view name;  // the code name, used by the text form ("LogLevel.info")
  std::string_view wire;  // the name under which the value is stored and sent
};

// Specialise per enumeration:
//   template <> struct EnumTraits<LogLevel> {
//     static constexpr std::string_view typeName = "LogLevel";
//     static constexpr std::array<EnumEntry<LogLevel>, 5> entries{{ {LogLevel::debug, "debug",
//     "debug"}, ... }};
//     // optional: static constexpr LogLevel fallback = LogLevel::info;
//   };
// Entries are in declared order.
template <class E>
struct EnumTraits;

template <class E>
concept RecordEnum = std::is_enum_v<E> && requires { EnumTraits<E>::entries; };

template <class E>
concept EnumWithFallback = RecordEnum<E> && requires { EnumTraits<E>::fallback; };

template <RecordEnum E>
constexpr auto enumValues() {
  std::array<E, EnumTraits<E>::entries.size()> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = EnumTraits<E>::entries[i].value;
  return out;
}

template <RecordEnum E>
constexpr const EnumEntry<E>* enumEntry(E e) {
  for (const auto& entry : EnumTraits<E>::entries)
    if (entry.value == e) return &entry;
  return nullptr;
}

template <RecordEnum E>
QString enumName(E e) {
  const auto* entry = enumEntry(e);
  return entry ? QString::fromUtf8(entry->name.data(), qsizetype(entry->name.size())) : QString();
}

template <RecordEnum E>
QString enumWire(E e) {
  const auto* entry = enumEntry(e);
  return entry ? QString::fromUtf8(entry->wire.data(), qsizetype(entry->wire.size())) : QString();
}

template <RecordEnum E>
std::optional<E> enumFromWire(std::string_view wire) {
  for (const auto& entry : EnumTraits<E>::entries)
    if (entry.wire == wire) return entry.value;
  return std::nullopt;
}

template <RecordEnum E>
std::optional<E> enumFromWire(const QString& wire) {
  return enumFromWire<E>(std::string_view(wire.toStdString()));
}

template <RecordEnum E>
std::optional<E> enumFromName(std::string_view name) {
  for (const auto& entry : EnumTraits<E>::entries)
    if (entry.name == name) return entry.value;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Fields

enum FieldFlag : unsigned {
  kSecret = 1u << 0,        // text form shows "***"
  kNoJson = 1u << 1,        // neither read nor written
  kOmitIfAbsent = 1u << 2,  // an empty optional writes no key at all
  kWriteOnly = 1u << 3,     // written, never read back
  // Equality and hash treat every map inside the value, JSON objects included and at any depth,
  // as a set of key-value pairs: key order counts for neither. Lists still compare in order.
  kUnorderedMaps = 1u << 4,
};

template <class R, class T>
struct RecordField {
  using Record = R;
  using Type = T;
  std::string_view name;  // member name, for the text form
  std::string_view key;   // JSON key
  T R::*member;
  unsigned flags = 0;
  // Optional custom conversions for fields with special rules.
  T (*read)(const Json&) = nullptr;
  Json (*write)(const T&) = nullptr;
};

// field("name", &R::name)               JSON key equals the name
// field("name", "json-key", &R::name)
// field("name", "json-key", &R::name, kSecret)
template <class R, class T>
constexpr RecordField<R, T> field(std::string_view name, T R::*member, unsigned flags = 0) {
  return RecordField<R, T>{name, name, member, flags};
}
template <class R, class T>
constexpr RecordField<R, T> field(std::string_view name, std::string_view key, T R::*member,
                            unsigned flags = 0) {
  return RecordField<R, T>{name, key, member, flags};
}
template <class R, class T>
constexpr RecordField<R, T> field(std::string_view name, std::string_view key, T R::*member,
                            unsigned flags, T (*read)(const Json&), Json (*write)(const T&)) {
  return RecordField<R, T>{name, key, member, flags, read, write};
}
// A field with its own reader only; it is written as its type always is.
template <class R, class T>
constexpr RecordField<R, T> field(std::string_view name, std::string_view key, T R::*member,
                            unsigned flags, std::type_identity_t<T> (*read)(const Json&)) {
  return RecordField<R, T>{name, key, member, flags, read, nullptr};
}

// The field list of a record: a flat, indexed holder of its fields. std::tuple would do, but
// its constructors' constraints cost more to compile than everything else a record generates,
// in every unit that compares, hashes or converts one.
namespace detail {
template <size_t I, class F>
struct FieldSlot {
  F field;
};
template <class Indices, class... F>
struct FieldListOf;
template <size_t... I, class... F>
struct FieldListOf<std::index_sequence<I...>, F...> : FieldSlot<I, F>... {
  static constexpr size_t size = sizeof...(F);
  constexpr explicit FieldListOf(F... f) : FieldSlot<I, F>{f}... {}
  template <class Fn>
  constexpr void forEach(Fn& fn) const {
    (fn(static_cast<const FieldSlot<I, F>&>(*this).field), ...);
  }
};
}  // namespace detail

template <class... F>
using FieldList = detail::FieldListOf<std::index_sequence_for<F...>, F...>;

template <class... F>
constexpr FieldList<F...> fieldList(F... fields) {
  return FieldList<F...>(fields...);
}

template <class R>
concept Record = requires {
  { R::recordName() } -> std::convertible_to<std::string_view>;
  R::recordFields();
};

// Declares the field list and the generated members of a record. Place inside the struct.
#define OV_RECORD(Type, ...) OV_RECORD_NAMED(Type, #Type, __VA_ARGS__)

// The same for a record whose name in the text form is not its type's own: a template that
// stands for several kinds of one shape, each named by its template argument.
//
// Equality and hash are templates with nothing to deduce (Self is always Type; the arguments
// convert as to any `const Type&`): a plain friend's body would instantiate the record's whole
// comparison and hash, nested records included, in every unit that sees the record, used or
// not; a template's body only where it is called.
#define OV_RECORD_NAMED(Type, name, ...)                                                  \
  static constexpr std::string_view recordName() { return name; }                         \
  static constexpr auto recordFields() { return ::ov::fieldList(__VA_ARGS__); }           \
  template <class Self = Type>                                                            \
  friend bool operator==(const Type& a, const Type& b) {                                  \
    return ::ov::recordEquals<Self>(a, b);                                                \
  }                                                                                       \
  template <class Self = Type>                                                            \
  friend size_t qHash(const Type& r, size_t seed = 0) {                                   \
    return ::ov::hashValue<Self>(r, seed);                                                \
  }

// Made once: building the list on every call costs more than comparing or hashing a record.
template <class R>
inline constexpr auto recordFieldList = R::recordFields();

template <class R>
inline constexpr size_t fieldCount = decltype(recordFieldList<R>)::size;

template <class R, class Fn>
constexpr void forEachField(Fn&& fn) {
  recordFieldList<R>.forEach(fn);
}

// ---------------------------------------------------------------------------------------------
// Hashing

inline size_t hashCombine(size_t seed, size_t h) {
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <class T>
size_t hashValue(const T& v, size_t seed = 0);
template <class T>
size_t unorderedHash(const T& v, size_t seed = 0);

namespace detail {
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<QList<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V>
struct IsMap<OrderedMap<K, V>> : std::true_type {};
template <class T>
struct IsSet : std::false_type {};
template <class T>
struct IsSet<OrderedSet<T>> : std::true_type {};
}  // namespace detail

template <class T>
size_t hashValue(const T& v, size_t seed) {
  if constexpr (Record<T>) {
    size_t h = hashCombine(seed, qHash(QLatin1StringView(T::recordName().data(),
                                                          qsizetype(T::recordName().size()))));
    forEachField<T>([&](const auto& f) {
      h = hashCombine(h, (f.flags & kUnorderedMaps) ? unorderedHash(v.*(f.member)) : hashValue(v.*(f.member)));
    });
    return h;
  } else if constexpr (detail::IsOptional<T>::value) {
    return v ? hashCombine(seed, hashValue(*v)) : hashCombine(seed, 0x5bd1e995u);
  } else if constexpr (detail::IsList<T>::value) {
    size_t h = hashCombine(seed, size_t(v.size()));
    for (const auto& item : v) h = hashCombine(h, hashValue(item));
    return h;
  } else if constexpr (detail::IsSet<T>::value) {
    size_t sum = 0;  // order-independent, as equality is
    for (const auto& item : v) sum += hashValue(item);
    return hashCombine(hashCombine(seed, size_t(v.size())), sum);
  } else if constexpr (detail::IsMap<T>::value) {
    size_t sum = 0;
    for (const auto& [k, val] : v) sum += hashCombine(hashValue(k), hashValue(val));
    return hashCombine(hashCombine(seed, size_t(v.size())), sum);
  } else if constexpr (std::is_same_v<T, Json>) {
    return hashCombine(seed, std::hash<std::string>{}(v.dump()));
  } else if constexpr (std::is_enum_v<T>) {
    return hashCombine(seed, size_t(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    return hashCombine(seed, ::qHash(double(v)));
  } else {
    using ::qHash;
    return hashCombine(seed, qHash(v));
  }
}

// JSON compared and hashed with objects as sets of members, deeply; arrays in order. Numbers
// compare by value (1 equals 1.0), so they hash by value too.
bool jsonEqualsUnordered(const Json& a, const Json& b);
size_t jsonHashUnordered(const Json& j, size_t seed = 0);

// Equality of a kUnorderedMaps field: maps by key whatever their order, lists in order, deeply.
// Nested records keep their own equality.
template <class T>
bool unorderedEquals(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, Json>) {
    return jsonEqualsUnordered(a, b);
  } else if constexpr (detail::IsOptional<T>::value) {
    return a.has_value() == b.has_value() && (!a || unorderedEquals(*a, *b));
  } else if constexpr (detail::IsList<T>::value) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
      if (!unorderedEquals(a[i], b[i])) return false;
    return true;
  } else if constexpr (detail::IsMap<T>::value) {
    if (a.size() != b.size()) return false;
    for (const auto& [k, val] : a) {
      const auto* other = b.find(k);
      if (!other || !unorderedEquals(val, *other)) return false;
    }
    return true;
  } else {
    return a == b;
  }
}

template <class T>
size_t unorderedHash(const T& v, size_t seed) {
  if constexpr (std::is_same_v<T, Json>) {
    return jsonHashUnordered(v, seed);
  } else if constexpr (detail::IsOptional<T>::value) {
    return v ? hashCombine(seed, unorderedHash(*v)) : hashCombine(seed, 0x5bd1e995u);
  } else if constexpr (detail::IsList<T>::value) {
    size_t h = hashCombine(seed, size_t(v.size()));
    for (const auto& item : v) h = hashCombine(h, unorderedHash(item));
    return h;
  } else if constexpr (detail::IsMap<T>::value) {
    size_t sum = 0;
    for (const auto& [k, val] : v) sum += hashCombine(hashValue(k), unorderedHash(val));
    return hashCombine(hashCombine(seed, size_t(v.size())), sum);
  } else {
    return hashValue(v, seed);
  }
}

template <Record R>
bool recordEquals(const R& a, const R& b) {
  bool equal = true;
  forEachField<R>([&](const auto& f) {
    if (!equal) return;
    const auto& x = a.*(f.member);
    const auto& y = b.*(f.member);
    if ((f.flags & kUnorderedMaps) ? !unorderedEquals(x, y) : !(x == y)) equal = false;
  });
  return equal;
}

// ---------------------------------------------------------------------------------------------
// Copy-with

template <class R, class T, class V>
R with(R r, T R::*member, V&& value) {
  r.*member = T(std::forward<V>(value));
  return r;
}

// ---------------------------------------------------------------------------------------------
// JSON conversion

// JsonCodec<T>::read(json) throws JsonReadError (with a path relative to the value);
// JsonCodec<T>::write(value) gives the JSON form. Specialise for types with their own form.
template <class T, class = void>
struct JsonCodec;

template <class T>
T readJsonValue(const Json& j) {
  return JsonCodec<T>::read(j);
}
template <class T>
Json writeJsonValue(const T& v) {
  return JsonCodec<T>::write(v);
}

template <>
struct JsonCodec<bool> {
  static bool read(const Json& j) {
    if (!j.is_boolean()) throwWrongType("a bool", j);
    return j.get<bool>();
  }
  static Json write(bool v) { return v; }
};

// Any JSON number; the fraction is dropped and values beyond the range clamp to it.
qint64 jsonToInt64(const Json& j);

template <class T>
struct JsonCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T read(const Json& j) {
    const qint64 v = jsonToInt64(j);
    if constexpr (sizeof(T) < sizeof(qint64)) {
      if (v < qint64(std::numeric_limits<T>::min()) || v > qint64(std::numeric_limits<T>::max()))
        throw JsonReadError({}, QStringLiteral("number out of range"));
    }
    return T(v);
  }
  static Json write(T v) { return v; }
};

template <>
struct JsonCodec<double> {
  static double read(const Json& j) {
    if (!j.is_number()) throwWrongType("a number", j);
    return j.get<double>();
  }
  static Json write(double v) { return v; }
};

template <>
struct JsonCodec<QString> {
  static QString read(const Json& j) {
    if (!j.is_string()) throwWrongType("a text", j);
    return fromUtf8(j.get_ref<const std::string&>());
  }
  static Json write(const QString& v) { return toUtf8(v); }
};

template <>
struct JsonCodec<Json> {
  static Json read(const Json& j) { return j; }
  static Json write(const Json& v) { return v; }
};

template <class T>
struct JsonCodec<std::optional<T>> {
  static std::optional<T> read(const Json& j) {
    if (j.is_null()) return std::nullopt;
    return JsonCodec<T>::read(j);
  }
  static Json write(const std::optional<T>& v) { return v ? JsonCodec<T>::write(*v) : Json(); }
};

template <class T>
struct JsonCodec<QList<T>> {
  static QList<T> read(const Json& j) {
    if (!j.is_array()) throwWrongType("a list", j);
    QList<T> out;
    out.reserve(qsizetype(j.size()));
    qsizetype i = 0;
    for (const auto& item : j) {
      try {
        out.append(JsonCodec<T>::read(item));
      } catch (const JsonReadError& e) {
        throw e.under(QStringLiteral("[%1]").arg(i));
      }
      ++i;
    }
    return out;
  }
  static Json write(const QList<T>& v) {
    Json out = Json::array();
    for (const auto& item : v) out.push_back(JsonCodec<T>::write(item));
    return out;
  }
};

template <class T>
struct JsonCodec<OrderedSet<T>> {
  static OrderedSet<T> read(const Json& j) {
    const auto list = JsonCodec<QList<T>>::read(j);
    return OrderedSet<T>(list.begin(), list.end());
  }
  static Json write(const OrderedSet<T>& v) { return JsonCodec<QList<T>>::write(v.items()); }
};

template <class V>
struct JsonCodec<OrderedMap<QString, V>> {
  static OrderedMap<QString, V> read(const Json& j) {
    if (!j.is_object()) throwWrongType("an object", j);
    OrderedMap<QString, V> out;
    for (auto it = j.begin(); it != j.end(); ++it) {
      const QString key = fromUtf8(it.key());
      try {
        out.insert(key, JsonCodec<V>::read(it.value()));
      } catch (const JsonReadError& e) {
        throw e.under(key);
      }
    }
    return out;
  }
  static Json write(const OrderedMap<QString, V>& v) {
    Json out = Json::object();
    for (const auto& [k, val] : v) out[toUtf8(k)] = JsonCodec<V>::write(val);
    return out;
  }
};

template <class E>
struct JsonCodec<E, std::enable_if_t<RecordEnum<E>>> {
  static E read(const Json& j) {
    if constexpr (EnumWithFallback<E>) {
      if (!j.is_string()) return EnumTraits<E>::fallback;
      return enumFromWire<E>(std::string_view(j.get_ref<const std::string&>()))
          .value_or(EnumTraits<E>::fallback);
    } else {
      if (!j.is_string()) throwWrongType("a text", j);
      const auto& s = j.get_ref<const std::string&>();
      if (auto e = enumFromWire<E>(std::string_view(s))) return *e;
      throw JsonReadError({}, QStringLiteral("unknown %1 value \"%2\"")
                                  .arg(QLatin1StringView(EnumTraits<E>::typeName.data(),
                                                         qsizetype(EnumTraits<E>::typeName.size())),
                                       fromUtf8(s)));
    }
  }
  static Json write(E e) { return toUtf8(enumWire(e)); }
};

// Generic strict reader of a record: starts from the defaults and reads each declared key.
template <Record R>
R readRecordFields(const Json& j) {
  if (!j.is_object()) throwWrongType("an object", j);
  R r{};
  forEachField<R>([&](const auto& f) {
    using T = typename std::decay_t<decltype(f)>::Type;
    if (f.flags & (kNoJson | kWriteOnly)) return;
    auto it = j.find(f.key);
    if (it == j.end() || it->is_null()) return;
    try {
      r.*(f.member) = f.read ? f.read(*it) : JsonCodec<T>::read(*it);
    } catch (const JsonReadError& e) {
      throw e.under(QString::fromUtf8(f.key.data(), qsizetype(f.key.size())));
    }
  });
  return r;
}

template <Record R>
Json writeRecordFields(const R& r) {
  Json out = Json::object();
  forEachField<R>([&](const auto& f) {
    using T = typename std::decay_t<decltype(f)>::Type;
    if (f.flags & kNoJson) return;
    const T& v = r.*(f.member);
    if constexpr (detail::IsOptional<T>::value) {
      if ((f.flags & kOmitIfAbsent) && !v) return;
    }
    out[std::string(f.key)] = f.write ? f.write(v) : JsonCodec<T>::write(v);
  });
  return out;
}

template <class R>
concept HasCustomReader = requires(const Json& j) {
  { R::fromJson(j) } -> std::same_as<R>;
};
template <class R>
concept HasCustomWriter = requires(const R& r) {
  { r.toJson() } -> std::same_as<Json>;
};

// A record may declare `static R fromJson(const Json&)` and/or `Json toJson() const` for special
// rules; nested fields of that type then use them.
template <class R>
struct JsonCodec<R, std::enable_if_t<Record<R>>> {
  static R read(const Json& j) {
    if constexpr (HasCustomReader<R>)
      return R::fromJson(j);
    else
      return readRecordFields<R>(j);
  }
  static Json write(const R& r) {
    if constexpr (HasCustomWriter<R>)
      return r.toJson();
    else
      return writeRecordFields(r);
  }
};

template <class T>
T fromJson(const Json& j) {
  return JsonCodec<T>::read(j);
}
template <class T>
Json toJson(const T& v) {
  return JsonCodec<T>::write(v);
}

// ---------------------------------------------------------------------------------------------
// Text form

// Numbers as the program has always printed them: integral doubles keep ".0".
QString doubleText(double v);

template <class T>
QString textOf(const T& v);

template <class T>
concept HasCustomText = requires(const T& v) {
  { v.toText() } -> std::same_as<QString>;
};
// Value types of the common layer that carry their own text form as toString() (DateTime).
template <class T>
concept HasToStringText = !Record<T> && requires(const T& v) {
  { v.toString() } -> std::same_as<QString>;
};

// "Type(field: value, ...)"; `special(fieldName)` may give a field's text itself (a masked
// address), otherwise secret fields show "***".
template <Record R, class Special>
QString recordTextWith(const R& r, Special&& special) {
  QString out = QString::fromUtf8(R::recordName().data(), qsizetype(R::recordName().size()));
  out += u'(';
  bool first = true;
  forEachField<R>([&](const auto& f) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    out += QString::fromUtf8(f.name.data(), qsizetype(f.name.size()));
    out += QStringLiteral(": ");
    if (std::optional<QString> own = special(f.name))
      out += *own;
    else
      out += (f.flags & kSecret) ? QStringLiteral("***") : textOf(r.*(f.member));
  });
  out += u')';
  return out;
}

template <Record R>
QString recordText(const R& r) {
  return recordTextWith(r, [](std::string_view) { return std::optional<QString>(); });
}

template <class T>
QString textOf(const T& v) {
  if constexpr (HasCustomText<T>) {
    return v.toText();
  } else if constexpr (Record<T>) {
    return recordText(v);
  } else if constexpr (std::is_same_v<T, QString>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
  } else if constexpr (std::is_integral_v<T>) {
    return QString::number(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return doubleText(double(v));
  } else if constexpr (RecordEnum<T>) {
    return QString::fromUtf8(EnumTraits<T>::typeName.data(), qsizetype(EnumTraits<T>::typeName.size())) +
           u'.' + enumName(v);
  } else if constexpr (detail::IsOptional<T>::value) {
    return v ? textOf(*v) : QStringLiteral("null");
  } else if constexpr (detail::IsList<T>::value || detail::IsSet<T>::value) {
    QString out = detail::IsList<T>::value ? QStringLiteral("[") : QStringLiteral("{");
    bool first = true;
    for (const auto& item : v) {
      if (!first) out += QStringLiteral(", ");
      first = false;
      out += textOf(item);
    }
    out += detail::IsList<T>::value ? u']' : u'}';
    return out;
  } else if constexpr (detail::IsMap<T>::value) {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto& [k, val] : v) {
      if (!first) out += QStringLiteral(", ");
      first = false;
      out += textOf(k) + QStringLiteral(": ") + textOf(val);
    }
    out += u'}';
    return out;
  } else if constexpr (std::is_same_v<T, Json>) {
    return fromUtf8(v.dump());
  } else if constexpr (HasToStringText<T>) {
    return v.toString();
  } else {
    static_assert(sizeof(T) == 0, "textOf: no text form for this type");
  }
}

// ---------------------------------------------------------------------------------------------
// One copy of a heavy record's machinery
//
// After a record used in many units (inside namespace ov):   OV_RECORD_EXTERN(Profile)
// and once in the record's own .cpp (inside namespace ov):    OV_RECORD_INSTANTIATE(Profile)
// Units that compare, hash, read, write or print the record then call that one copy instead of
// instantiating it, and the records nested in it, again. Callers spell everything as before.
#define OV_RECORD_INSTANCES_(prefix, Type)                       \
  prefix bool recordEquals<Type>(const Type&, const Type&);     \
  prefix size_t hashValue<Type>(const Type&, size_t);           \
  prefix Type readRecordFields<Type>(const Json&);              \
  prefix Json writeRecordFields<Type>(const Type&);             \
  prefix QString recordText<Type>(const Type&);                 \
  prefix Type fromJson<Type>(const Json&);                      \
  prefix Json toJson<Type>(const Type&);                        \
  prefix QString textOf<Type>(const Type&)
#define OV_RECORD_EXTERN(Type) OV_RECORD_INSTANCES_(extern template, Type)
#define OV_RECORD_INSTANTIATE(Type) OV_RECORD_INSTANCES_(template, Type)

}  // namespace ov
