/*
 * Turns a message body stored as base64 into something a page can show: text with a short preview,
 * an image, or plain bytes. readMitmBody decodes the bytes and then tries one reading after
 * another, led by the content type: framed or bare Protobuf, UTF-8 text, and last a Protobuf
 * guess. When the body names another charset, the result carries that name, and decodeMitmBody
 * makes a second pass that transcodes the kept bytes. The parsers report failure by returning
 * nothing, so each caller can fall back to a plainer reading. The functions at the end serve
 * copying, header lookup and the hex view.
 */
#include "app/common/mitm_body.h"

#include <QRegularExpression>

#include <zlib.h>

#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <variant>
#include <vector>

#include "app/common/async.h"
#include "app/common/json_text.h"  // kMaxJsonDepth
#include "app/common/print.h"
#include "app/orvane_api/api/system.h"

namespace ov {
namespace {

constexpr qsizetype kPreviewUnits = 3000;
constexpr int kPreviewLineFeeds = 30;  // the preview ends before the 30th line feed
constexpr qsizetype kMarkupSniffBytes = 1024;
constexpr qsizetype kHexShownBytes = 256;
constexpr int kMaxNestedDepth = 15;  // a payload at this depth is still examined as a message
constexpr quint64 kMaxFieldNumber = 536870911;  // 2^29 - 1
// Applies when nothing but the bytes suggests Protobuf: a very large field number is then taken as
// a sign that the bytes are something else.
constexpr quint64 kMaxGuessedFieldNumber = 65536;

// ---- text -----------------------------------------------------------------------------------

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no cut sequence.
bool isValidUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    if (i + 8 <= n) {  // eight ASCII bytes at a time
      quint64 word;
      // Copied rather than read through a cast pointer, because `p + i` need not be aligned. The
      // mask tests the top bit of each byte, so byte order does not matter.
      std::memcpy(&word, p + i, 8);
      if (!(word & 0x8080808080808080ULL)) {
        i += 8;
        continue;
      }
    }
    const uchar b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int length;
    // The second byte is narrowed for four lead bytes: E0 and F0 would otherwise allow overlong
    // forms, ED surrogates and F4 values past U+10FFFF. For example ED A0 80 would be U+D800, and
    // fails because A0 is above 9F.
    uchar low = 0x80, high = 0xbf;  // the range of the second byte
    if (b >= 0xc2 && b <= 0xdf) {
      length = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
      length = 3;
      if (b == 0xe0) low = 0xa0;
      if (b == 0xed) high = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
      length = 4;
      if (b == 0xf0) low = 0x90;
      if (b == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    // The length is tested first, so that a sequence cut off at the end of the data is refused
    // before its missing bytes are read.
    if (n - i < length || p[i + 1] < low || p[i + 1] > high) return false;
    for (int k = 2; k < length; ++k)
      if ((p[i + k] & 0xc0) != 0x80) return false;
    i += length;
  }
  return true;
}

// `allowMalformed` is set for a truncated body, whose last character may be cut in half. A whole
// body must be well formed, else the caller goes on to another reading.
std::optional<QString> utf8Text(const QByteArray& bytes, bool allowMalformed) {
  // Malformed sequences become U+FFFD; an initial byte order mark stays in the text.
  if (!allowMalformed && !isValidUtf8(bytes)) return std::nullopt;
  QString text = QString::fromUtf8(bytes);
  // QString::fromUtf8 drops a leading byte order mark, so it is put back here.
  if (bytes.startsWith("\xef\xbb\xbf") && !text.startsWith(QChar(0xFEFF))) text.prepend(QChar(0xFEFF));
  return text;
}

// Tab, line feed and carriage return count as text. NUL is a control here, though readableText
// refuses it before counting.
bool isTextControl(char16_t c) { return c < 32 && c != 9 && c != 10 && c != 13; }

// The text with its few stray control characters shown as U+FFFD; none when a NUL occurs or
// more than 1 % of the code units are controls.
std::optional<QString> readableText(const QString& s) {
  // Texts of megabytes: four code units at a time, looked at one by one only when one of them is
  // below 32 (x - 0x20 borrows into the lane's top bit).
  const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
  const qsizetype n = s.size();
  qsizetype controls = 0;
  qsizetype i = 0;
  const auto look = [&](char16_t c) {
    if (c == 0) return false;
    controls += isTextControl(c);
    return true;
  };
  for (; i + 4 <= n; i += 4) {
    quint64 word;
    std::memcpy(&word, p + i, 8);
    // A lane holding a tab gives 0x0009 - 0x0020 = 0xFFE9, whose top bit is set, so the four are
    // looked at; `~word` keeps units from 0x8000 up from being flagged for their own top bit. A
    // borrow may flag the next lane too, which costs only a closer look, since `look` decides
    // exactly.
    if (!((word - 0x0020002000200020ULL) & ~word & 0x8000800080008000ULL)) continue;
    for (int k = 0; k < 4; ++k)
      if (!look(p[i + k])) return std::nullopt;
  }
  for (; i < n; ++i)
    if (!look(p[i])) return std::nullopt;
  if (controls == 0) return s;
  // With 200 code units two controls pass and three do not. Below 100 units a single control is
  // already too many.
  if (double(controls) > double(n) * 0.01) return std::nullopt;
  QString out = s;
  for (QChar& c : out)
    if (isTextControl(c.unicode())) c = QChar(0xFFFD);
  return out;
}

// `Application/JSON; charset=utf-8` gives `application/json`. An empty content type gives an empty
// result, which later steps take as "type unknown".
QString mimeOf(const QString& contentType) {
  const qsizetype semicolon = contentType.indexOf(u';');
  return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

QString trimmedRight(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  return text;
}

// The declared type wins over the content: a body declared `text/plain` stays plain text even if
// it holds JSON. Only without a type is the first character that is not a space looked at. A log
// line such as `[INFO] up` is then labelled JSON but shown as written, because indentedJson
// returns what it cannot parse.
Language languageOf(const QString& mime, const QString& text) {
  if (mime.contains(u"json")) return Language::json;
  if (mime.contains(u"javascript") || mime.contains(u"ecmascript")) return Language::javaScript;
  if (mime.contains(u"xml") || mime.contains(u"html")) return Language::xml;
  if (!mime.isEmpty()) return Language::text;
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  return i < text.size() && (text.at(i) == u'{' || text.at(i) == u'[') ? Language::json : Language::text;
}

// ---- JSON indentation -----------------------------------------------------------------------

// Re-indents a JSON text in one pass over its characters, without building a document (a body of
// megabytes is shown at once): members keep their order, strings are written again with only the
// escapes they need, numbers stay as written (a large integer keeps its digits).
class JsonIndenter final {
 public:
  // Keeps a pointer into the caller's text, which must outlive the indenter. The output starts at
  // one and a half times the input and grows in `reserve`.
  explicit JsonIndenter(QStringView text) : _p(text.data()), _n(text.size()) {
    _out.resize(_n + _n / 2 + 16);
    _o = reinterpret_cast<char16_t*>(_out.data());
    // Deep nesting or many short values indent a few bytes into much more text: give up beyond.
    _budget = 8 * _n + (1 << 20);
  }

  // The outer loop reads a value; the inner loop handles what follows it. A comma leads back to
  // the next value, a closing bracket ends the container and looks again at what follows that, and
  // an empty stack means the text must be at its end. For `[1,]` the comma is taken, then `value`
  // meets the bracket and the parse fails.
  std::optional<QString> run() {
    skipSpace();
    for (;;) {
      if (!value()) return std::nullopt;
      for (;;) {  // after a value
        skipSpace();
        if (_stack.empty()) {
          // Anything but white space after the outermost value makes the whole text invalid, as in
          // `{} x`.
          if (_i != _n) return std::nullopt;
          _out.truncate(_len);
          return std::move(_out);
        }
        if (_i >= _n) return std::nullopt;
        const QChar c = _p[_i];
        const bool inObject = _stack.back();
        if (c == u',') {
          ++_i;
          // The result may be ignored: if the comma does not fit the budget, the line break that
          // follows does not fit either and ends the parse.
          put(c);
          skipSpace();
          if (!lineBreak() || (inObject && !member())) return std::nullopt;
          break;
        }
        if (c != (inObject ? u'}' : u']')) return std::nullopt;
        ++_i;
        // Popped before the line break, so that the closing bracket is indented like the line that
        // opened the container.
        _stack.pop_back();
        if (!lineBreak()) return std::nullopt;
        put(c);
      }
    }
  }

 private:
  void skipSpace() {
    while (_i < _n && (_p[_i] == u' ' || _p[_i] == u'\t' || _p[_i] == u'\n' || _p[_i] == u'\r')) ++_i;
  }

  // Room for `count` more code units; false past the budget.
  bool reserve(qsizetype count) {
    if (_len + count > _budget) return false;
    if (_len + count > _out.size()) {
      _out.resize(std::max(_out.size() * 2, _len + count));
      // Resizing may move the buffer, so the write pointer must be taken again each time, or later
      // writes would go to freed memory.
      _o = reinterpret_cast<char16_t*>(_out.data());
    }
    return true;
  }
  bool put(QChar c) {
    if (!reserve(1)) return false;
    _o[_len++] = c.unicode();
    return true;
  }
  bool put(const QChar* from, qsizetype count) {
    if (!reserve(count)) return false;
    std::memcpy(_o + _len, from, size_t(count) * sizeof(char16_t));
    _len += count;
    return true;
  }
  bool put(QLatin1StringView text) {
    if (!reserve(text.size())) return false;
    for (char c : text) _o[_len++] = char16_t(uchar(c));
    return true;
  }

  bool lineBreak() {
    // The depth is the stack size at this moment: three open containers give a line feed and six
    // spaces. The stack must therefore be pushed or popped before the call.
    const qsizetype width = 2 * qsizetype(_stack.size());
    if (!reserve(width + 1)) return false;
    _o[_len++] = u'\n';
    std::fill_n(_o + _len, width, u' ');
    _len += width;
    return true;
  }

  // One value; a container is opened and its first member or element begun.
  bool value() {
    if (_i >= _n) return false;
    const QChar c = _p[_i];
    if (c == u'{' || c == u'[') {
      const bool object = c == u'{';
      ++_i;
      put(c);
      skipSpace();
      // An empty container is written as `{}` or `[]` on one line and is never pushed, so `run`
      // goes on as after a scalar.
      if (_i < _n && _p[_i] == (object ? u'}' : u']')) {
        return put(_p[_i++]);
      }
      // `value` calls itself for the first entry of a container, so this limit bounds the
      // recursion of an input like `[[[[` as well as the indentation.
      if (_stack.size() >= kMaxJsonDepth) return false;
      _stack.push_back(object);
      if (!lineBreak()) return false;
      if (object && !member()) return false;
      return value();
    }
    if (c == u'"') return string();
    if (c == u'-' || (c >= u'0' && c <= u'9')) return number();
    // What follows a literal is not checked here: for `truex` the literal is accepted, and `run`
    // then fails on the `x`.
    for (const char* literal : {"true", "false", "null"}) {
      const qsizetype length = qsizetype(std::strlen(literal));
      if (_n - _i < length) continue;
      qsizetype k = 0;
      while (k < length && _p[_i + k] == QLatin1Char(literal[k])) ++k;
      if (k == length) {
        _i += length;
        return put(QLatin1StringView(literal, length));
      }
    }
    return false;
  }

  // A member's name and ": ", with the space before its value skipped.
  bool member() {
    if (_i >= _n || _p[_i] != u'"' || !string()) return false;
    skipSpace();
    if (_i >= _n || _p[_i] != u':') return false;
    ++_i;
    skipSpace();
    return put(QLatin1String(": "));
  }

  // Copies runs of ordinary characters in one go and stops at a quote, a backslash or a raw
  // control character. The raw control character and an unclosed string make the text invalid.
  bool string() {
    ++_i;  // the opening quote
    if (!put(u'"')) return false;
    while (_i < _n) {
      const qsizetype run = _i;
      while (_i < _n && _p[_i] != u'"' && _p[_i] != u'\\' && _p[_i].unicode() >= 0x20) ++_i;
      if (!put(_p + run, _i - run)) return false;
      if (_i >= _n) return false;
      const QChar c = _p[_i++];
      if (c == u'"') return put(c);
      if (c.unicode() < 0x20) return false;
      if (c != u'\\') {
        if (!put(c)) return false;
        continue;
      }
      if (_i >= _n) return false;
      const QChar e = _p[_i++];
      switch (e.unicode()) {
        case u'"': case u'\\': case u'b': case u'f': case u'n': case u'r': case u't':
          if (!put(u'\\') || !put(e)) return false;
          break;
        // JSON allows `/` to be escaped but does not need it, so `\/` is written as `/`.
        case u'/':
          if (!put(e)) return false;
          break;
        case u'u': {
          if (_n - _i < 4) return false;
          // toLatin1 gives 0 for a character outside Latin-1, which is no hex digit, so a
          // full-width digit is refused too.
          for (int k = 0; k < 4; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(_p[_i + k].toLatin1()))) return false;
          const uint code = QStringView(_p + _i, 4).toUInt(nullptr, 16);
          _i += 4;
          if (!writeEscaped(char16_t(code))) return false;
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  bool writeEscaped(char16_t code) {
    switch (code) {
      case u'"': return put(QLatin1String("\\\""));
      case u'\\': return put(QLatin1String("\\\\"));
      case u'\b': return put(QLatin1String("\\b"));
      case u'\f': return put(QLatin1String("\\f"));
      case u'\n': return put(QLatin1String("\\n"));
      case u'\r': return put(QLatin1String("\\r"));
      case u'\t': return put(QLatin1String("\\t"));
      default:
        if (code >= 0x20) return put(QChar(code));
        const QString escape = QStringLiteral("\\u%1").arg(uint(code), 4, 16, QChar(u'0'));
        return put(escape.constData(), escape.size());
    }
  }

  bool digits() {
    const qsizetype start = _i;
    while (_i < _n && _p[_i] >= u'0' && _p[_i] <= u'9') ++_i;
    return _i > start;
  }

  bool number() {
    const qsizetype start = _i;
    if (_p[_i] == u'-') ++_i;
    // A leading zero stands alone: for `01` the number ends after the `0`, and `run` fails on the
    // `1` that follows.
    if (_i < _n && _p[_i] == u'0') {
      ++_i;
    } else if (!digits()) {
      return false;
    }
    if (_i < _n && _p[_i] == u'.') {
      ++_i;
      if (!digits()) return false;
    }
    if (_i < _n && (_p[_i] == u'e' || _p[_i] == u'E')) {
      ++_i;
      if (_i < _n && (_p[_i] == u'+' || _p[_i] == u'-')) ++_i;
      if (!digits()) return false;
    }
    return put(_p + start, _i - start);
  }

  const QChar* _p;
  qsizetype _n;
  qsizetype _i = 0;
  qsizetype _budget;
  std::vector<char> _stack;  // 1: an object
  QString _out;         // written up to _len
  char16_t* _o = nullptr;
  qsizetype _len = 0;
};

// JSON written again with two spaces per level; the text itself when it does not parse.
QString indentedJson(const QString& text) { return JsonIndenter(text).run().value_or(text); }

QString previewOf(const QString& text) {
  const qsizetype limit = std::min(text.size(), kPreviewUnits);
  int lineFeeds = 0;
  for (qsizetype i = 0; i < limit; ++i) {
    // The text is cut before the 30th line feed, so the preview has at most 30 lines and does not
    // end in an empty one.
    if (text.at(i) == u'\n' && ++lineFeeds == kPreviewLineFeeds) return text.left(i);
  }
  return text.left(limit);
}

MitmBodyContent textContent(const QByteArray& bytes, const QString& text, const QString& mime, bool truncated,
                            const QString& charset = {}) {
  MitmBodyContent content;
  content.kind = MitmBodyKind::text;
  content.bytes = bytes;
  content.language = languageOf(mime, text);
  // Indented before the preview is taken, so that both show the same layout. `bytes` keeps the
  // body as received.
  content.text = content.language == Language::json ? indentedJson(text) : text;
  content.preview = previewOf(content.text);
  content.truncated = truncated;
  // A charset set here marks the text as provisional: decodeMitmBody then transcodes `bytes` and
  // may replace the whole content.
  content.charset = charset;
  return content;
}

MitmBodyContent protobufContent(const QByteArray& bytes, const QString& dump, bool truncated) {
  MitmBodyContent content;
  content.kind = MitmBodyKind::text;
  content.bytes = bytes;
  content.text = dump;
  content.preview = previewOf(dump);
  content.truncated = truncated;
  content.format = MitmBodyFormat::protobuf;
  return content;
}

MitmBodyContent plainContent(MitmBodyKind kind, const QByteArray& bytes, bool truncated, const QString& encoding = {},
                             const QString& charset = {}) {
  MitmBodyContent content;
  content.kind = kind;
  content.bytes = bytes;
  content.truncated = truncated;
  content.encoding = encoding;
  content.charset = charset;
  return content;
}

// The content type is asked first, then the first 1024 bytes of markup or of a body with no type.
// `text/html; charset="Shift_JIS"` gives `shift_jis`. UTF-8 and ASCII give an empty result, the
// sign that no transcoding is needed.
QString declaredCharset(const QByteArray& bytes, const QString& contentType, const QString& mime) {
  static const QRegularExpression inType(QStringLiteral(R"(charset\s*=\s*["']?([\w.:-]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression inMarkup(
      QStringLiteral(R"(<(?:meta[^>]+charset|\?xml[^>]+encoding)\s*=\s*["']?([\w.:-]+))"),
      QRegularExpression::CaseInsensitiveOption);
  QRegularExpressionMatch match = inType.match(contentType);
  // "ml" covers both html and xml types. Latin-1 maps each byte to one character, so the search
  // works before the real charset is known.
  if (!match.hasMatch() && (mime.isEmpty() || mime.contains(u"ml")))
    match = inMarkup.match(QString::fromLatin1(bytes.left(kMarkupSniffBytes)));
  if (!match.hasMatch()) return {};
  const QString label = match.captured(1).toLower();
  if (label == u"utf-8" || label == u"utf8" || label == u"us-ascii" || label == u"ascii") return {};
  return label;
}

// ---- Protobuf -------------------------------------------------------------------------------

QString hexOf(const char* data, qsizetype length) {
  // 300 bytes are written as 512 hex digits followed by the full length, which keeps a large
  // binary field from filling the page.
  const qsizetype shown = std::min(length, kHexShownBytes);
  QString out = u'<' + QString::fromLatin1(QByteArray(data, shown).toHex());
  if (length > shown) out += QStringLiteral("… %1 bytes").arg(length);
  return out + u'>';
}
QString hexOf(const QByteArray& bytes) { return hexOf(bytes.constData(), bytes.size()); }

// Declared ahead because a field can hold a list of fields; std::vector accepts an element type
// that is completed later.
struct Field;
using Fields = std::vector<Field>;
struct Field {
  quint64 number = 0;
  std::variant<QString, Fields> value;  // a scalar's text, or a nested message
};

// A base-128 varint of at most 10 bytes that ends before `end`.
std::optional<quint64> readVarint(const uchar* bytes, qsizetype& pos, qsizetype end) {
  quint64 value = 0;
  // Seven bits a byte, lowest first: 96 01 gives 0x16 + (1 << 7) = 150. After a failure `pos` has
  // already moved, so the caller must give up rather than try again from there.
  for (int shift = 0; shift <= 63; shift += 7) {
    if (pos >= end) return std::nullopt;
    const uchar b = bytes[pos++];
    value |= quint64(b & 0x7f) << shift;
    if (!(b & 0x80)) return value;
  }
  return std::nullopt;
}

// Declared ahead for the recursion: parseFields calls parseField, which calls lengthDelimited,
// which may call parseFields on the payload.
std::optional<Fields> parseFields(const uchar* bytes, qsizetype start, qsizetype end, int depth, bool cut);

// A UTF-8 text of bytes 9, 10, 13 and 32 to 255 only.
std::optional<QString> printable(const uchar* bytes, qsizetype start, qsizetype end) {
  for (qsizetype i = start; i < end; ++i) {
    const uchar b = bytes[i];
    if (b < 32 && b != 9 && b != 10 && b != 13) return std::nullopt;
  }
  // fromRawData wraps the bytes without copying them, which is enough here because the text is
  // built before the call returns.
  return utf8Text(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes) + start, end - start), false);
}

// The wire format does not say what a payload is, so text is tried first, then a nested message,
// then hex. The bytes 28 35 could be field 5 with value 53 but are shown as "(5"; 0a 01 41 holds a
// control byte, so it is read as a message whose field 1 is "A". An empty payload is shown as an
// empty string.
std::variant<QString, Fields> lengthDelimited(const uchar* bytes, qsizetype start, qsizetype end, int depth) {
  if (auto text = printable(bytes, start, end)) {
    QString quoted;
    appendJsonQuoted(quoted, *text);
    return quoted;
  }
  if (depth <= kMaxNestedDepth) {
    // Parsed with `cut` false even in a truncated body: the whole payload is known to be present,
    // so it must parse to its last byte.
    if (auto nested = parseFields(bytes, start, end, depth + 1, false); nested && !nested->empty())
      return std::move(*nested);
  }
  return hexOf(reinterpret_cast<const char*>(bytes) + start, end - start);
}

// One field at `pos`, moving `pos` past it; none when it is malformed or incomplete.
std::optional<Field> parseField(const uchar* bytes, qsizetype& pos, qsizetype end, int depth) {
  const auto key = readVarint(bytes, pos, end);
  if (!key) return std::nullopt;
  Field field;
  // The low three bits of the key are the wire type and the rest is the field number: 08 means
  // field 1, a varint.
  field.number = *key >> 3;
  if (field.number == 0 || field.number > kMaxFieldNumber) return std::nullopt;
  switch (*key & 7) {
    case 0: {
      const auto value = readVarint(bytes, pos, end);
      if (!value) return std::nullopt;
      // Shown unsigned, since the wire does not tell signed from unsigned: an int64 of -1 appears
      // as 18446744073709551615.
      field.value = QString::number(*value);
      return field;
    }
    case 1:
    case 5: {
      const int width = (*key & 7) == 1 ? 8 : 4;
      if (end - pos < width) return std::nullopt;
      quint64 value = 0;
      // Fixed-width values are little-endian, so the last byte is taken first: 01 00 00 00 becomes
      // 0x00000001. They stay in hex because they may be integers or floating-point numbers.
      for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[pos + i];
      pos += width;
      field.value = QStringLiteral("0x%1").arg(value, width * 2, 16, QChar(u'0'));
      return field;
    }
    case 2: {
      const auto length = readVarint(bytes, pos, end);
      // Compared with the bytes that are left, not added to `pos` first, so that a huge length
      // cannot overflow the sum.
      if (!length || qint64(*length) < 0 || *length > quint64(end - pos)) return std::nullopt;
      const qsizetype payloadEnd = pos + qsizetype(*length);
      field.value = lengthDelimited(bytes, pos, payloadEnd, depth);
      pos = payloadEnd;
      return field;
    }
    default:  // groups (3, 4) and the unused 6 and 7
      return std::nullopt;
  }
}

std::optional<Fields> parseFields(const uchar* bytes, qsizetype start, qsizetype end, int depth, bool cut) {
  Fields fields;
  qsizetype pos = start;
  while (pos < end) {
    auto field = parseField(bytes, pos, end, depth);
    if (!field) {
      // The last field of a truncated body is likely to be incomplete; those before it are kept.
      // In a whole body one bad field rejects the message, which is how the callers tell Protobuf
      // from other data.
      if (cut && !fields.empty()) return fields;
      return std::nullopt;
    }
    fields.push_back(std::move(*field));
  }
  return fields;
}

// A scalar takes one line, `1: 150`; a nested message is put in braces with its fields two spaces
// further in. The recursion goes no deeper than the parser let the nesting go.
void writeFields(QString& out, const Fields& fields, const QString& indent) {
  for (const Field& field : fields) {
    out += indent;
    out += QString::number(field.number);
    if (const auto* scalar = std::get_if<QString>(&field.value)) {
      out += QLatin1String(": ");
      out += *scalar;
      out += u'\n';
    } else {
      out += QLatin1String(" {\n");
      writeFields(out, std::get<Fields>(field.value), indent + QLatin1String("  "));
      out += indent;
      out += QLatin1String("}\n");
    }
  }
}

// ---- gRPC -----------------------------------------------------------------------------------

struct Inflated {
  std::optional<QByteArray> bytes;
  bool overBudget = false;
};

// Gzip or zlib data inflated, stopping as soon as the output passes `budget` bytes.
Inflated gunzip(const QByteArray& payload, qint64 budget) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return {};  // 32: a gzip or a zlib header
  // Made only after a successful init, so that inflateEnd runs on each of the returns below.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData()));
  zs.avail_in = uInt(payload.size());
  QByteArray out;
  char chunk[64 * 1024];
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const qsizetype produced = qsizetype(sizeof chunk - zs.avail_out);
    if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && produced > 0)) return {};
    // Checked before the chunk is appended, so `out` stays within the budget however far the data
    // would expand.
    if (qint64(out.size()) + produced > budget) return {std::nullopt, true};
    out.append(chunk, produced);
    // The first stream's end finishes the work; bytes after it are not read.
    if (rc == Z_STREAM_END) return {out, false};
    if (produced == 0 && zs.avail_in == 0) return {};  // the stream ends before its data does
  }
}

QString messageOrHex(const QByteArray& bytes) {
  // An empty payload holds no fields, so it is shown as `<>`.
  if (auto text = mitmProtobufText(bytes)) return *text;
  return hexOf(bytes);
}

}  // namespace

// ---- public ---------------------------------------------------------------------------------

void appendJsonQuoted(QString& out, QStringView text) {
  // Measured first, then written through a pointer: a body of megabytes may hold many quotes.
  qsizetype extra = 0;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    extra += c == u'"' || c == u'\\' || c == u'\b' || c == u'\f' || c == u'\n' || c == u'\r' || c == u'\t'
                 ? 1
                 : (c < 0x20 ? 5 : 0);
  }
  const qsizetype start = out.size();
  // For `a"b` this adds 3 + 1 + 2 = 6 code units, the 2 being the outer quotes. `text` must not be
  // a view into `out`, as the resize may move that buffer.
  out.resize(start + text.size() + extra + 2);
  char16_t* o = reinterpret_cast<char16_t*>(out.data()) + start;
  *o++ = u'"';
  static constexpr char kHex[] = "0123456789abcdef";
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c >= 0x20 && c != u'"' && c != u'\\') {
      *o++ = c;
      continue;
    }
    *o++ = u'\\';
    switch (c) {
      case u'"': *o++ = u'"'; break;
      case u'\\': *o++ = u'\\'; break;
      case u'\b': *o++ = u'b'; break;
      case u'\f': *o++ = u'f'; break;
      case u'\n': *o++ = u'n'; break;
      case u'\r': *o++ = u'r'; break;
      case u'\t': *o++ = u't'; break;
      default:
        *o++ = u'u';
        *o++ = u'0';
        *o++ = u'0';
        *o++ = char16_t(kHex[c >> 4]);
        *o++ = char16_t(kHex[c & 15]);
    }
  }
  *o = u'"';
}

