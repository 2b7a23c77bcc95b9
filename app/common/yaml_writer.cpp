#include "app/common/yaml_writer.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <array>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/common/yaml_text.h"

namespace ov {

namespace {

using detail::decodeUtf8;
using detail::Decoded;

// An implicit key (with its quotes) may not be longer than this; longer ones get the explicit
// "? key" form. Counted in UTF-8 bytes, which never undercounts characters.
constexpr size_t kMaxImplicitKeyBytes = 1024;

// Per ASCII byte: 0 copies unchanged inside double quotes, 1 needs the slow path.
constexpr std::array<uint8_t, 256> makeQuotedTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = (c < 0x20 || c == '"' || c == '\\' || c >= 0x7f) ? 1 : 0;
  return t;
}
constexpr auto kQuotedSlow = makeQuotedTable();

// The writer's output: bytes appended inline, with one test for growth each.
class Out {
 public:
  void reserve(size_t n) {
    if (n > _buf.size()) _buf.resize(n);
  }
  size_t size() const { return _len; }
  const char* data() const { return _buf.data(); }
  std::string_view view() const { return {_buf.data(), _len}; }
  void clear() { _len = 0; }
  void truncate(size_t n) { _len = n; }

  Out& operator+=(char c) {
    ensure(1);
    _buf[_len++] = c;
    return *this;
  }
  Out& operator+=(std::string_view s) {
    append(s.data(), s.size());
    return *this;
  }
  void append(const char* p, size_t n) {
    ensure(n);
    std::memcpy(_buf.data() + _len, p, n);
    _len += n;
  }
  void append(const char* begin, const char* end) { append(begin, static_cast<size_t>(end - begin)); }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void append(size_t n, char c) {
    ensure(n);
    std::memset(_buf.data() + _len, c, n);
    _len += n;
  }

  std::string take() {
    _buf.resize(_len);
    _len = 0;
    return std::move(_buf);
  }

 private:
  void ensure(size_t n) {
    if (_len + n > _buf.size()) grow(n);
  }
  [[gnu::noinline]] void grow(size_t n) { _buf.resize(std::max(_buf.size() * 2, _len + n + 256)); }

  std::string _buf;  // its size is the capacity; _len bytes are written
  size_t _len = 0;
};

void appendEscape(Out& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (cp) {
    case 0: out += "\\0"; return;
    case 7: out += "\\a"; return;
    case 8: out += "\\b"; return;
    case 9: out += "\\t"; return;
    case 10: out += "\\n"; return;
    case 11: out += "\\v"; return;
    case 12: out += "\\f"; return;
    case 13: out += "\\r"; return;
    case 27: out += "\\e"; return;
    case 0x85: out += "\\N"; return;
    case 0x2028: out += "\\L"; return;
    case 0x2029: out += "\\P"; return;
    default: break;
  }
  if (cp > 0xFF) {
    out += "\\u";
    out += kHex[(cp >> 12) & 0xF];
    out += kHex[(cp >> 8) & 0xF];
    out += kHex[(cp >> 4) & 0xF];
    out += kHex[cp & 0xF];
  } else {
    out += "\\x";
    out += kHex[(cp >> 4) & 0xF];
    out += kHex[cp & 0xF];
  }
}

// Returns whether some bad byte or lone surrogate was written as U+FFFD.
bool writeDoubleQuoted(Out& out, std::string_view s) {
  bool repaired = false;
  out += '"';
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    const char* run = p;
    while (p < end && !kQuotedSlow[static_cast<uint8_t>(*p)]) ++p;
    out.append(run, p);
    if (p >= end) break;
    const auto c = static_cast<uint8_t>(*p);
    if (c == '"') {
      out += "\\\"";
      ++p;
      continue;
    }
    if (c == '\\') {
      out += "\\\\";
      ++p;
      continue;
    }
    if (c < 0x80) {  // controls and DEL
      appendEscape(out, c);
      ++p;
      continue;
    }
    const Decoded d = decodeUtf8(p, end);
    if (d.cp < 0) {
      out += "\xEF\xBF\xBD";
      repaired = true;
    } else if (d.cp >= 0xD800 && d.cp <= 0xDBFF) {
      // A high surrogate followed by a low one is one character: write it as proper UTF-8.
      const Decoded next = decodeUtf8(p + d.len, end);
      if (next.cp >= 0xDC00 && next.cp <= 0xDFFF) {
        detail::appendUtf8(out, 0x10000 + ((static_cast<char32_t>(d.cp) - 0xD800) << 10) +
                            (static_cast<char32_t>(next.cp) - 0xDC00));
        p += d.len + next.len;
        continue;
      }
      out += "\xEF\xBF\xBD";
      repaired = true;
    } else if (d.cp >= 0xDC00 && d.cp <= 0xDFFF) {
      out += "\xEF\xBF\xBD";
      repaired = true;
    } else if (detail::needsEscape(static_cast<char32_t>(d.cp))) {
      appendEscape(out, static_cast<char32_t>(d.cp));
    } else {
      out.append(p, d.len);
    }
    p += d.len;
  }
  out += '"';
  return repaired;
}

