/*
 * Gives free-form JSON values a text form, an equality, a hash and an integer reading, and finds
 * map keys regardless of case. The integer reading builds on the text form, so a change in how
 * values print can change which ones read as integers. Equality and hash walk a value with a stack
 * of their own, and a change to what counts as equal needs a matching change in the hash. Nothing
 * is kept between calls.
 */
#include "app/models/common/json_fields.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace ov {

void requireKeys(const Json& json, std::initializer_list<const char*> keys) {
  if (!json.is_object()) throwWrongType("an object", json);
  // Only absence and null are refused here; an empty text or list passes, and types are left to
  // the field reader.
  for (const char* key : keys) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) throw JsonReadError(QString::fromLatin1(key), QStringLiteral("missing"));
  }
}

namespace {

void appendText(QString& out, const Json& value, int depth) {
  switch (value.type()) {
    case Json::value_t::string:
      out += fromUtf8(value.get_ref<const std::string&>());
      return;
    case Json::value_t::number_integer:
      out += QString::number(value.get<qint64>());
      return;
    case Json::value_t::number_unsigned:
      out += QString::number(value.get<quint64>());
      return;
    case Json::value_t::number_float:
      out += doubleText(value.get<double>());
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
      return;
    case Json::value_t::array:
    case Json::value_t::object: {
      const bool isMap = value.is_object();
      // The outermost container has depth 0, so 64 nested levels print and the 65th becomes the
      // short form. This also bounds the recursion.
      if (depth >= kJsonTextDepth) {
        out += isMap ? QStringLiteral("{…}") : QStringLiteral("[…]");
        return;
      }
      out += isMap ? u'{' : u'[';
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (it != value.begin()) out += QStringLiteral(", ");
        if (isMap) {
          out += fromUtf8(it.key());
          out += QStringLiteral(": ");
        }
        appendText(out, it.value(), depth + 1);
      }
      out += isMap ? u'}' : u']';
      return;
    }
    default:
      out += QStringLiteral("null");
  }
}

bool isAscii(std::string_view s) {
  // The bytes must be read as unsigned: where char is signed, those from 0x80 up would be negative
  // and pass as ASCII.
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Folds A to Z only, so both texts must have passed isAscii for the answer to be right.
bool asciiLowerEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Hash of a scalar; integral numbers hash alike whatever their JSON number type.
size_t scalarHash(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_integer:
      return std::hash<qint64>{}(v.get<qint64>());
    case Json::value_t::number_unsigned: {
      const auto u = v.get<quint64>();
      // A value that fits qint64 hashes as one, so 5 stored unsigned matches 5 stored signed.
      return u <= quint64(std::numeric_limits<qint64>::max()) ? std::hash<qint64>{}(qint64(u))
                                                              : std::hash<quint64>{}(u);
    }
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      // 2.0 equals 2 and so must hash as the integer 2. The bound keeps the cast within qint64,
      // whose maximum is about 9.223e18, and turns infinities away.
      if (d == std::trunc(d) && std::fabs(d) < 9.2e18) return std::hash<qint64>{}(qint64(d));
      return std::hash<double>{}(d);
    }
    case Json::value_t::string:
      return std::hash<std::string>{}(v.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return v.get<bool>() ? 0x51ed27u : 0x2b3c4du;
    default:
      return 0x7f4a7c15u;
  }
}

}  // namespace

QString jsonValueText(const Json& value) {
  QString out;
  appendText(out, value, 0);
  return out;
}

bool jsonDeepEquals(const Json& a, const Json& b) {
  std::vector<std::pair<const Json*, const Json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    // Copies the two pointers, because pop_back destroys the pair.
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x->is_array()) {
      if (!y->is_array() || x->size() != y->size()) return false;
      for (size_t i = 0; i < x->size(); ++i) pending.emplace_back(&(*x)[i], &(*y)[i]);
    } else if (x->is_object()) {
      // With equal sizes and unique keys, finding each key of x in y is enough; no pass the other
      // way is needed.
      if (!y->is_object() || x->size() != y->size()) return false;
      const auto& yo = y->get_ref<const Json::object_t&>();
      if (yo.size() <= 16) {
        for (auto it = x->begin(); it != x->end(); ++it) {
          auto other = y->find(it.key());
          if (other == y->end()) return false;
          pending.emplace_back(&it.value(), &*other);
        }
      } else {
        // Larger maps get an index, so that each lookup need not search y's entries again. It
        // borrows y's keys, which outlive it.
        std::unordered_map<std::string_view, const Json*> index;
        index.reserve(yo.size());
        for (const auto& [k, v] : yo) index.emplace(k, &v);
        for (auto it = x->begin(); it != x->end(); ++it) {
          auto other = index.find(it.key());
          if (other == index.end()) return false;
          pending.emplace_back(&it.value(), other->second);
        }
      }
    } else if (y->is_structured() || !(*x == *y)) {
      return false;
    }
  }
  return true;
}