QByteArray mitmBodyBytes(const MitmBody& body) {
  // Bodies reach megabytes: a table-driven decoder of the standard alphabet, padding optional.
  static const auto kValues = [] {
    std::array<qint8, 128> values;
    values.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) values[uchar(alphabet[i])] = qint8(i);
    return values;
  }();
  const QChar* p = body.data.constData();
  qsizetype n = body.data.size();
  // Padding is dropped only where the full length is a multiple of four: `QUI=` leaves three
  // characters, which decode to the two bytes "AB". An equals sign anywhere else has no value in
  // the table and throws.
  if (n % 4 == 0 && n > 0 && p[n - 1] == u'=') n -= p[n - 2] == u'=' ? 2 : 1;
  // A single character left over carries six bits, too few for a byte.
  if (n % 4 == 1) throw MitmBodyFormatError();
  // Sized exactly: two leftover characters give one more byte and three give two. The writes below
  // rely on this, as they do not check for room.
  QByteArray out(n / 4 * 3 + (n % 4 ? n % 4 - 1 : 0), Qt::Uninitialized);
  char* o = out.data();
  const auto value = [&](qsizetype i) {
    const char16_t c = p[i].unicode();
    return c < 128 ? int(kValues[c]) : -1;
  };
  const qsizetype whole = n - n % 4;
  for (qsizetype i = 0; i < whole; i += 4) {
    const int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
    // Each value is 0 to 63 or -1, so the combined value is negative exactly when one of the four
    // is invalid.
    if ((a | b | c | d) < 0) throw MitmBodyFormatError();
    const quint32 group = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
    *o++ = char(group >> 16);
    *o++ = char(group >> 8);
    *o++ = char(group);
  }
  if (n % 4) {
    quint32 group = 0;
    for (qsizetype i = whole; i < n; ++i) {
      const int v = value(i);
      if (v < 0) throw MitmBodyFormatError();
      group = (group << 6) | quint32(v);
    }
    // Three characters hold 18 bits, of which the lowest two are dropped; two hold 12, of which
    // the lowest four are dropped. The dropped bits are not checked.
    if (n % 4 == 3) {
      *o++ = char(group >> 10);
      *o++ = char(group >> 2);
    } else {
      *o++ = char(group >> 4);
    }
  }
  return out;
}

