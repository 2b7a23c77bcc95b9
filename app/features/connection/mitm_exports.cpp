/*
 * Turns one captured exchange and its optional bodies into text: a HAR document, raw HTTP messages
 * or a curl command. Apart from the task runner at the end, the functions are plain: they read
 * their arguments and return a string, sharing nothing but a constant name. The HAR path pushes
 * nested values through a small streaming JSON writer, whose calls must come in document order
 * with each open matched by a close. The raw and curl paths build their strings directly. In each
 * of them a body is shown as text if it decodes strictly, and otherwise in another form.
 */
#include "app/features/connection/mitm_exports.h"

#include <QStringList>
#include <QUrl>

#include "app/common/async.h"
#include "app/common/mitm_body.h"
#include "app/features/connection/mitm_texts.h"
#include "app/providers/global_state.h"

namespace ov {
namespace {

const QString kProgramName = QStringLiteral("OstrelVeltra");

// Strict mode rejects malformed text instead of repairing it. A valid URL may still lack a host or
// a query, so callers check for those themselves.
std::optional<QUrl> parsedUrl(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

QString queryDecoded(QString part) {
  // Plus signs go first: after percent-decoding, a literal plus sent as %2B would be turned into a
  // space too. "a+b%2Bc" becomes "a b+c".
  part.replace(u'+', u' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(part.toUtf8()));
}

// JSON text written as it goes, indented by two spaces with every member and item on its own
// line ("[]" and "{}" when empty): the document holds bodies of megabytes, which go straight from
// their text into the output.
class HarWriter final {
 public:
  void open(char16_t bracket) {
    _out += QChar(bracket);
    _empty.push_back(true);
  }
  // The container leaves the stack before the line break, so the closing bracket is indented like
  // the line that opened it. An empty container gets no break and closes as "[]" or "{}".
  void close(char16_t bracket) {
    const bool empty = _empty.back();
    _empty.pop_back();
    if (!empty) lineBreak();
    _out += QChar(bracket);
  }
  // Counts as an item of the open object, so it writes the comma itself. Exactly one value has to
  // follow, which is why the writer is returned for chaining.
  HarWriter& key(QStringView name) {
    item();
    string(name);
    _out += QLatin1String(": ");
    return *this;
  }
  // Must come before each array item and needs an open container, since it reads the top of the
  // stack. The first item only clears the empty mark; later ones put a comma before the line
  // break.
  void item() {
    if (!_empty.back()) _out += u',';
    _empty.back() = false;
    lineBreak();
  }
  void string(QStringView text) { appendJsonQuoted(_out, text); }
  void number(qint64 value) { _out += QString::number(value); }
  // A member whose value is a text or a number.
  void member(QStringView name, QStringView text) { key(name).string(text); }
  void member(QStringView name, qint64 value) { key(name).number(value); }
  void emptyMember(QStringView name, char16_t open, char16_t close) {
    key(name);
    // The parameters hide the methods of the same names, hence the explicit this.
    this->open(open);
    this->close(close);
  }
  // Moves the text out, so it is the writer's last call.
  QString take() { return std::move(_out); }

 private:
  void lineBreak() {
    _out += u'\n';
    _out += QString(2 * qsizetype(_empty.size()), u' ');
  }
  QString _out;
  std::vector<bool> _empty;  // per open container: nothing written in it yet
};

// {"name", "value"} objects, one per value.
void writePairs(HarWriter& w, const QList<std::pair<QString, QString>>& pairs) {
  w.open(u'[');
  for (const auto& [name, value] : pairs) {
    w.item();
    w.open(u'{');
    w.member(u"name", name);
    w.member(u"value", value);
    w.close(u'}');
  }
  w.close(u']');
}

// The query's parameters, each name in the order of its first appearance with all its values.
QList<std::pair<QString, QString>> harQuery(const QString& urlText) {
  QList<std::pair<QString, QString>> list;
  const auto url = parsedUrl(urlText);
  if (!url || !url->hasQuery()) return list;
  OrderedMap<QString, QList<QString>> parameters;
  // Splitting happens on the still encoded query, so that a %26 or %3D inside a value is not taken
  // for a separator. "a=1&b=2&a=3" lists a=1, a=3, b=2; a pair without "=" gets an empty value,
  // and "a=b=c" gives a the value "b=c".
  for (const QString& pair : url->query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
    const qsizetype eq = pair.indexOf(u'=');
    const QString name = queryDecoded(eq < 0 ? pair : pair.left(eq));
    const QString value = eq < 0 ? QString() : queryDecoded(pair.mid(eq + 1));
    QList<QString> values = parameters.value(name);
    values.append(value);
    parameters.insert(name, std::move(values));
  }
  for (const auto& [name, values] : parameters)
    for (const QString& value : values) list.append({name, value});
  return list;
}

// A header with several values becomes several pairs of the same name; the values are not joined.
QList<std::pair<QString, QString>> harHeaders(const OrderedMap<QString, QList<QString>>& headers) {
  QList<std::pair<QString, QString>> list;
  for (const auto& [name, values] : headers)
    for (const QString& value : values) list.append({name, value});
  return list;
}

// A body as HAR carries it: its strict text, else its Base64 data (also for a body still coded).
struct HarText {
  QString text;
  bool base64 = false;
  bool truncated = false;
};
HarText harText(const MitmBody& body, const QByteArray& bytes) {
  // A body that still has a coding is not tried as text, even if its bytes happen to decode. The
  // fallback passes on the data as it is, which is Base64 already and must not be encoded again.
  const std::optional<QString> text = body.encoding.isEmpty() ? mitmBodyText(bytes) : std::nullopt;
  return HarText{text ? *text : body.data, !text, body.truncated};
}

QString rawMessage(const QString& startLine, const OrderedMap<QString, QList<QString>>& headers,
                   const std::optional<MitmBody>& body) {
  QString out = startLine;
  for (const auto& [name, values] : headers)
    for (const QString& value : values) out += u'\n' + name + QStringLiteral(": ") + value;
  // Without body data the message ends after its last header line, with no blank line.
  if (body && !body->data.isEmpty()) out += QStringLiteral("\n\n") + mitmBodyCopyText(*body);
  return out;
}

}  // namespace

QString mitmHar(const MitmExchange& exchange, const std::optional<MitmBody>& requestBody,
                const std::optional<MitmBody>& responseBody, const QString& version) {
  HarWriter w;
  w.open(u'{');
  w.key(u"log").open(u'{');
  w.member(u"version", u"1.2");
  w.key(u"creator").open(u'{');
  w.member(u"name", kProgramName);
  w.member(u"version", version);
  w.close(u'}');
  w.key(u"entries").open(u'[');
  w.item();
  w.open(u'{');
  w.member(u"startedDateTime", exchange.start.toUtc().toIso8601String());
  w.member(u"time", exchange.duration);

  w.key(u"request").open(u'{');
  w.member(u"method", exchange.method);
  w.member(u"url", exchange.url);
  w.member(u"httpVersion", exchange.proto);
  w.emptyMember(u"cookies", u'[', u']');
  w.key(u"headers");
  writePairs(w, harHeaders(exchange.requestHeader));
  w.key(u"queryString");
  writePairs(w, harQuery(exchange.url));
  // HAR uses -1 for a size that is not known.
  w.member(u"headersSize", -1);
  w.member(u"bodySize", exchange.requestSize);
  // Without data the request gets no postData at all, while a response always gets a content
  // object and only its text depends on the body.
  if (requestBody && !requestBody->data.isEmpty()) {
    const HarText text = harText(*requestBody, mitmBodyBytes(*requestBody));
    w.key(u"postData").open(u'{');
    w.member(u"mimeType", mitmHeaderValue(exchange.requestHeader, QStringLiteral("content-type")));
    w.member(u"text", text.text);
    // HAR defines an encoding field for response content but none for postData; the leading
    // underscore marks a custom field, as the format asks.
    if (text.base64) w.member(u"_encoding", u"base64");
    w.close(u'}');
  }
  w.close(u'}');

  const QString responseType = mitmHeaderValue(exchange.responseHeader, QStringLiteral("content-type"));
  // Decoded once and used for both the size and the text. It is set exactly when responseBody is,
  // which the dereference below relies on.
  const std::optional<QByteArray> responseBytes =
      responseBody ? std::optional(mitmBodyBytes(*responseBody)) : std::nullopt;
  w.key(u"response").open(u'{');
  w.member(u"status", exchange.status);
  w.member(u"statusText", u"");
  w.member(u"httpVersion", exchange.proto);
  w.emptyMember(u"cookies", u'[', u']');
  w.key(u"headers");
  writePairs(w, harHeaders(exchange.responseHeader));
  w.key(u"content").open(u'{');
  // The content size is the length of the bytes at hand, and the exchange's own figure stands in
  // only without a body. The bodySize further down is that figure in both cases, so the two may
  // differ.
  w.member(u"size", responseBytes ? qint64(responseBytes->size()) : exchange.responseSize);
  w.member(u"mimeType", responseType.isEmpty() ? QStringLiteral("x-unknown") : responseType);
  if (responseBody) {
    const HarText text = harText(*responseBody, *responseBytes);
    w.member(u"text", text.text);
    if (text.base64) w.member(u"encoding", u"base64");
    if (text.truncated) w.member(u"comment", u"truncated");
  }
  w.close(u'}');
  w.member(u"redirectURL", mitmHeaderValue(exchange.responseHeader, QStringLiteral("location")));
  w.member(u"headersSize", -1);
  w.member(u"bodySize", exchange.responseSize);
  w.close(u'}');

  // Without a time to first byte the whole duration counts as waiting. With ttfb 30 and duration
  // 100, wait is 30 and receive 70; with ttfb 0 they are 100 and 0. Receive is held at 0 if ttfb
  // exceeds the duration.
  const qint64 wait = exchange.ttfb > 0 ? exchange.ttfb : exchange.duration;
  w.emptyMember(u"cache", u'{', u'}');
  w.key(u"timings").open(u'{');
  w.member(u"send", 0);
  w.member(u"wait", wait);
  w.member(u"receive", exchange.duration > wait ? exchange.duration - wait : 0);
  w.close(u'}');
  if (!exchange.connection.isEmpty()) w.member(u"connection", exchange.connection);
  w.close(u'}');
  w.close(u']');
  w.close(u'}');
  w.close(u'}');
  return w.take();
}

QString mitmHarFileName(const MitmExchange& exchange) {
  const auto url = parsedUrl(exchange.url);
  // A URL that does not parse and one without a host both end up with an empty host, and so with
  // the program's name.
  const QString host = url ? url->host() : QString();
  return (host.isEmpty() ? kProgramName : host) + u'-' + QString::number(exchange.id) + QStringLiteral(".har");
}

QString mitmRawRequest(const MitmExchange& exchange, const std::optional<MitmBody>& body) {
  return rawMessage(exchange.method + u' ' + exchangePathOf(exchange.url) + u' ' + exchange.proto,
                    exchange.requestHeader, body);
}

QString mitmRawResponse(const MitmExchange& exchange, const std::optional<MitmBody>& body) {
  return rawMessage(exchange.proto + u' ' + QString::number(exchange.status), exchange.responseHeader, body);
}

QString shellQuoted(const QString& word) {
  QString inner = word;
  // A single-quoted shell word cannot contain a quote, so the word is closed, an escaped quote
  // added and the word reopened: it's becomes 'it'\''s'.
  inner.replace(u'\'', QStringLiteral("'\\''"));
  return u'\'' + inner + u'\'';
}

QString mitmCurl(const MitmExchange& exchange, const std::optional<MitmBody>& body) {
  const std::optional<QByteArray> bytes = body ? std::optional(mitmBodyBytes(*body)) : std::nullopt;
  const bool hasBytes = bytes && !bytes->isEmpty();
  QStringList arguments{shellQuoted(exchange.url)};
  // curl sends GET by itself, or POST once it is given data, so -X is added only when the method
  // differs from that default: a POST without bytes needs it, a POST with bytes does not. HEAD has
  // its own option, because -X HEAD would leave curl waiting for a body.
  if (exchange.method == u"HEAD") {
    arguments.append(QStringLiteral("--head"));
  } else if (exchange.method != (hasBytes ? u"POST" : u"GET")) {
    arguments.append(QStringLiteral("-X ") + shellQuoted(exchange.method));
  }
  const std::optional<QString> authority = urlAuthorityOf(exchange.url);
  bool compressed = false;
  for (const auto& [name, values] : exchange.requestHeader) {
    const QString lower = name.toLower();
    for (const QString& value : values) {
      // curl works out the length from the data it sends; a captured length could contradict it.
      if (lower == u"content-length") continue;
      // curl derives this header from the URL. A Host that differs from the URL's authority is
      // kept, as it would otherwise be lost.
      if (lower == u"host" && authority && value == *authority) continue;
      // The core hands over decoded bytes, so their coding no longer applies.
      if (lower == u"content-encoding" && hasBytes && body->encoding.isEmpty()) continue;
      // The header itself is still passed on; --compressed makes curl decode the answer as well.
      if (lower == u"accept-encoding") compressed = true;
      arguments.append(QStringLiteral("-H ") + shellQuoted(name + QStringLiteral(": ") + value));
    }
  }
  if (compressed) arguments.append(QStringLiteral("--compressed"));
  const QString separator = QStringLiteral(" \\\n  ");
  // The body is the largest part by far: it is written once, straight into the result.
  QString bodyArgument;
  QByteArray base64;
  if (hasBytes) {
    // --data-raw takes a leading @ literally, where --data would read a file. Bytes that are not
    // text cannot stand in a shell word, so they come through standard input, and --data-binary
    // keeps their line breaks.
    if (const auto text = mitmBodyText(*bytes)) {
      bodyArgument = QStringLiteral("--data-raw ") + shellQuoted(*text);
    } else {
      bodyArgument = QStringLiteral("--data-binary @-");
      base64 = bytes->toBase64();
    }
  }
  const QString head = arguments.join(separator);
  QString command;
  // The fixed pieces add up to 45 characters at most, so 64 spare ones avoid a second allocation
  // of a large command.
  command.reserve(base64.size() + bodyArgument.size() + head.size() + 64);
  if (!base64.isEmpty()) {
    command += QLatin1String("printf '%s' '");
    command += QLatin1StringView(base64);
    command += QLatin1String("' | base64 --decode | ");
  }
  command += QLatin1String("curl ");
  command += head;
  if (hasBytes) {
    command += separator;
    command += bodyArgument;
  }
  return command;
}

// Title and writer are taken by value so that the coroutine frame owns them while the task is
// suspended. The writer should own what it captures too, since it runs on a worker.
QCoro::Task<std::optional<QString>> runMitmWriter(QString title, std::function<QString()> writer) {
  RunOptions options;
  options.title = std::move(title);
  auto run = globalState().safeRun([writer = std::move(writer)]() { return compute(writer); }, std::move(options));
  co_return co_await std::move(run);
}

}  // namespace ov