// Fit for a literal block: a line feed after the first character, not ending in two line feeds,
// not starting with a space, tab or line feed, and nothing that needs escaping. A leading line
// feed is refused because the first content line would then fix the block's indentation from
// whatever spaces begin the second line, which breaks the block.
bool fitsLiteral(std::string_view s) {
  if (s.size() < 2) return false;
  const char first = s.front();
  if (first == ' ' || first == '\t' || first == '\n') return false;
  if (s.size() >= 2 && s[s.size() - 1] == '\n' && s[s.size() - 2] == '\n') return false;
  if (s.find('\n', 1) == std::string_view::npos) return false;
  return !detail::anyNeedsEscape(s);
}

void writeLiteral(Out& out, std::string_view s, int indent) {
  if (s.back() == '\n') {
    out += '|';
    s.remove_suffix(1);
  } else {
    out += "|-";
  }
  size_t start = 0;
  while (true) {
    const size_t lf = s.find('\n', start);
    const std::string_view line = s.substr(start, lf == std::string_view::npos ? s.size() - start : lf - start);
    out += '\n';
    if (!line.empty()) {
      out.append(static_cast<size_t>(indent), ' ');
      out.append(line);
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
}

void writeStringScalar(Out& out, std::string_view s, int literalIndent) {
  if (fitsLiteral(s)) {
    writeLiteral(out, s, literalIndent);
  } else {
    writeDoubleQuoted(out, s);
  }
}

template <class Buffer>
void writeInt(Buffer& out, auto v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A letter, then letters, digits, "-" and "_".
bool isSimpleWord(std::string_view s) {
  if (s.empty() || s.size() > kMaxImplicitKeyBytes) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(s[0])) return false;
  for (char c : s) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
  }
  return true;
}

// Texts of YamlValue are UTF-16; lone surrogates keep their three-byte forms so that the quoted
// writer can tell them apart and replace them.
std::string toWtf8(const QString& s) { return detail::utf16ToUtf8(s, true); }

// ---- the two value kinds the writer walks -----------------------------------------------------

struct JsonAccess {
  using Node = Json;
  static bool isNonEmptyMap(const Json& v) { return v.is_object() && !v.empty(); }
  static bool isNonEmptyList(const Json& v) { return v.is_array() && !v.empty(); }
  template <class F>
  static void forEachEntry(const Json& v, F&& f) {
    for (const auto& [k, val] : v.get_ref<const Json::object_t&>()) f(k, val);
  }
  template <class F>
  static void forEachElement(const Json& v, F&& f) {
    for (const auto& e : v.get_ref<const Json::array_t&>()) f(e);
  }
};

struct YamlValueAccess {
  using Node = YamlValue;
  static bool isNonEmptyMap(const YamlValue& v) {
    const auto* m = std::get_if<YamlValue::Map>(&v.data());
    return m && !m->empty();
  }
  static bool isNonEmptyList(const YamlValue& v) {
    const auto* l = std::get_if<YamlValue::List>(&v.data());
    return l && !l->empty();
  }
  template <class F>
  static void forEachEntry(const YamlValue& v, F&& f) {
    for (const auto& [k, val] : std::get<YamlValue::Map>(v.data())) f(k, val);
  }
  template <class F>
  static void forEachElement(const YamlValue& v, F&& f) {
    for (const auto& e : std::get<YamlValue::List>(v.data())) f(e);
  }
};

Json yamlValueToJson(const YamlValue& v);

std::string keyTextOf(const YamlValue& key) {
  // Compound keys are written as the text of their JSON form.
  return yamlValueToJson(key).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string readBackKey(const std::string& key) { return detail::repairUtf8(key); }
std::string readBackKey(const YamlValue& key);

class Writer {
 public:
  explicit Writer(size_t reserve) { _out.reserve(reserve); }
  // Writes UTF-16 to `sink`: the UTF-8 text goes there chunk by chunk while it is still in cache,
  // so that no second buffer as large as the document is made and read again.
  explicit Writer(QString* sink, std::function<void(std::string_view)> onUtf8 = {})
      : _sink(sink), _onUtf8(std::move(onUtf8)) {
    _out.reserve(kChunkBytes + 4096);
  }

  template <class A>
  void document(const typename A::Node& v) {
    if (A::isNonEmptyMap(v)) {
      mapping<A>(v, 0, false);
    } else if (A::isNonEmptyList(v)) {
      sequence<A>(v, 0, false);
    } else {
      scalar(v, 2);
    }
  }

  std::string take() { return _out.take(); }
  void finish() {
    if (_sink) flush();
  }

 private:
  static constexpr size_t kChunkBytes = 64 * 1024;

  void indent(int n) { _out.append(static_cast<size_t>(n), ' '); }

  // Only between entries and elements: a long key is still rewritten inside _out.
  void maybeFlush() {
    if (_sink && _out.size() >= kChunkBytes) flush();
  }
  void flush() {
    if (_onUtf8) _onUtf8(_out.view());
    detail::appendUtf8AsUtf16(*_sink, _out.view());
    _out.clear();
  }

  template <class A>
  void mapping(const typename A::Node& v, int n, bool firstOnLine) {
    bool first = true;
    bool repaired = false;
    A::forEachEntry(v, [&](const auto& key, const typename A::Node& value) {
      if (!(first && firstOnLine)) indent(n);
      first = false;
      const size_t keyStart = _out.size();
      repaired |= writeKey(key, n);
      if (_out.size() - keyStart > kMaxImplicitKeyBytes) {
        std::string keyText(_out.data() + keyStart, _out.size() - keyStart);
        _out.truncate(keyStart);
        _out += "? ";
        _out += keyText;
        _out += '\n';
        indent(n);
      }
      _out += ':';
      if (A::isNonEmptyMap(value)) {
        _out += '\n';
        mapping<A>(value, n + 2, false);
      } else if (A::isNonEmptyList(value)) {
        _out += '\n';
        sequence<A>(value, n + 2, false);
      } else {
        _out += ' ';
        scalar(value, n + 2);
      }
      maybeFlush();
    });
    if (repaired) refuseCollidingKeys<A>(v);
  }

  // Keys whose bad bytes or lone surrogates became U+FFFD may now equal another key of the map:
  // two keys would go in and one come out, so the document is refused.
  template <class A>
  static void refuseCollidingKeys(const typename A::Node& v) {
    std::unordered_set<std::string> seen;
    A::forEachEntry(v, [&](const auto& key, const typename A::Node&) {
      std::string text = readBackKey(key);
      if (!seen.insert(text).second) {
        throw YamlWriteException("two keys of one map would both be written as \"" + text +
                                 "\" once their bad bytes or lone surrogates become U+FFFD");
      }
    });
  }

  template <class A>
  void sequence(const typename A::Node& v, int n, bool firstOnLine) {
    bool first = true;
    A::forEachElement(v, [&](const typename A::Node& e) {
      if (!(first && firstOnLine)) indent(n);
      first = false;
      _out += "- ";
      if (A::isNonEmptyMap(e)) {
        mapping<A>(e, n + 2, true);
      } else if (A::isNonEmptyList(e)) {
        sequence<A>(e, n + 2, true);
      } else {
        scalar(e, n + 2);
      }
      maybeFlush();
    });
  }

  void scalar(const Json& v, int literalIndent) {
    switch (v.type()) {
      case Json::value_t::string:
        writeStringScalar(_out, v.get_ref<const std::string&>(), literalIndent);
        break;
      case Json::value_t::null:
      case Json::value_t::discarded:
        _out += "null";
        break;
      case Json::value_t::boolean:
        _out += v.get<bool>() ? "true" : "false";
        break;
      case Json::value_t::number_integer:
        writeInt(_out, v.get<Json::number_integer_t>());
        break;
      case Json::value_t::number_unsigned:
        writeInt(_out, v.get<Json::number_unsigned_t>());
        break;
      case Json::value_t::number_float:
        _out += formatYamlDouble(v.get<double>());
        break;
      case Json::value_t::object:
        _out += "{}";
        break;
      case Json::value_t::array:
        _out += "[]";
        break;
      case Json::value_t::binary:  // app JSON never holds bytes
        _out += "null";
        break;
    }
    _out += '\n';
  }

  // Null, booleans and numbers, written alike as values and as keys; false for any other kind.
  template <class T>
  bool plainScalar(const T& x) {
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
      _out += "null";
    } else if constexpr (std::is_same_v<T, bool>) {
      _out += x ? "true" : "false";
    } else if constexpr (std::is_same_v<T, qint64>) {
      writeInt(_out, x);
    } else if constexpr (std::is_same_v<T, double>) {
      _out += formatYamlDouble(x);
    } else {
      return false;
    }
    return true;
  }

  void scalar(const YamlValue& v, int literalIndent) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if (plainScalar(x)) return;
          if constexpr (std::is_same_v<T, QString>) {
            writeStringScalar(_out, toWtf8(x), literalIndent);
          } else if constexpr (std::is_same_v<T, YamlValue::List>) {
            _out += "[]";
          } else {
            _out += "{}";
          }
        },
        v.data());
    _out += '\n';
  }

  // `plain`: the text reads back as itself without quotes.
  // `plain`: the text reads back as itself without quotes. Returns whether the quoted form
  // replaced something by U+FFFD.
  bool writeTextKey(std::string_view key, bool plain, int n) {
    // At the left margin a key that reads as a document marker would end the document.
    if (plain && n == 0 && detail::looksLikeDocumentMarker(key)) plain = false;
    if (plain) {
      _out.append(key);
      return false;
    }
    return writeDoubleQuoted(_out, key);
  }

  bool writeKey(const std::string& key, int n) {
    // Most keys are short words of letters, digits and "-" or "_": plain unless a reserved word
    // (all of which are five letters or fewer, starting with one of y n t f o in either case).
    // Cheaper than a look-up in the cache.
    if (isSimpleWord(key) &&
        (key.size() > 5 || std::strchr("yYnNtTfFoO", key[0]) == nullptr || detail::isPlainKey(key))) {
      _out.append(key);
      return false;
    }
    const auto it = _plainKeys.find(key);
    if (it != _plainKeys.end()) return writeTextKey(key, it->second, n);
    const bool plain = detail::isPlainKey(key);
    _plainKeys.emplace(key, plain);
    return writeTextKey(key, plain, n);
  }

  bool writeKey(const YamlValue& key, int n) {
    return std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if (plainScalar(x)) return false;
          if constexpr (std::is_same_v<T, QString>) {
            // Converted texts do not outlive this call, so they bypass the key cache.
            const std::string text = toWtf8(x);
            return writeTextKey(text, detail::isPlainKey(text), n);
          } else {
            return writeDoubleQuoted(_out, keyTextOf(key));
          }
        },
        key.data());
  }

  QString* _sink = nullptr;
  std::function<void(std::string_view)> _onUtf8;
  Out _out;
  // Keys are views into the document being written, which outlives the writer.
  std::unordered_map<std::string_view, bool> _plainKeys;
};

