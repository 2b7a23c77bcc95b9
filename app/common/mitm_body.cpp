#include "app/common/mitm_body.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <zlib.h>

#include <cctype>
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
constexpr quint64 kMaxGuessedFieldNumber = 65536;

// ---- text -----------------------------------------------------------------------------------

std::optional<QString> utf8Text(const QByteArray& bytes, bool allowMalformed) {
  // An initial byte order mark stays in the text, as any other character.
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError() && !allowMalformed) return std::nullopt;
  return text;
}

bool isControl(char16_t c) { return c < 32 && c != 9 && c != 10 && c != 13; }

// The text with its few stray control characters shown as U+FFFD; none when a NUL occurs or
// more than 1 % of the code units are controls.
std::optional<QString> readableText(const QString& s) {
  qsizetype controls = 0;
  for (QChar c : s) {
    if (c.unicode() == 0) return std::nullopt;
    if (isControl(c.unicode())) ++controls;
  }
  if (controls == 0) return s;
  if (double(controls) > double(s.size()) * 0.01) return std::nullopt;
  QString out = s;
  for (QChar& c : out)
    if (isControl(c.unicode())) c = QChar(0xFFFD);
  return out;
}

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
  explicit JsonIndenter(QStringView text) : _p(text.data()), _n(text.size()) {
    _out.reserve(_n + _n / 2);
    // Deep nesting or many short values indent a few bytes into much more text: give up beyond.
    _budget = 8 * _n + (1 << 20);
  }

  std::optional<QString> run() {
    skipSpace();
    for (;;) {
      if (!value()) return std::nullopt;
      for (;;) {  // after a value
        skipSpace();
        if (_stack.empty()) {
          if (_i != _n) return std::nullopt;
          return std::move(_out);
        }
        if (_i >= _n) return std::nullopt;
        const QChar c = _p[_i];
        const bool inObject = _stack.back();
        if (c == u',') {
          ++_i;
          _out += c;
          skipSpace();
          if (!lineBreak() || (inObject && !member())) return std::nullopt;
          break;
        }
        if (c != (inObject ? u'}' : u']')) return std::nullopt;
        ++_i;
        _stack.pop_back();
        if (!lineBreak()) return std::nullopt;
        _out += c;
      }
    }
  }

 private:
  void skipSpace() {
    while (_i < _n && (_p[_i] == u' ' || _p[_i] == u'\t' || _p[_i] == u'\n' || _p[_i] == u'\r')) ++_i;
  }

  bool lineBreak() {
    const qsizetype width = 2 * qsizetype(_stack.size());
    if (_out.size() + width + 1 > _budget) return false;
    _out += u'\n';
    _out.append(QString(width, u' '));
    return true;
  }

  // One value; a container is opened and its first member or element begun.
  bool value() {
    if (_i >= _n) return false;
    const QChar c = _p[_i];
    if (c == u'{' || c == u'[') {
      const bool object = c == u'{';
      ++_i;
      _out += c;
      skipSpace();
      if (_i < _n && _p[_i] == (object ? u'}' : u']')) {
        _out += _p[_i++];
        return true;
      }
      if (_stack.size() >= kMaxJsonDepth) return false;
      _stack.push_back(object);
      if (!lineBreak()) return false;
      if (object && !member()) return false;
      return value();
    }
    if (c == u'"') return string();
    if (c == u'-' || (c >= u'0' && c <= u'9')) return number();
    for (const char* literal : {"true", "false", "null"}) {
      const QLatin1StringView word(literal);
      if (QStringView(_p + _i, std::min(_n - _i, word.size())) == word) {
        _out += word;
        _i += word.size();
        return true;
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
    _out += QLatin1String(": ");
    skipSpace();
    return true;
  }

  bool string() {
    ++_i;  // the opening quote
    _out += u'"';
    while (_i < _n) {
      const QChar c = _p[_i++];
      if (c == u'"') {
        _out += c;
        return true;
      }
      if (c.unicode() < 0x20) return false;
      if (c != u'\\') {
        _out += c;
        continue;
      }
      if (_i >= _n) return false;
      const QChar e = _p[_i++];
      switch (e.unicode()) {
        case u'"': case u'\\': case u'b': case u'f': case u'n': case u'r': case u't':
          _out += u'\\';
          _out += e;
          break;
        case u'/': _out += e; break;
        case u'u': {
          if (_n - _i < 4) return false;
          for (int k = 0; k < 4; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(_p[_i + k].toLatin1()))) return false;
          const uint code = QStringView(_p + _i, 4).toUInt(nullptr, 16);
          _i += 4;
          writeEscaped(char16_t(code));
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  void writeEscaped(char16_t code) {
    switch (code) {
      case u'"': _out += QLatin1String("\\\""); return;
      case u'\\': _out += QLatin1String("\\\\"); return;
      case u'\b': _out += QLatin1String("\\b"); return;
      case u'\f': _out += QLatin1String("\\f"); return;
      case u'\n': _out += QLatin1String("\\n"); return;
      case u'\r': _out += QLatin1String("\\r"); return;
      case u'\t': _out += QLatin1String("\\t"); return;
      default:
        if (code < 0x20)
          _out += QStringLiteral("\\u%1").arg(uint(code), 4, 16, QChar(u'0'));
        else
          _out += QChar(code);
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
    _out.append(_p + start, _i - start);
    return true;
  }

  const QChar* _p;
  qsizetype _n;
  qsizetype _i = 0;
  qsizetype _budget;
  std::vector<bool> _stack;  // true: an object
  QString _out;
};

// JSON written again with two spaces per level; the text itself when it does not parse.
QString indentedJson(const QString& text) { return JsonIndenter(text).run().value_or(text); }

QString previewOf(const QString& text) {
  const qsizetype limit = std::min(text.size(), kPreviewUnits);
  int lineFeeds = 0;
  for (qsizetype i = 0; i < limit; ++i) {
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
  content.text = content.language == Language::json ? indentedJson(text) : text;
  content.preview = previewOf(content.text);
  content.truncated = truncated;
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

QString declaredCharset(const QByteArray& bytes, const QString& contentType, const QString& mime) {
  static const QRegularExpression inType(QStringLiteral(R"(charset\s*=\s*["']?([\w.:-]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression inMarkup(
      QStringLiteral(R"(<(?:meta[^>]+charset|\?xml[^>]+encoding)\s*=\s*["']?([\w.:-]+))"),
      QRegularExpression::CaseInsensitiveOption);
  QRegularExpressionMatch match = inType.match(contentType);
  if (!match.hasMatch() && (mime.isEmpty() || mime.contains(u"ml")))
    match = inMarkup.match(QString::fromLatin1(bytes.left(kMarkupSniffBytes)));
  if (!match.hasMatch()) return {};
  const QString label = match.captured(1).toLower();
  if (label == u"utf-8" || label == u"utf8" || label == u"us-ascii" || label == u"ascii") return {};
  return label;
}

// ---- Protobuf -------------------------------------------------------------------------------

QString jsonQuoted(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += u'"';
  for (QChar c : text) {
    switch (c.unicode()) {
      case u'"': out += QLatin1String("\\\""); break;
      case u'\\': out += QLatin1String("\\\\"); break;
      case u'\b': out += QLatin1String("\\b"); break;
      case u'\f': out += QLatin1String("\\f"); break;
      case u'\n': out += QLatin1String("\\n"); break;
      case u'\r': out += QLatin1String("\\r"); break;
      case u'\t': out += QLatin1String("\\t"); break;
      default:
        if (c.unicode() < 0x20)
          out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
          out += c;
    }
  }
  out += u'"';
  return out;
}

QString hexOf(const char* data, qsizetype length) {
  const qsizetype shown = std::min(length, kHexShownBytes);
  QString out = u'<' + QString::fromLatin1(QByteArray(data, shown).toHex());
  if (length > shown) out += QStringLiteral("… %1 bytes").arg(length);
  return out + u'>';
}
QString hexOf(const QByteArray& bytes) { return hexOf(bytes.constData(), bytes.size()); }

struct Field;
using Fields = std::vector<Field>;
struct Field {
  quint64 number = 0;
  std::variant<QString, Fields> value;  // a scalar's text, or a nested message
};

// A base-128 varint of at most 10 bytes that ends before `end`.
std::optional<quint64> readVarint(const uchar* bytes, qsizetype& pos, qsizetype end) {
  quint64 value = 0;
  for (int shift = 0; shift <= 63; shift += 7) {
    if (pos >= end) return std::nullopt;
    const uchar b = bytes[pos++];
    value |= quint64(b & 0x7f) << shift;
    if (!(b & 0x80)) return value;
  }
  return std::nullopt;
}

std::optional<Fields> parseFields(const uchar* bytes, qsizetype start, qsizetype end, int depth, bool cut);

// A UTF-8 text of bytes 9, 10, 13 and 32 to 255 only.
std::optional<QString> printable(const uchar* bytes, qsizetype start, qsizetype end) {
  for (qsizetype i = start; i < end; ++i) {
    const uchar b = bytes[i];
    if (b < 32 && b != 9 && b != 10 && b != 13) return std::nullopt;
  }
  return utf8Text(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes) + start, end - start), false);
}

std::variant<QString, Fields> lengthDelimited(const uchar* bytes, qsizetype start, qsizetype end, int depth) {
  if (auto text = printable(bytes, start, end)) return jsonQuoted(*text);
  if (depth <= kMaxNestedDepth) {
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
  field.number = *key >> 3;
  if (field.number == 0 || field.number > kMaxFieldNumber) return std::nullopt;
  switch (*key & 7) {
    case 0: {
      const auto value = readVarint(bytes, pos, end);
      if (!value) return std::nullopt;
      field.value = QString::number(*value);
      return field;
    }
    case 1:
    case 5: {
      const int width = (*key & 7) == 1 ? 8 : 4;
      if (end - pos < width) return std::nullopt;
      quint64 value = 0;
      for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[pos + i];
      pos += width;
      field.value = QStringLiteral("0x%1").arg(value, width * 2, 16, QChar(u'0'));
      return field;
    }
    case 2: {
      const auto length = readVarint(bytes, pos, end);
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
      if (cut && !fields.empty()) return fields;
      return std::nullopt;
    }
    fields.push_back(std::move(*field));
  }
  return fields;
}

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
    if (qint64(out.size()) + produced > budget) return {std::nullopt, true};
    out.append(chunk, produced);
    if (rc == Z_STREAM_END) return {out, false};
    if (produced == 0 && zs.avail_in == 0) return {};  // the stream ends before its data does
  }
}

QString messageOrHex(const QByteArray& bytes) {
  if (auto text = mitmProtobufText(bytes)) return *text;
  return hexOf(bytes);
}

}  // namespace

// ---- public ---------------------------------------------------------------------------------

QByteArray mitmBodyBytes(const MitmBody& body) {
  auto decoded = QByteArray::fromBase64Encoding(body.data.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw MitmBodyFormatError();
  return std::move(*decoded);
}

MitmBodyContent readMitmBody(const MitmBody& body, const QString& contentType, const QString& grpcOverLimitNote) {
  const QByteArray bytes = mitmBodyBytes(body);
  const QString mime = mimeOf(contentType);
  const bool cut = body.truncated;
  if (!body.encoding.isEmpty()) return plainContent(MitmBodyKind::binary, bytes, cut, body.encoding);
  if (mime.startsWith(u"image/") && !mime.contains(u"svg")) return plainContent(MitmBodyKind::image, bytes, cut);
  if (mime.startsWith(u"application/grpc")) {
    if (auto dump = mitmGrpcText(bytes, grpcOverLimitNote, cut)) return protobufContent(bytes, *dump, cut);
  } else if (mime.contains(u"proto")) {
    if (auto dump = mitmProtobufText(bytes, cut)) return protobufContent(bytes, *dump, cut);
  }
  const QString declared = declaredCharset(bytes, contentType, mime);
  if (auto decoded = utf8Text(bytes, cut)) {
    if (auto readable = readableText(*decoded)) return textContent(bytes, *readable, mime, cut, declared);
  }
  if (!declared.isEmpty()) return plainContent(MitmBodyKind::binary, bytes, cut, {}, declared);
  if (!cut && (mime.isEmpty() || mime == u"application/octet-stream")) {
    if (auto dump = mitmProtobufText(bytes, false, true)) return protobufContent(bytes, *dump, cut);
  }
  return plainContent(MitmBodyKind::binary, bytes, cut);
}

MitmBodyContent readMitmCharsetText(const MitmBodyContent& content, const QByteArray& transcoded,
                                    const QString& contentType) {
  const auto readable = readableText(QString::fromUtf8(transcoded));
  if (!readable) return content;
  return textContent(content.bytes, *readable, mimeOf(contentType), content.truncated);
}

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
    for (const Field& field : *fields)
      if (field.number > kMaxGuessedFieldNumber) return std::nullopt;
  }
  QString out;
  writeFields(out, *fields, QString());
  return trimmedRight(std::move(out));
}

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
      if (cut) break;
      return std::nullopt;
    }
    const QByteArray payload = bytes.mid(pos + 5, qsizetype(size));
    out += QStringLiteral("# %1\n").arg(++frames);
    if (flag & 0x80) {
      out += QString::fromLatin1(payload).trimmed();
    } else if (flag & 0x01) {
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
  if (frames == 0 || (!cut && pos != length)) return std::nullopt;
  return trimmedRight(std::move(out));
}

std::optional<QString> mitmBodyText(const QByteArray& bytes, bool truncated) {
  auto text = utf8Text(bytes, truncated);
  if (!text) return std::nullopt;
  for (QChar c : *text)
    if (isControl(c.unicode())) return std::nullopt;
  return text;
}

QString mitmBodyCopyText(const MitmBody& body) {
  if (!body.encoding.isEmpty()) return body.data;
  return mitmBodyText(mitmBodyBytes(body), body.truncated).value_or(body.data);
}

QString mitmHeaderValue(const OrderedMap<QString, QList<QString>>& headers, const QString& name) {
  const QString wanted = name.toLower();
  for (const auto& [key, values] : headers) {
    if (key.toLower() == wanted && !values.isEmpty()) return values.first();
  }
  return {};
}

int mitmHexOffsetDigits(qint64 length) {
  return std::max<int>(6, int(QString::number(quint64(std::max<qint64>(length, 0)), 16).size()));
}

QString mitmHexLine(const QByteArray& bytes, qint64 start, int count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const qint64 length = bytes.size();
  QString line = QString::number(quint64(start), 16).rightJustified(mitmHexOffsetDigits(length), u'0');
  line.reserve(line.size() + 3 + 4 * count);
  line += QLatin1String("  ");
  for (qint64 i = start; i < start + count; ++i) {
    if (i < length) {
      const uchar b = uchar(bytes.at(i));
      line += QChar(kDigits[b >> 4]);
      line += QChar(kDigits[b & 15]);
      line += u' ';
    } else {
      line += QLatin1String("   ");
    }
  }
  line += u' ';
  for (qint64 i = start; i < std::min(start + count, length); ++i) {
    const uchar b = uchar(bytes.at(i));
    line += b >= 32 && b <= 126 ? QChar(b) : QChar(u'.');
  }
  return line;
}

}  // namespace ov
