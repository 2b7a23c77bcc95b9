#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <concepts>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/common/json.h"

namespace ov {

// A document the writer cannot write without losing something: two keys of one map that would be
// written as the same key (their bad bytes or lone surrogates written as U+FFFD).
class YamlWriteException : public std::runtime_error {
 public:
  explicit YamlWriteException(const std::string& message);
};

// A plain value for the YAML writer whose maps may have keys of any kind (null, booleans,
// numbers, texts, even maps and lists), in insertion order. Most callers write ov::Json directly;
// this type exists for the maps that ov::Json cannot hold (non-text keys) and for texts that may
// carry lone UTF-16 surrogates.
class YamlValue {
 public:
  // std::vector rather than QList: the element type is still incomplete here.
  using List = std::vector<YamlValue>;
  using Entry = std::pair<YamlValue, YamlValue>;
  using Map = std::vector<Entry>;
  using Data = std::variant<std::nullptr_t, bool, qint64, double, QString, List, Map>;

  YamlValue() : _data(nullptr) {}
  YamlValue(std::nullptr_t) : _data(nullptr) {}
  YamlValue(bool v) : _data(v) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  YamlValue(T v) : _data(static_cast<qint64>(v)) {}
  YamlValue(double v) : _data(v) {}
  YamlValue(QString v) : _data(std::move(v)) {}
  YamlValue(const char* utf8) : _data(QString::fromUtf8(utf8)) {}
  YamlValue(List v) : _data(std::move(v)) {}
  YamlValue(Map v) : _data(std::move(v)) {}

  // The same value with text keys; integers, doubles and the rest keep their kinds.
  static YamlValue fromJson(const Json& json);

  const Data& data() const { return _data; }
  bool operator==(const YamlValue&) const = default;

 private:
  Data _data;
};

// The YAML text of `value` as UTF-8: block style, two spaces a level, keys in insertion order and
// plain where that is safe, every text value double-quoted or, when it spans lines, a literal
// block; always ends with a line feed. Deterministic: configurations are compared by the MD5 of
// these bytes. Texts that are not valid UTF-8 have each bad byte written as U+FFFD; when that makes
// two keys of one map equal, throws YamlWriteException rather than write a map that reads back
// with one key less. "<<" is quoted as a key, so that it does not read back as a merge key.
std::string writeYamlUtf8(const Json& value);
std::string writeYamlUtf8(const YamlValue& value);

QString writeYaml(const Json& value);
// writeYaml, handing the text's UTF-8 to `onUtf8` piece by piece on the way (the pieces in order
// make writeYamlUtf8's bytes), so a digest of the bytes needs no copy of the whole text.
QString writeYaml(const Json& value, std::function<void(std::string_view)> onUtf8);
QString writeYaml(const YamlValue& value);

// writeYaml on a fresh background worker; the value is copied in and the text copied out.
QCoro::Task<QString> encodeYamlTask(Json value);

// The writer's text of a double: ".nan", ".inf", "-.inf", else the shortest text that reads back
// as the same value in the ECMAScript number form, with ".0" added when it would read as an
// integer (3.0, 1e+21, 1.5e-7, -0.0).
std::string formatYamlDouble(double value);

}  // namespace ov
