#include "app/features/connection/mitm_exports.h"

#include <QStringList>
#include <QUrl>

#include "app/common/async.h"
#include "app/common/json.h"
#include "app/common/mitm_body.h"
#include "app/features/connection/mitm_texts.h"
#include "app/providers/global_state.h"

namespace ov {
namespace {

const QString kProgramName = QStringLiteral("OstrelVeltra");

std::optional<QUrl> parsedUrl(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

QString queryDecoded(QString part) {
  part.replace(u'+', u' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(part.toUtf8()));
}

// The query's parameters, each name in the order of its first appearance with all its values.
Json harQuery(const QString& urlText) {
  Json list = Json::array();
  const auto url = parsedUrl(urlText);
  if (!url || !url->hasQuery()) return list;
  OrderedMap<QString, QList<QString>> parameters;
  for (const QString& pair : url->query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
    const qsizetype eq = pair.indexOf(u'=');
    const QString name = queryDecoded(eq < 0 ? pair : pair.left(eq));
    const QString value = eq < 0 ? QString() : queryDecoded(pair.mid(eq + 1));
    QList<QString> values = parameters.value(name);
    values.append(value);
    parameters.insert(name, std::move(values));
  }
  for (const auto& [name, values] : parameters)
    for (const QString& value : values) list.push_back(Json{{"name", name.toStdString()}, {"value", value.toStdString()}});
  return list;
}

Json harHeaders(const OrderedMap<QString, QList<QString>>& headers) {
  Json list = Json::array();
  for (const auto& [name, values] : headers)
    for (const QString& value : values) list.push_back(Json{{"name", name.toStdString()}, {"value", value.toStdString()}});
  return list;
}

// "text", then "encoding" when the Base64 form stands in, then "comment" for a truncated body.
Json harText(const MitmBody& body, const QByteArray& bytes) {
  const std::optional<QString> text = body.encoding.isEmpty() ? mitmBodyText(bytes) : std::nullopt;
  Json out = Json::object();
  out["text"] = (text ? *text : body.data).toStdString();
  if (!text) out["encoding"] = "base64";
  if (body.truncated) out["comment"] = "truncated";
  return out;
}

QString rawMessage(const QString& startLine, const OrderedMap<QString, QList<QString>>& headers,
                   const std::optional<MitmBody>& body) {
  QString out = startLine;
  for (const auto& [name, values] : headers)
    for (const QString& value : values) out += u'\n' + name + QStringLiteral(": ") + value;
  if (body && !body->data.isEmpty()) out += QStringLiteral("\n\n") + mitmBodyCopyText(*body);
  return out;
}

}  // namespace

QString mitmHar(const MitmExchange& exchange, const std::optional<MitmBody>& requestBody,
                const std::optional<MitmBody>& responseBody, const QString& version) {
  Json request = Json::object();
  request["method"] = exchange.method.toStdString();
  request["url"] = exchange.url.toStdString();
  request["httpVersion"] = exchange.proto.toStdString();
  request["cookies"] = Json::array();
  request["headers"] = harHeaders(exchange.requestHeader);
  request["queryString"] = harQuery(exchange.url);
  request["headersSize"] = -1;
  request["bodySize"] = exchange.requestSize;
  if (requestBody && !requestBody->data.isEmpty()) {
    Json text = harText(*requestBody, mitmBodyBytes(*requestBody));
    Json postData = Json::object();
    postData["mimeType"] = mitmHeaderValue(exchange.requestHeader, QStringLiteral("content-type")).toStdString();
    postData["text"] = std::move(text["text"]);
    if (text.contains("encoding")) postData["_encoding"] = "base64";
    request["postData"] = std::move(postData);
  }

  const QString responseType = mitmHeaderValue(exchange.responseHeader, QStringLiteral("content-type"));
  const std::optional<QByteArray> responseBytes =
      responseBody ? std::optional(mitmBodyBytes(*responseBody)) : std::nullopt;
  Json content = Json::object();
  content["size"] = responseBytes ? qint64(responseBytes->size()) : exchange.responseSize;
  content["mimeType"] = (responseType.isEmpty() ? QStringLiteral("x-unknown") : responseType).toStdString();
  if (responseBody) content.update(harText(*responseBody, *responseBytes));
  Json response = Json::object();
  response["status"] = exchange.status;
  response["statusText"] = "";
  response["httpVersion"] = exchange.proto.toStdString();
  response["cookies"] = Json::array();
  response["headers"] = harHeaders(exchange.responseHeader);
  response["content"] = std::move(content);
  response["redirectURL"] = mitmHeaderValue(exchange.responseHeader, QStringLiteral("location")).toStdString();
  response["headersSize"] = -1;
  response["bodySize"] = exchange.responseSize;

  const qint64 wait = exchange.ttfb > 0 ? exchange.ttfb : exchange.duration;
  Json timings = Json::object();
  timings["send"] = 0;
  timings["wait"] = wait;
  timings["receive"] = exchange.duration > wait ? exchange.duration - wait : 0;

  Json entry = Json::object();
  entry["startedDateTime"] = exchange.start.toUtc().toIso8601String().toStdString();
  entry["time"] = exchange.duration;
  entry["request"] = std::move(request);
  entry["response"] = std::move(response);
  entry["cache"] = Json::object();
  entry["timings"] = std::move(timings);
  if (!exchange.connection.isEmpty()) entry["connection"] = exchange.connection.toStdString();

  Json log = Json::object();
  log["version"] = "1.2";
  log["creator"] = Json{{"name", kProgramName.toStdString()}, {"version", version.toStdString()}};
  log["entries"] = Json::array({std::move(entry)});
  Json document = Json::object();
  document["log"] = std::move(log);
  return QString::fromStdString(document.dump(2, ' ', false, Json::error_handler_t::replace));
}

QString mitmHarFileName(const MitmExchange& exchange) {
  const auto url = parsedUrl(exchange.url);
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
  inner.replace(u'\'', QStringLiteral("'\\''"));
  return u'\'' + inner + u'\'';
}

QString mitmCurl(const MitmExchange& exchange, const std::optional<MitmBody>& body) {
  const std::optional<QByteArray> bytes = body ? std::optional(mitmBodyBytes(*body)) : std::nullopt;
  const bool hasBytes = bytes && !bytes->isEmpty();
  QStringList arguments{shellQuoted(exchange.url)};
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
      if (lower == u"content-length") continue;
      if (lower == u"host" && authority && value == *authority) continue;
      // The core hands over decoded bytes, so their coding no longer applies.
      if (lower == u"content-encoding" && hasBytes && body->encoding.isEmpty()) continue;
      if (lower == u"accept-encoding") compressed = true;
      arguments.append(QStringLiteral("-H ") + shellQuoted(name + QStringLiteral(": ") + value));
    }
  }
  if (compressed) arguments.append(QStringLiteral("--compressed"));
  QString prefix;
  if (hasBytes) {
    if (const auto text = mitmBodyText(*bytes)) {
      arguments.append(QStringLiteral("--data-raw ") + shellQuoted(*text));
    } else {
      arguments.append(QStringLiteral("--data-binary @-"));
      prefix = QStringLiteral("printf '%s' '") + QString::fromLatin1(bytes->toBase64()) +
               QStringLiteral("' | base64 --decode | ");
    }
  }
  return prefix + QStringLiteral("curl ") + arguments.join(QStringLiteral(" \\\n  "));
}

QCoro::Task<std::optional<QString>> runMitmWriter(QString title, std::function<QString()> writer) {
  RunOptions options;
  options.title = std::move(title);
  auto run = globalState().safeRun([writer = std::move(writer)]() { return compute(writer); }, std::move(options));
  co_return co_await std::move(run);
}

}  // namespace ov