// The order of the steps matters, since a body may fit more than one reading. Malformed base64
// throws before any of them is tried.
MitmBodyContent readMitmBody(const MitmBody& body, const QString& contentType, const QString& grpcOverLimitNote) {
  const QByteArray bytes = mitmBodyBytes(body);
  const QString mime = mimeOf(contentType);
  const bool cut = body.truncated;
  // With an encoding named, none of the readings below is tried; the label goes along with the
  // bytes.
  if (!body.encoding.isEmpty()) return plainContent(MitmBodyKind::binary, bytes, cut, body.encoding);
  // SVG is markup, so it goes on to the text path.
  if (mime.startsWith(u"image/") && !mime.contains(u"svg")) return plainContent(MitmBodyKind::image, bytes, cut);
  // Tested before "proto" because `application/grpc+proto` contains both, and its messages lie
  // inside frames. If the frames do not add up, the body goes on to the text reading.
  if (mime.startsWith(u"application/grpc")) {
    if (auto dump = mitmGrpcText(bytes, grpcOverLimitNote, cut)) return protobufContent(bytes, *dump, cut);
  } else if (mime.contains(u"proto")) {
    if (auto dump = mitmProtobufText(bytes, cut)) return protobufContent(bytes, *dump, cut);
  }
  const QString declared = declaredCharset(bytes, contentType, mime);
  if (auto decoded = utf8Text(bytes, cut)) {
    // The declared charset goes along even though the bytes passed as UTF-8: a seven-bit charset
    // such as HZ passes too, and only transcoding shows its real text.
    if (auto readable = readableText(*decoded)) return textContent(bytes, *readable, mime, cut, declared);
  }
  // Returned as binary for now; the charset tells decodeMitmBody to try again with transcoded
  // bytes.
  if (!declared.isEmpty()) return plainContent(MitmBodyKind::binary, bytes, cut, {}, declared);
  // The guess needs a whole body, because a truncated one would be accepted as soon as its first
  // field parsed.
  if (!cut && (mime.isEmpty() || mime == u"application/octet-stream")) {
    if (auto dump = mitmProtobufText(bytes, false, true)) return protobufContent(bytes, *dump, cut);
  }
  return plainContent(MitmBodyKind::binary, bytes, cut);
}

