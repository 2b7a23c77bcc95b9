#include "app/common/yaml_fast_reader.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/common/yaml_reader.h"
#include "app/common/yaml_scalar.h"
#include "app/common/yaml_text.h"

namespace ov::detail {

namespace {

// Hands the text to the full reader. Thrown at most once per text.
struct Unsupported {};

[[noreturn]] void unsupported() { throw Unsupported{}; }

// Collections nested deeper than this go to the full reader, which names the depth error.
constexpr int kMaxFastDepth = kYamlMaxDepth - 8;
// Implicit keys that span more bytes, up to their ":", go to the full reader, which allows 1024
// characters.
constexpr ptrdiff_t kMaxFastKeySpan = 1000;
// Maps with more entries look their keys up in a set rather than one by one.
constexpr size_t kLinearKeyCheck = 16;

bool isBreak(char c) { return c == '\n' || c == '\r'; }

// Tabs are blanks in some places and not in others, and yaml-cpp takes the byte 4 for the end of
// the text: every control character but the line breaks sends the text to the full reader.
bool onlyLineBreakControls(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Bytes up to 0x1F, compared unsigned.
    int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, limit), limit));
    while (mask != 0) {
      const int i = __builtin_ctz(static_cast<unsigned>(mask));
      if (!isBreak(p[i])) return false;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if (static_cast<uint8_t>(*p) < 0x20 && !isBreak(*p)) return false;
  }
  return true;
}
bool isFlowIndicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A scalar of one line: plain (a view into the text) or quoted (decoded).
struct Token {
  bool quoted = false;
  std::string_view plain;
  std::string text;
  bool isKey = false;       // followed by ":" and a blank or the line end
  const char* after = nullptr;  // past the scalar, or past the ":" of a key
};

// The entries of one map under construction, with the key check. The entries gather in a vector
// kept per depth and reused, and the map is made at its final size: growing the map itself would
// copy every key at each step (its keys are const).
using Entries = std::vector<std::pair<std::string, Json>>;

class MapBuilder {
 public:
  explicit MapBuilder(Entries& entries) : _entries(entries) { _entries.clear(); }

  void add(std::string key, Json value) {
    if (_entries.size() < kLinearKeyCheck) {
      for (const auto& [k, v] : _entries) {
        if (k == key) unsupported();  // the full reader names the duplicate
      }
    } else {
      if (_keys.empty()) {
        for (const auto& [k, v] : _entries) _keys.insert(k);
      }
      if (!_keys.insert(key).second) unsupported();
    }
    _entries.emplace_back(std::move(key), std::move(value));
  }

  Json take() {
    Json map = Json::object();
    auto& items = map.get_ref<Json::object_t&>();
    items.reserve(_entries.size());
    for (auto& [k, v] : _entries) items.Container::emplace_back(std::move(k), std::move(v));
    _entries.clear();
    return map;
  }

 private:
  Entries& _entries;
  std::unordered_set<std::string> _keys;
};

// Reads line by line. Between nodes the cursor stands on the first character of the next content
// line (_p), with that line's indentation (_indent), or at the end (_eof).
class FastReader {
 public:
  explicit FastReader(std::string_view text)
      : _p(text.data()), _end(text.data() + text.size()), _entries(kMaxFastDepth + 2) {}

  Json document() {
    if (_end - _p >= 3 && std::memcmp(_p, "\xEF\xBB\xBF", 3) == 0) _p += 3;
    nextContentLine();
    if (_eof) return Json(nullptr);
    if (_indent == 0 && isDocumentMarker(_p)) {
      if (*_p != '-') unsupported();
      _allowDocumentStart = false;
      _p += 3;
      endLine();
      if (_eof) return Json(nullptr);
    }
    _allowDocumentStart = false;
    Json v = node(_indent, -1, 0);
    if (!_eof) unsupported();
    return v;
  }

 private:
  bool blankOrEnd(const char* q) const { return q >= _end || *q == ' ' || isBreak(*q); }

  bool isDocumentMarker(const char* q) const {
    return _end - q >= 3 && (std::memcmp(q, "---", 3) == 0 || std::memcmp(q, "...", 3) == 0) && blankOrEnd(q + 3);
  }

  bool isSequenceEntry(const char* q) const { return *q == '-' && blankOrEnd(q + 1); }

