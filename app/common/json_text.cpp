#include "app/common/json_text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ov {

namespace {

// nlohmann's id of "number overflow" (a number beyond the range of a double).
constexpr int kNumberOverflowId = 406;

bool isNumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Builds the document through nlohmann's event interface, holding each open container on an
// explicit stack, so that the depth can be bounded and a text cut short can keep what completed.
class DocumentBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // nlohmann's lexer takes a NUL byte for the end of the input; in JSON text a NUL is never valid
  // (inside a string it must be escaped), so the text is read up to the first one and fails there.
  DocumentBuilder(std::string_view text, bool keepPrefix)
      : _text(text), _readable(text.substr(0, text.find('\0'))), _keepPrefix(keepPrefix) {}

  // Reads the text through the callbacks below.
  void run() {
    const bool complete = Json::sax_parse(_readable.begin(), _readable.end(), this);
    if (complete && _readable.size() < _text.size())
      fail(QStringLiteral("not valid JSON"), _readable.size() + 1, false);
  }

  bool null() { return add(Json(), false); }
  bool boolean(bool v) { return add(v, false); }
  bool number_integer(number_integer_t v) { return add(v, true); }
  bool number_unsigned(number_unsigned_t v) { return add(v, true); }
  bool number_float(number_float_t v, const string_t&) { return add(v, true); }
  bool string(string_t& v) { return add(std::move(v), false); }
  bool binary(binary_t& v) { return add(Json::binary(std::move(v)), false); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    _lastWasNumber = false;
    _keys.back() = std::move(k);
    return true;
  }

  bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& e) {
    // The lexer counts the end of the input as one more byte read.
    const bool atEnd = position > _readable.size();
    const bool cutShort = atEnd && _readable.size() == _text.size();
    QString reason;
    if (e.id == kNumberOverflowId)
      reason = QStringLiteral("a number beyond the range of JSON numbers");
    else if (cutShort)
      reason = QStringLiteral("the text ends before its value is complete");
    else
      reason = QStringLiteral("not valid JSON");
    // A number whose token runs up to the end of the text may be cut short itself.
    const bool numberAtEnd = cutShort && !lastToken.empty() &&
                             std::all_of(lastToken.begin(), lastToken.end(), isNumberByte) &&
                             _text.ends_with(lastToken);
    fail(reason, cutShort ? _readable.size() : position, numberAtEnd);
    return false;
  }

  std::optional<Json>& root() { return _root; }
  std::optional<JsonTextError>& error() { return _error; }

 private:
  bool add(Json v, bool isNumber) {
    _lastWasNumber = isNumber;
    if (_stack.empty()) {
      _root = std::move(v);
      return true;
    }
    Json& top = _stack.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
    } else if (_keys.back()) {
      _lastKey = std::move(*_keys.back());
      _keys.back().reset();
      top[_lastKey] = std::move(v);
    }
    return true;
  }
  bool open(Json container) {
    _lastWasNumber = false;
    if (_stack.size() >= kMaxJsonDepth) {
      fail(QStringLiteral("values nested deeper than %1 levels").arg(kMaxJsonDepth), std::nullopt, false);
      return false;
    }
    _stack.push_back(std::move(container));
    _keys.emplace_back();
    return true;
  }
  bool close() {
    _lastWasNumber = false;
    Json done = std::move(_stack.back());
    _stack.pop_back();
    _keys.pop_back();
    return add(std::move(done), false);
  }
  void dropLast() {
    if (_stack.empty()) {
      _root.reset();
      return;
    }
    Json& top = _stack.back();
    if (top.is_array()) {
      if (!top.empty()) top.erase(top.size() - 1);
    } else {
      top.erase(_lastKey);
    }
  }
  void fail(const QString& reason, std::optional<std::size_t> offset, bool numberAtEnd) {
    _error.emplace(reason, offset, _text);
    if (!_keepPrefix) return;
    if (numberAtEnd && _lastWasNumber) dropLast();
    while (!_stack.empty()) close();
  }

  std::string_view _text;
  std::string_view _readable;  // up to the first NUL byte
  bool _keepPrefix;
  std::vector<Json> _stack;
  std::vector<std::optional<std::string>> _keys;  // per open container: the key awaiting a value
  std::string _lastKey;
  std::optional<Json> _root;
  bool _lastWasNumber = false;
  std::optional<JsonTextError> _error;
};

}  // namespace

JsonTextError::JsonTextError(QString reason, std::optional<std::size_t> offset, std::string_view text)
    : JsonReadError({}, describe(reason, offset, text)), _reason(std::move(reason)), _offset(offset) {}

QString JsonTextError::describe(const QString& reason, std::optional<std::size_t> offset,
                                std::string_view text) {
  if (!offset) return reason;
  // Line and column (in bytes) of the last byte read, both from 1.
  const std::string_view before = text.substr(0, *offset);
  const auto line = std::count(before.begin(), before.end(), '\n') + 1;
  const auto lineStart = before.rfind('\n');
  const auto column = lineStart == std::string_view::npos ? before.size() : before.size() - lineStart - 1;
  return QStringLiteral("%1 (line %2, column %3)").arg(reason).arg(line).arg(std::max<std::size_t>(column, 1));
}

Json parseJsonText(std::string_view utf8) {
  DocumentBuilder builder(utf8, false);
  builder.run();
  if (builder.error()) throw *builder.error();
  return std::move(*builder.root());
}

Json parseJsonText(const QString& text) { return parseJsonText(toUtf8(text)); }

JsonPrefix completeJsonPrefix(std::string_view utf8) {
  DocumentBuilder builder(utf8, true);
  builder.run();
  return {std::move(builder.root()), std::move(builder.error())};
}

}  // namespace ov