Json yamlValueToJson(const YamlValue& v) {
  return std::visit(
      [](const auto& x) -> Json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, qint64> ||
                             std::is_same_v<T, double>) {
          return x;
        } else if constexpr (std::is_same_v<T, QString>) {
          return detail::utf16ToUtf8(x, false);
        } else if constexpr (std::is_same_v<T, YamlValue::List>) {
          Json list = Json::array();
          for (const auto& e : x) list.push_back(yamlValueToJson(e));
          return list;
        } else {
          Json map = Json::object();
          for (const auto& [k, val] : x) {
            std::string key = readBackKey(k);
            if (map.contains(key)) {
              throw YamlWriteException("two keys of one map would both be written as \"" + key + "\"");
            }
            map[std::move(key)] = yamlValueToJson(val);
          }
          return map;
        }
      },
      v.data());
}

// The text the plain reader gives back for a key once written.
std::string readBackKey(const YamlValue& key) {
  if (const auto* text = std::get_if<QString>(&key.data())) return detail::utf16ToUtf8(*text, false);
  if (std::holds_alternative<YamlValue::List>(key.data()) || std::holds_alternative<YamlValue::Map>(key.data())) {
    return detail::repairUtf8(keyTextOf(key));
  }
  // Scalar keys: their YAML text.
  Writer w(16);
  w.document<YamlValueAccess>(key);
  std::string text = w.take();
  text.pop_back();
  return text;
}

}  // namespace