// Text replaces the first reading only if it is readable; otherwise `content` is returned
// unchanged. The new content names no charset, since its text is already transcoded.
MitmBodyContent readMitmCharsetText(const MitmBodyContent& content, const QByteArray& transcoded,
                                    const QString& contentType) {
  const auto readable = readableText(QString::fromUtf8(transcoded));
  if (!readable) return content;
  return textContent(content.bytes, *readable, mimeOf(contentType), content.truncated);
}

// The arguments are taken by value because a coroutine outlives the call that starts it, and
// references could dangle once it is suspended.
QCoro::Task<MitmBodyContent> decodeMitmBody(MitmBody body, QString contentType, QString grpcOverLimitNote,
                                            MitmCharsetTranscoder transcoder) {
  MitmBodyContent content = co_await compute(&readMitmBody, body, contentType, grpcOverLimitNote);
  if (content.charset.isEmpty()) co_return content;
  std::optional<QByteArray> transcoded;
  try {
    if (transcoder)
      transcoded = co_await transcoder(content.bytes, content.charset, content.truncated);
    else
      transcoded = co_await transcodeCharset(content.bytes, content.charset, content.truncated);
  } catch (const std::exception& e) {
    // A failed transcoding costs only the second pass: it is logged and the first reading is
    // returned.
    commonPrint().log(QStringLiteral("Reading ") + content.charset + QStringLiteral(" failed: ") + compactError(e),
                      LogLevel::info);
    co_return content;
  }
  if (!transcoded) co_return content;
  co_return co_await compute(&readMitmCharsetText, content, *transcoded, contentType);
}