size_t jsonDeepHash(const Json& value, size_t seed) {
  // One container or scalar under way: next is the index of the child to visit, acc the combined
  // hash of the children already done.
  struct Frame {
    const Json* v;
    size_t next;
    size_t acc;
  };
  std::vector<Frame> stack{{&value, 0, 0}};
  size_t result = 0;
  while (!stack.empty()) {
    Frame& top = stack.back();
    size_t done;
    if (top.v->is_array() || top.v->is_object()) {
      if (top.next < top.v->size()) {
        const Json* child = top.v->is_array()
                                ? &(*top.v)[top.next]
                                : &(top.v->get_ref<const Json::object_t&>().begin() + ptrdiff_t(top.next))->second;
        // Must come before the push, which may move the frames and leave top dangling.
        ++top.next;
        stack.push_back({child, 0, 0});
        continue;
      }
      // The differing marks keep an empty list and an empty map apart.
      done = hashCombine(top.v->is_array() ? 0xa11u : 0x0b1u, hashCombine(top.acc, top.v->size()));
    } else {
      done = scalarHash(*top.v);
    }
    stack.pop_back();
    if (stack.empty()) {
      result = done;
      break;
    }
    Frame& parent = stack.back();
    if (parent.v->is_array()) {
      parent.acc = hashCombine(parent.acc, done);
    } else {  // maps: independent of the order of their entries
      // next has already moved past the finished child, hence the step back by one.
      const auto& key = (parent.v->get_ref<const Json::object_t&>().begin() + ptrdiff_t(parent.next - 1))->first;
      // The key is mixed with its value before the sum, so {a: 1, b: 2} and {a: 2, b: 1} add
      // different terms.
      parent.acc += hashCombine(std::hash<std::string>{}(key), done);
    }
  }
  return hashCombine(seed, result);
}

std::optional<qint64> parseDecimalInt(QStringView text) {
  text = text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  bool negative = false;
  qsizetype i = 0;
  if (text[0] == u'+' || text[0] == u'-') {
    negative = text[0] == u'-';
    i = 1;
  }
  // A sign with nothing after it is no number.
  if (i >= text.size()) return std::nullopt;
  quint64 magnitude = 0;
  // The negative side reaches one further: 9223372036854775808 is allowed only after a minus.
  const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                 : quint64(std::numeric_limits<qint64>::max());
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const quint64 digit = c - u'0';
    // Tests before multiplying, so magnitude never passes limit. For a positive number at
    // 922337203685477580, a next digit 7 still fits and 8 gives none.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // The lowest value is returned by name, since its magnitude does not fit qint64 and could not be
  // negated there.
  if (negative) return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
  return qint64(magnitude);
}

std::optional<qint64> jsonIntegerOf(const Json& value) {
  // An unsigned number goes by its text, so one beyond 64-bit range gives none, not a wrapped one.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<qint64>();
  if (value.is_null()) return std::nullopt;
  // Booleans, lists and maps print with characters that are no digits and so give none.
  return parseDecimalInt(jsonValueText(value));
}

std::optional<std::string> lookupKey(const Json& map, const std::string& wanted) {
  if (!map.is_object()) return std::nullopt;
  // The exact key wins even when a variant in other case stands earlier in the map.
  if (map.contains(wanted)) return wanted;
  const bool asciiWanted = isAscii(wanted);
  std::optional<QString> lowered;
  for (auto it = map.begin(); it != map.end(); ++it) {
    // When both are ASCII, bytes are compared without building a QString. Otherwise Unicode lower
    // case decides, as a key outside ASCII can still match: the Kelvin sign U+212A lowers to "k".
    if (asciiWanted && isAscii(it.key())) {
      if (asciiLowerEquals(it.key(), wanted)) return it.key();
      continue;
    }
    if (!lowered) lowered = fromUtf8(wanted).toLower();
    if (fromUtf8(it.key()).toLower() == *lowered) return it.key();
  }
  return std::nullopt;
}

}  // namespace ov