  // From the start of a line: skips blank and comment lines.
  void nextContentLine() {
    for (;;) {
      const char* q = _p;
      while (q < _end && *q == ' ') ++q;
      if (q >= _end) {
        _p = q;
        _eof = true;
        return;
      }
      const char c = *q;
      if (c == '#') {
        q = skipToBreak(q);
      }
      if (q >= _end) {
        _p = q;
        _eof = true;
        return;
      }
      if (*q == '\n') {
        _p = q + 1;
        continue;
      }
      if (*q == '\r') {
        if (q + 1 < _end && q[1] == '\n') {
          _p = q + 2;
          continue;
        }
        unsupported();
      }
      if (*q == '\t') unsupported();
      _indent = static_cast<int>(q - _p);
      if (_indent == 0 && !_allowDocumentStart && (isDocumentMarker(q) || *q == '%')) unsupported();
      _p = q;
      return;
    }
  }

  const char* skipToBreak(const char* q) const {
    const void* nl = std::memchr(q, '\n', static_cast<size_t>(_end - q));
    const char* stop = nl ? static_cast<const char*>(nl) : _end;
    // A lone carriage return would break the line inside the comment.
    const void* cr = std::memchr(q, '\r', static_cast<size_t>(stop - q));
    if (cr && static_cast<const char*>(cr) != stop - 1) unsupported();
    if (cr) return stop - 1;
    return stop;
  }

  // After a node on this line: blanks, a comment, the line end; then the next content line.
  void endLine() {
    const char* q = _p;
    while (q < _end && *q == ' ') ++q;
    if (q < _end && *q == '#') {
      if (q == _p) unsupported();
      q = skipToBreak(q);
    }
    if (q >= _end) {
      _p = q;
      _eof = true;
      return;
    }
    if (*q == '\n') {
      _p = q + 1;
    } else if (*q == '\r' && q + 1 < _end && q[1] == '\n') {
      _p = q + 2;
    } else {
      unsupported();
    }
    nextContentLine();
  }

  // A node starting at _p, in column col, inside a collection indented parentIndent.
  Json node(int col, int parentIndent, int depth) {
    if (depth > kMaxFastDepth) unsupported();
    const char c = *_p;
    if (isSequenceEntry(_p)) return blockSequence(col, depth);
    Json v;
    if (c == '[' || c == '{') {
      v = flowNode(depth);
    } else {
      Token t = token();
      if (t.isKey) return blockMapping(col, depth, std::move(t));
      _p = t.after;
      v = scalarValue(t);
    }
    endLine();
    // A deeper line continues a plain scalar or is an error: either is the full reader's.
    if (!_eof && _indent > parentIndent) unsupported();
    return v;
  }

  Json blockSequence(int col, int depth) {
    Json list = Json::array();
    auto& items = list.get_ref<Json::array_t&>();
    for (;;) {
      const char* q = _p + 1;
      while (q < _end && *q == ' ') ++q;
      if (q >= _end || isBreak(*q) || *q == '#') {
        ++_p;  // endLine wants the blank before a comment
        endLine();
        if (!_eof && _indent > col) {
          items.push_back(node(_indent, col, depth + 1));
        } else {
          items.emplace_back(nullptr);
        }
      } else {
        const int entryCol = col + static_cast<int>(q - _p);
        _p = q;
        items.push_back(node(entryCol, col, depth + 1));
      }
      if (_eof || _indent < col) break;
      if (_indent > col) unsupported();
      // At the same indentation and no entry: the next key of the map that holds this list.
      if (!isSequenceEntry(_p)) break;
    }
    return list;
  }

  // A map's values lie deeper than the map, so one vector per depth serves every map alive.
  Entries& entriesAt(int depth) {
    if (depth < 0 || static_cast<size_t>(depth) >= _entries.size()) unsupported();
    return _entries[static_cast<size_t>(depth)];
  }

  Json blockMapping(int col, int depth, Token key) {
    MapBuilder map(entriesAt(depth));
    for (;;) {
      std::string keyText = keyTextOfToken(key);
      _p = key.after;
      map.add(std::move(keyText), mappingValue(col, depth));
      if (_eof || _indent < col) break;
      if (_indent > col || isSequenceEntry(_p)) unsupported();
      if (*_p == '[' || *_p == '{') unsupported();
      key = token();
      if (!key.isKey) unsupported();
    }
    return map.take();
  }