std::optional<QString> mitmProtobufText(const QByteArray& bytes, bool cut, bool guessed) {
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const auto fields = parseFields(data, 0, bytes.size(), 0, cut);
  if (!fields || fields->empty()) return std::nullopt;
  if (guessed) {
    // Only the outermost field numbers are tested; those of nested messages are not.
    for (const Field& field : *fields)
      if (field.number > kMaxGuessedFieldNumber) return std::nullopt;
  }
  QString out;
  writeFields(out, *fields, QString());
  return trimmedRight(std::move(out));
}

// A frame is a flag byte, a four-byte big-endian length and the payload. 00 00 00 00 02 08 01 is
// one plain frame of two bytes, written as `# 1` and, on the next line, `1: 1`.
std::optional<QString> mitmGrpcText(const QByteArray& bytes, const QString& note, bool cut) {
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype length = bytes.size();
  qsizetype pos = 0;
  int frames = 0;
  qint64 inflatedTotal = 0;
  QString out;
  while (length - pos >= 5) {
    const uchar flag = data[pos];
    const quint64 size = (quint64(data[pos + 1]) << 24) | (quint64(data[pos + 2]) << 16) |
                         (quint64(data[pos + 3]) << 8) | quint64(data[pos + 4]);
    if (size > quint64(length - pos - 5)) {
      // The frames before the incomplete one are kept. If there are none, the frame count of zero
      // below still makes the result empty.
      if (cut) break;
      return std::nullopt;
    }
    const QByteArray payload = bytes.mid(pos + 5, qsizetype(size));
    out += QStringLiteral("# %1\n").arg(++frames);
    // The top bit marks a gRPC-Web trailers frame, whose payload is header lines and not a
    // message.
    if (flag & 0x80) {
      out += QString::fromLatin1(payload).trimmed();
    } else if (flag & 0x01) {
      // The budget is shared by the frames of a body, so many small compressed frames cannot
      // together exceed it. A frame that goes over adds nothing to the total, and a smaller one
      // after it may still be inflated.
      const Inflated inflated = gunzip(payload, kMitmGrpcInflateBudget - inflatedTotal);
      if (inflated.overBudget) {
        out += note + u'\n' + hexOf(payload);
      } else if (!inflated.bytes) {
        out += hexOf(payload);
      } else {
        inflatedTotal += inflated.bytes->size();
        out += messageOrHex(*inflated.bytes);
      }
    } else {
      out += messageOrHex(payload);
    }
    out += u'\n';
    pos += 5 + qsizetype(size);
  }
  // In a whole body the frames must end exactly at its last byte; one to four bytes left over mean
  // that it is not framed this way.
  if (frames == 0 || (!cut && pos != length)) return std::nullopt;
  return trimmedRight(std::move(out));
}