YamlWriteException::YamlWriteException(const std::string& message) : std::runtime_error(message) {}

YamlValue YamlValue::fromJson(const Json& json) {
  switch (json.type()) {
    case Json::value_t::boolean: return json.get<bool>();
    case Json::value_t::number_integer: return json.get<qint64>();
    case Json::value_t::number_unsigned: return static_cast<qint64>(json.get<quint64>());
    case Json::value_t::number_float: return json.get<double>();
    case Json::value_t::string: return detail::utf8ToUtf16(json.get_ref<const std::string&>());
    case Json::value_t::array: {
      List list;
      list.reserve(json.size());
      for (const auto& e : json) list.push_back(fromJson(e));
      return list;
    }
    case Json::value_t::object: {
      Map map;
      map.reserve(json.size());
      for (const auto& [k, v] : json.items()) map.emplace_back(detail::utf8ToUtf16(k), fromJson(v));
      return map;
    }
    default: return nullptr;
  }
}

std::string formatYamlDouble(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  std::string out;
  if (std::signbit(value)) {
    out += '-';
    value = -value;
  }
  if (value == 0) return out + "0.0";
  // Shortest round-trip digits and the decimal exponent, then laid out as ECMAScript does.
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<size_t>(n));
    out += '.';
    out.append(digits, static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += (n - 1) < 0 ? '-' : '+';
    writeInt(out, std::abs(n - 1));
  }
  return out;
}