  // The value after "key:" of a block map in column col.
  Json mappingValue(int col, int depth) {
    const char* q = _p;
    while (q < _end && *q == ' ') ++q;
    if (q >= _end || isBreak(*q) || *q == '#') {
      endLine();  // from just past the ":", so that it sees the blank before a comment
      if (_eof) return Json(nullptr);
      if (_indent > col) return node(_indent, col, depth + 1);
      // A list may stand at the key's own indentation.
      if (_indent == col && isSequenceEntry(_p)) return blockSequence(col, depth + 1);
      return Json(nullptr);
    }
    _p = q;
    Json v;
    if (*_p == '[' || *_p == '{') {
      v = flowNode(depth + 1);
    } else {
      if (isSequenceEntry(_p)) unsupported();
      Token t = token();
      if (t.isKey) unsupported();
      _p = t.after;
      v = scalarValue(t);
    }
    endLine();
    if (!_eof && _indent > col) unsupported();
    return v;
  }

  static Json scalarValue(Token& t) {
    if (t.quoted) return Json(std::move(t.text));
    return resolvePlain(t.plain);
  }

  static std::string keyTextOfToken(Token& t) {
    if (t.quoted) return std::move(t.text);
    if (t.plain == "<<") unsupported();
    Json v = resolvePlain(t.plain);
    if (v.is_string()) return std::move(v.get_ref<std::string&>());
    return keyTextOf(v);
  }

  // A scalar of the block context at _p, and whether it is a key.
  Token token() {
    Token t = scanToken();
    if (t.isKey && t.after - _p > kMaxFastKeySpan) unsupported();
    return t;
  }

  Token scanToken() {
    Token t;
    const char c = *_p;
    if (c == '"' || c == '\'') {
      t.quoted = true;
      const char* q = c == '"' ? doubleQuoted(_p, t.text) : singleQuoted(_p, t.text);
      t.after = q;
      while (q < _end && *q == ' ') ++q;
      if (q < _end && *q == ':' && blankOrEnd(q + 1)) {
        t.isKey = true;
        t.after = q + 1;
      }
      return t;
    }
    plainStart(_p, false);
    const char* q = _p;
    while (q < _end) {
      const char ch = *q;
      if (isBreak(ch)) break;
      if (ch == ':' && blankOrEnd(q + 1)) break;
      if (ch == ' ' && q + 1 < _end && q[1] == '#') break;
      ++q;
    }
    const char* e = q;
    while (e > _p && e[-1] == ' ') --e;
    t.plain = std::string_view(_p, static_cast<size_t>(e - _p));
    if (q < _end && *q == ':') {
      t.isKey = true;
      t.after = q + 1;
    } else {
      t.after = q;
    }
    return t;
  }

  // Characters that cannot start a plain scalar, and the ones whose meaning the full reader
  // decides (anchors, aliases, tags, block scalars, directives, reserved indicators).
  void plainStart(const char* q, bool inFlow) const {
    const char c = *q;
    if (std::strchr(",[]{}#&*!|>%@`'\"", c) != nullptr) unsupported();
    if ((c == '-' || c == '?' || c == ':') &&
        (blankOrEnd(q + 1) || (inFlow && isFlowIndicator(q[1])) || c != '-')) {
      unsupported();
    }
  }