// Stricter than readableText: one control character is enough to refuse, so no control is replaced
// by another character in the text.
std::optional<QString> mitmBodyText(const QByteArray& bytes, bool truncated) {
  auto text = utf8Text(bytes, truncated);
  if (!text) return std::nullopt;
  for (QChar c : *text)
    if (isTextControl(c.unicode())) return std::nullopt;
  return text;
}

// Falls back to the stored base64 when the body has an encoding or is not clean text, so that what
// is copied can still be decoded elsewhere. Malformed base64 throws unless an encoding is named.
QString mitmBodyCopyText(const MitmBody& body) {
  if (!body.encoding.isEmpty()) return body.data;
  return mitmBodyText(mitmBodyBytes(body), body.truncated).value_or(body.data);
}

QString mitmHeaderValue(const OrderedMap<QString, QList<QString>>& headers, const QString& name) {
  const QString wanted = name.toLower();
  for (const auto& [key, values] : headers) {
    // A key with no values is passed over, so a later key that differs only in case can still
    // supply the value.
    if (key.toLower() == wanted && !values.isEmpty()) return values.first();
  }
  return {};
}

int mitmHexOffsetDigits(qint64 length) {
  // Taken from the length of the whole body, so that the offsets on all of its lines have the same
  // width: six digits up to 16777215 bytes and seven from 16777216.
  return std::max<int>(6, int(QString::number(quint64(std::max<qint64>(length, 0)), 16).size()));
}

QString mitmHexLine(const QByteArray& bytes, qint64 start, int count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const qint64 length = bytes.size();
  QString line = QString::number(quint64(start), 16).rightJustified(mitmHexOffsetDigits(length), u'0');
  // Three spaces of separation, then three characters of hex and one of text for each byte.
  line.reserve(line.size() + 3 + 4 * count);
  line += QLatin1String("  ");
  for (qint64 i = start; i < start + count; ++i) {
    if (i < length) {
      const uchar b = uchar(bytes.at(i));
      line += QChar(kDigits[b >> 4]);
      line += QChar(kDigits[b & 15]);
      line += u' ';
    } else {
      // Stands in for the bytes missing from a short last line, so that its text column lines up
      // with those above.
      line += QLatin1String("   ");
    }
  }
  line += u' ';
  for (qint64 i = start; i < std::min(start + count, length); ++i) {
    const uchar b = uchar(bytes.at(i));
    // Bytes outside printable ASCII become dots, one per byte, so a UTF-8 character of three bytes
    // shows as three dots and the columns stay matched.
    line += b >= 32 && b <= 126 ? QChar(b) : QChar(u'.');
  }
  return line;
}

}  // namespace ov