std::string writeYamlUtf8(const Json& value) {
  Writer w(4096);
  w.document<JsonAccess>(value);
  return w.take();
}

std::string writeYamlUtf8(const YamlValue& value) {
  Writer w(4096);
  w.document<YamlValueAccess>(value);
  return w.take();
}

namespace {
template <typename Access, typename Value>
QString writeYamlText(const Value& value, std::function<void(std::string_view)> onUtf8 = {}) {
  QString text;
  Writer w(&text, std::move(onUtf8));
  w.document<Access>(value);
  w.finish();
  return text;
}
}  // namespace

QString writeYaml(const Json& value) { return writeYamlText<JsonAccess>(value); }

QString writeYaml(const Json& value, std::function<void(std::string_view)> onUtf8) {
  return writeYamlText<JsonAccess>(value, std::move(onUtf8));
}

QString writeYaml(const YamlValue& value) { return writeYamlText<YamlValueAccess>(value); }

QCoro::Task<QString> encodeYamlTask(Json value) {
  // Named future, no temporaries inside the co_await: GCC 12 mishandles their lifetime there.
  QFuture<QString> future = QtConcurrent::run([](const Json& v) { return writeYaml(v); }, std::move(value));
  QString text = co_await future;
  co_return text;
}

}  // namespace ov