  // Returns the position past the closing quote.
  const char* doubleQuoted(const char* q, std::string& out) const {
    ++q;
    for (;;) {
      const char* run = q;
      while (q < _end && *q != '"' && *q != '\\' && !isBreak(*q)) ++q;
      out.append(run, q);
      if (q >= _end || isBreak(*q)) unsupported();
      if (*q == '"') return q + 1;
      ++q;
      if (q >= _end) unsupported();
      int digits = 0;
      switch (*q++) {
        case '0': out += '\0'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'v': out += '\v'; break;
        case 'f': out += '\f'; break;
        case 'r': out += '\r'; break;
        case 'e': out += '\x1b'; break;
        case ' ': out += ' '; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'N': out += "\xC2\x85"; break;
        case '_': out += "\xC2\xA0"; break;
        case 'L': out += "\xE2\x80\xA8"; break;
        case 'P': out += "\xE2\x80\xA9"; break;
        case 'x': digits = 2; break;
        case 'u': digits = 4; break;
        case 'U': digits = 8; break;
        default: unsupported();
      }
      if (digits == 0) continue;
      if (_end - q < digits) unsupported();
      char32_t cp = 0;
      for (int i = 0; i < digits; ++i) {
        const int h = hexValue(q[i]);
        if (h < 0) unsupported();
        cp = (cp << 4) | static_cast<char32_t>(h);
      }
      q += digits;
      if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) unsupported();
      appendUtf8(out, cp);
    }
  }

  const char* singleQuoted(const char* q, std::string& out) const {
    ++q;
    for (;;) {
      const char* run = q;
      while (q < _end && *q != '\'' && !isBreak(*q)) ++q;
      out.append(run, q);
      if (q >= _end || isBreak(*q)) unsupported();
      if (q + 1 < _end && q[1] == '\'') {
        out += '\'';
        q += 2;
        continue;
      }
      return q + 1;
    }
  }

  // ---- flow collections, on one line --------------------------------------------------------

  void flowSpaces() {
    while (_p < _end && *_p == ' ') ++_p;
    if (_p >= _end || isBreak(*_p) || *_p == '#') unsupported();
  }

  Json flowNode(int depth) {
    if (depth > kMaxFastDepth) unsupported();
    const char c = *_p;
    if (c == '[') return flowSequence(depth);
    if (c == '{') return flowMapping(depth);
    if (c == '"' || c == '\'') {
      std::string text;
      _p = c == '"' ? doubleQuoted(_p, text) : singleQuoted(_p, text);
      return Json(std::move(text));
    }
    return resolvePlain(flowPlain());
  }

  std::string_view flowPlain() {
    plainStart(_p, true);
    const char* q = _p;
    while (q < _end) {
      const char ch = *q;
      if (isBreak(ch) || isFlowIndicator(ch)) break;
      if (ch == '?') unsupported();
      if (ch == ':') {
        if (blankOrEnd(q + 1) || q[1] == ',' || q[1] == ']' || q[1] == '}') break;
        if (q[1] == '[' || q[1] == '{') unsupported();
      }
      if (ch == ' ' && q + 1 < _end && q[1] == '#') break;
      ++q;
    }
    const char* e = q;
    while (e > _p && e[-1] == ' ') --e;
    if (e == _p) unsupported();
    const std::string_view s(_p, static_cast<size_t>(e - _p));
    _p = q;
    return s;
  }

  Json flowSequence(int depth) {
    Json list = Json::array();
    auto& items = list.get_ref<Json::array_t&>();
    ++_p;
    flowSpaces();
    if (*_p == ']') {
      ++_p;
      return list;
    }
    for (;;) {
      items.push_back(flowNode(depth + 1));
      flowSpaces();
      if (*_p == ']') {
        ++_p;
        return list;
      }
      if (*_p != ',') unsupported();
      ++_p;
      flowSpaces();
      if (*_p == ']') unsupported();
    }
  }

  Json flowMapping(int depth) {
    MapBuilder map(entriesAt(depth));
    ++_p;
    flowSpaces();
    if (*_p == '}') {
      ++_p;
      return map.take();
    }
    for (;;) {
      Token key;
      const char* keyStart = _p;
      const char c = *_p;
      if (c == '[' || c == '{') unsupported();
      if (c == '"' || c == '\'') {
        key.quoted = true;
        _p = c == '"' ? doubleQuoted(_p, key.text) : singleQuoted(_p, key.text);
      } else {
        key.plain = flowPlain();
      }
      flowSpaces();
      if (*_p != ':' || _p - keyStart > kMaxFastKeySpan) unsupported();
      ++_p;
      if (_p >= _end || *_p != ' ') unsupported();
      flowSpaces();
      if (*_p == ',' || *_p == '}') unsupported();
      std::string keyText = keyTextOfToken(key);
      map.add(std::move(keyText), flowNode(depth + 1));
      flowSpaces();
      if (*_p == '}') {
        ++_p;
        return map.take();
      }
      if (*_p != ',') unsupported();
      ++_p;
      flowSpaces();
      if (*_p == '}') unsupported();
    }
  }

  const char* _p;
  const char* _end;
  int _indent = 0;
  bool _eof = false;
  bool _allowDocumentStart = true;
  std::vector<Entries> _entries;  // by depth; never resized, references into it stay valid
};

}  // namespace

std::optional<Json> readPlainYamlFast(std::string_view text) {
  if (!onlyLineBreakControls(text)) return std::nullopt;
  try {
    return FastReader(text).document();
  } catch (const Unsupported&) {
    return std::nullopt;
  }
}

}  // namespace ov::detail
