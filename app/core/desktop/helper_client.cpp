#include "app/core/desktop/helper_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QNetworkProxy>
#include <QtEndian>

#include <cstring>
#include <memory>

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/orvane_api/api/system.h"

namespace ov {

// The uid of the server's end of our connection from `clientPort` to 127.0.0.1:`serverPort`.
std::optional<unsigned> acceptedSocketUid(quint16 serverPort, quint16 clientPort);

namespace {

using std::chrono::milliseconds;

const QString kRuntimeKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\OstrelVeltraHelperService\\Runtime");

struct HttpAnswer {
  int status = 0;
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  // The lookup does not change the case of `name`, so callers must pass it in lower case to match
  // the stored keys. An absent header gives an empty value.
  QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
};

// Carries failures of the exchange itself, such as a timeout, a refused connection or a malformed
// answer. The client's methods catch it, so their callers see a HelperReadiness or a
// HelperException instead.
class HttpFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parsed answer once `bytes` hold a whole one; none while more must come.
std::optional<HttpAnswer> parseAnswer(const QByteArray& bytes, bool ended) {
  // The whole buffer is parsed again on each call, so nothing has to be remembered between partial
  // reads.
  const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
  if (headEnd < 0) {
    if (ended) throw HttpFailure("the helper closed the connection mid-answer");
    return std::nullopt;
  }
  // Splitting on the line feed leaves a carriage return at the end of each line, which the later
  // `trimmed` calls remove.
  const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
  const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
  bool ok = false;
  HttpAnswer answer;
  // For "HTTP/1.1 200 OK" the second word gives 200. `value` returns an empty word when the line
  // is too short, which leaves `ok` false and ends in the failure below.
  answer.status = statusLine.value(1).toInt(&ok);
  if (!statusLine.value(0).startsWith("HTTP/1.") || !ok) throw HttpFailure("the helper's answer is not HTTP/1.1");
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    // Lines with no colon, or with an empty name, are skipped rather than failing the answer. A
    // repeated header keeps its last value.
    if (colon <= 0) continue;
    answer.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  }
  const QByteArray rest = bytes.mid(headEnd + 4);
  if (answer.headers.contains("content-length")) {
    // With a length of 10 and 7 bytes received, the answer is incomplete: none is returned while
    // the connection is open, and it is a failure once it has closed. Bytes beyond the length are
    // dropped.
    const qsizetype length = answer.headers.value("content-length").toLongLong(&ok);
    if (!ok || length < 0) throw HttpFailure("the helper's answer has a bad content-length");
    if (rest.size() < length) {
      if (ended) throw HttpFailure("the helper closed the connection mid-answer");
      return std::nullopt;
    }
    answer.body = rest.left(length);
    return answer;
  }
  // Without a length only the closing of the connection marks the end of the body, so an open
  // connection means more may come. The request's "Connection: close" asks the helper for that
  // closing.
  if (!ended) return std::nullopt;
  answer.body = rest;
  return answer;
}

// One request on a fresh connection to 127.0.0.1:`port`: `connect` to connect, `receive` for the
// whole answer. The connection is trusted only when the accepted socket belongs to `uid`.
QCoro::Task<HttpAnswer> exchange(quint16 port, QByteArray request, milliseconds connect, milliseconds receive,
                                 unsigned uid, Clock& clock, std::optional<SharedFuture<void>> cancel = {}) {
  // Deleted later, never inside one of its own signals (an answer completes from readyRead).
  std::shared_ptr<QTcpSocket> socket(new QTcpSocket(), [](QTcpSocket* s) {
    // The handlers are detached first, so that `abort` cannot emit a signal into them while the
    // socket is being torn down.
    s->disconnect();
    s->abort();
    s->deleteLater();
  });
  // A QTcpSocket otherwise follows the application's proxy setting, which would send this loopback
  // connection elsewhere.
  socket->setProxy(QNetworkProxy::NoProxy);
  Completer<HttpAnswer> done;
  // Shared because `tryParse` is copied into several handlers, and each copy must see the bytes
  // that readyRead appended.
  auto buffer = std::make_shared<QByteArray>();
  TimerHandle timer = clock.startTimer(connect, [done]() mutable {
    done.completeError(std::make_exception_ptr(HttpFailure("connecting to the helper timed out")));
  });
  // One slot holds whichever timer is running, first the connect timer and then the receive timer,
  // so the cancel after the wait reaches the right one. The handlers capture the socket as a raw
  // pointer, since a shared one stored in its own connections would keep it alive for good.
  auto timerSlot = std::make_shared<TimerHandle>(timer);
  QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                   [socket = socket.get(), done, request, port, uid, receive, &clock, timerSlot]() mutable {
                     timerSlot->cancel();
                     // The lookup needs an established connection, because it finds the row by
                     // both ports, and it comes before the request is written. A missing row ends
                     // the exchange just as a different uid does.
                     const std::optional<unsigned> owner = acceptedSocketUid(port, socket->localPort());
                     if (!owner || *owner != uid) {
                       done.completeError(std::make_exception_ptr(HttpFailure(
                           ("the listener on port " + std::to_string(port) + " is not the helper service's").c_str())));
                       return;
                     }
                     *timerSlot = clock.startTimer(receive, [done]() mutable {
                       done.completeError(std::make_exception_ptr(HttpFailure("the helper did not answer in time")));
                     });
                     socket->write(request);
                   });
  auto tryParse = [done, buffer](bool ended) mutable {
    try {
      if (auto answer = parseAnswer(*buffer, ended)) done.complete(std::move(*answer));
    } catch (...) {
      done.completeError(std::current_exception());
    }
  };
  QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(), [socket = socket.get(), buffer, tryParse]() mutable {
    buffer->append(socket->readAll());
    tryParse(false);
  });
  QObject::connect(socket.get(), &QTcpSocket::disconnected, socket.get(), [tryParse]() mutable { tryParse(true); });
  QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(),
                   [socket = socket.get(), done, tryParse](QAbstractSocket::SocketError error) mutable {
                     // Qt reports an ordinary close by the peer as this error. It is treated as
                     // the end of the stream, so an answer without a length can still complete.
                     if (error == QAbstractSocket::RemoteHostClosedError) {
                       tryParse(true);
                       return;
                     }
                     done.completeError(std::make_exception_ptr(HttpFailure(socket->errorString().toStdString())));
                   });
  if (cancel) {
    // The future and the completer are parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures would die with this temporary lambda at the first
    // suspension.
    [](SharedFuture<void> cancel, Completer<HttpAnswer> done) -> QCoro::Task<void> {
      co_await cancel;
      done.completeError(std::make_exception_ptr(HttpFailure("helper ping deadline exceeded")));
    }(*cancel, done);
  }
  // Connecting starts only after the handlers are attached, so none of the signals can be missed.
  socket->connectToHost(QHostAddress::LocalHost, port);
  SharedFuture<HttpAnswer> answer = done.future();
  // The failure is held rather than thrown at once, so that the timer is cancelled and the socket
  // released on both outcomes.
  std::exception_ptr failure;
  HttpAnswer result;
  try {
    result = co_await answer;
  } catch (...) {
    failure = std::current_exception();
  }
  timerSlot->cancel();
  socket.reset();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// The body follows the blank line as it is. Only POST announces a length, which counts the bytes
// of the UTF-8 text and not its characters.
QByteArray requestBytes(const QByteArray& method, const QByteArray& target, quint16 port, const QByteArray& body = {}) {
  QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                   "\r\nConnection: close\r\n";
  if (method == "POST") out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

// Malformed text, an empty body and valid JSON of another kind, such as `[1]`, all give none, so
// callers need no handling of parse errors.
std::optional<Json> jsonObjectOf(const QByteArray& body) {
  try {
    Json parsed = Json::parse(body.constData(), body.constData() + body.size());
    if (parsed.is_object()) return parsed;
  } catch (...) {
  }
  return std::nullopt;
}

// Gives an exception something to show whatever the body was: the object when it parses as one,
// else the raw text as a JSON string.
Json bodyDetails(const QByteArray& body) {
  if (auto object = jsonObjectOf(body)) return *object;
  return toUtf8(QString::fromUtf8(body));
}

const QRegularExpression& sessionIdPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
  return pattern;
}

// The 32 hex digits of the pattern, at 4 bits each, make the 128 bits. `start` and `stop` call
// this first, so a malformed ID fails before the port is read or a connection opened.
void checkSessionId(const QString& sessionId) {
  if (!sessionIdPattern().match(sessionId).hasMatch())
    throw HelperException(QStringLiteral("invalidSessionId"),
                          QStringLiteral("Core session ID must be 128-bit lowercase hexadecimal"));
}

// A value that is not a string reads as empty instead of throwing, so comparing it with an
// expected non-empty text simply fails.
QString textOf(const Json& j) { return j.is_string() ? fromUtf8(j.get_ref<const std::string&>()) : QString(); }

// The failure of an error status: the helper's own error object, else a transport error.
HelperException errorStatus(const QString& operation, const HttpAnswer& answer) {
  // The helper's own code is used only when both `code` and `message` are strings. Otherwise the
  // exception is a transportError with details such as "HTTP 500".
  if (auto object = jsonObjectOf(answer.body)) {
    const auto code = object->find("code");
    const auto message = object->find("message");
    if (code != object->end() && code->is_string() && message != object->end() && message->is_string()) {
      const auto details = object->find("details");
      return HelperException(textOf(*code), textOf(*message), details == object->end() ? Json() : *details);
    }
  }
  return HelperException(QStringLiteral("transportError"), QStringLiteral("Helper ") + operation + QStringLiteral(" request failed"),
                         toUtf8(QStringLiteral("HTTP ") + QString::number(answer.status)));
}

// A 2xx answer that must be 200 with a JSON object.
Json okObject(const QString& operation, const HttpAnswer& answer) {
  // Callers have already turned statuses outside 200 to 299 into errors, so this catches the other
  // successes: a 204, for example, becomes unexpectedStatus.
  if (answer.status != 200)
    throw HelperException(QStringLiteral("unexpectedStatus"),
                          QStringLiteral("Helper ") + operation + QStringLiteral(" returned HTTP ") + QString::number(answer.status),
                          bodyDetails(answer.body));
  auto object = jsonObjectOf(answer.body);
  if (!object)
    throw HelperException(QStringLiteral("invalidResponse"),
                          QStringLiteral("Helper returned an invalid ") + operation + QStringLiteral(" response"),
                          bodyDetails(answer.body));
  return *object;
}

// Works on the text alone, without touching the disk: "/opt/x/../x/helper" becomes
// "/opt/x/helper", but symbolic links are not resolved.
QString normalisedPath(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }

}  // namespace

HelperException::HelperException(QString code, QString message, Json details)
    : _code(std::move(code)), _message(std::move(message)), _details(std::move(details)) {
  _what = toString().toUtf8();
}

// Details are printed as JSON, so a string keeps its quotes: HelperException(transportError,
// Helper start request failed, "HTTP 500").
QString HelperException::toString() const {
  return QStringLiteral("HelperException(") + _code + QStringLiteral(", ") + _message + QStringLiteral(", ") +
         (_details.is_null() ? QStringLiteral("null") : fromUtf8(_details.dump())) + u')';
}

// An unreadable file, invalid JSON, a missing field and a digest that does not match the pattern
// all give the same none, so the caller cannot tell them apart.
std::optional<QString> CoreManifest::readCoreSha256(const QString& folder) {
  QFile file(folder + QStringLiteral("/manifest.json"));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const auto object = jsonObjectOf(file.readAll());
  if (!object) return std::nullopt;
  const auto digest = object->find("coreSha256");
  if (digest == object->end() || !digest->is_string()) return std::nullopt;
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
  const QString text = textOf(*digest);
  if (!pattern.match(text).hasMatch()) return std::nullopt;
  return text;
}

QString CoreManifest::defaultFolder() { return AppPath::executableDirPath(); }

HelperClient::Settings HelperClient::defaultSettings() {
  Settings settings;
  // A function rather than a stored number, so each request sees the port published at that
  // moment. An exception while reading counts as no port.
  settings.port = []() -> std::optional<quint16> {
    try {
      const std::optional<quint32> port = readLocalMachineDword(kRuntimeKey, QStringLiteral("Port"));
      // The range is checked before narrowing, since 65616 cut to 16 bits would otherwise pass as
      // port 80.
      if (port && *port > 0 && *port <= 65535) return quint16(*port);
    } catch (...) {
    }
    return std::nullopt;
  };
  // Uid 0 is root on Linux; `exchange` compares it with the uid found for the server's end of the
  // connection.
  settings.serviceUid = 0;
  settings.manifestFolder = CoreManifest::defaultFolder();
  settings.expectedHelperPath = AppPath::helperPath();
  return settings;
}

HelperClient::HelperClient(Settings settings) : _settings(std::move(settings)) {}

HelperClient& helperClient() {
  static HelperClient client;
  return client;
}

// Checks run from cheapest to dearest: time left, digest, port, then the ping. `logFailure`
// affects only the log, not the result.
QCoro::Task<HelperReadiness> HelperClient::readiness(std::optional<milliseconds> timeout, bool logFailure) {
  auto report = [logFailure](const QString& text) {
    if (logFailure) commonPrint().log(text, LogLevel::warning);
  };
  // A budget already used up ends here, without a log line and before the manifest is read.
  if (timeout && timeout->count() <= 0) co_return HelperReadiness::notReady;
  // Only a digest that was found is kept, so a missing manifest is looked for again on the next
  // call, while a change to one already read goes unnoticed by this client.
  if (_coreSha256.isEmpty()) _coreSha256 = CoreManifest::readCoreSha256(_settings.manifestFolder).value_or(QString());
  if (_coreSha256.isEmpty()) {
    report(QStringLiteral("Core manifest is missing or invalid"));
    co_return HelperReadiness::manifestMissing;
  }
  const std::optional<quint16> port = _settings.port ? _settings.port() : std::nullopt;
  if (!port) {
    report(QStringLiteral("helper ping failed: the helper service publishes no port"));
    co_return HelperReadiness::notReady;
  }
  // The caller's timeout limits the exchange as a whole, on top of the separate connect and
  // receive limits inside it; whichever runs out first ends the ping.
  Completer<void> deadline;
  TimerHandle deadlineTimer;
  if (timeout) deadlineTimer = appClock().startTimer(*timeout, [deadline]() mutable { deadline.complete(); });
  HttpAnswer answer;
  std::exception_ptr failure;
  try {
    auto asking = exchange(*port, requestBytes("GET", "/ping?coreSha256=" + _coreSha256.toLatin1(), *port),
                           kHelperConnectTimeout, kHelperReceiveTimeout, _settings.serviceUid, appClock(),
                           timeout ? std::optional<SharedFuture<void>>(deadline.future()) : std::nullopt);
    answer = co_await asking;
  } catch (...) {
    failure = std::current_exception();
  }
  deadlineTimer.cancel();
  if (failure) {
    report(QStringLiteral("helper ping failed: ") + compactError(failure));
    co_return HelperReadiness::notReady;
  }
  const QString protocol = QString::fromLatin1(answer.header(kHelperProtocolHeader));
  if (answer.status == 200) {
    // The protocol is compared before the body is read as a path, because the body's meaning
    // depends on it.
    if (protocol != QLatin1String(kHelperProtocolVersion)) {
      report(QStringLiteral("helper protocol mismatch: ") + protocol);
      co_return HelperReadiness::notReady;
    }
    // A 200 answer carries the path of the helper's executable. It must name the one this program
    // expects, so a helper from another folder counts as not ready.
    const QString named = QString::fromUtf8(answer.body).trimmed();
    // Linux paths: letter case matters.
    if (normalisedPath(named) != normalisedPath(_settings.expectedHelperPath)) {
      report(QStringLiteral("helper executable path mismatch"));
      co_return HelperReadiness::notReady;
    }
    co_return HelperReadiness::ready;
  }
  if (answer.status == 409) {
    const auto object = jsonObjectOf(answer.body);
    // `contains` has to come first: indexing a const JSON object with an absent key is undefined.
    // The three branches differ only in what they log.
    if (object && object->contains("code") && textOf((*object)["code"]) == QLatin1String("coreSha256Mismatch"))
      report(QStringLiteral("Helper Core SHA256 mismatch"));
    else if (protocol == QLatin1String(kHelperProtocolVersion))
      report(QStringLiteral("helper could not access the Core executable"));
    else
      report(QStringLiteral("helper returned an unrecognized conflict (protocol ") + protocol + u')');
    co_return HelperReadiness::notReady;
  }
  report(QStringLiteral("helper ping returned HTTP ") + QString::number(answer.status) + QStringLiteral(" (protocol ") +
         protocol + u')');
  co_return HelperReadiness::notReady;
}

// Returns only once the helper has confirmed this very session with a process ID. Each other
// outcome of the request leaves as a HelperException whose code tells the kind of failure.
QCoro::Task<HelperStartResponse> HelperClient::start(QString address, QString sessionId) {
  checkSessionId(sessionId);
  const std::optional<quint16> port = _settings.port ? _settings.port() : std::nullopt;
  if (!port)
    throw HelperException(QStringLiteral("transportError"), QStringLiteral("Unable to start Core through Helper"),
                          "the helper service publishes no port");
  Json body = Json::object();
  body["address"] = toUtf8(address);
  body["sessionId"] = toUtf8(sessionId);
  const std::string text = body.dump();
  HttpAnswer answer;
  // Failures of the exchange are rethrown under one code, with the original text kept as details.
  // Statuses are judged outside the block, so the helper's own errors are not wrapped as transport
  // errors.
  try {
    auto asking = exchange(*port, requestBytes("POST", "/start", *port, QByteArray::fromStdString(text)),
                           kHelperConnectTimeout, kHelperStartTimeout, _settings.serviceUid, appClock());
    answer = co_await asking;
  } catch (const std::exception& e) {
    throw HelperException(QStringLiteral("transportError"), QStringLiteral("Unable to start Core through Helper"),
                          e.what());
  }
  if (answer.status < 200 || answer.status > 299) throw errorStatus(QStringLiteral("start"), answer);
  const Json object = okObject(QStringLiteral("start"), answer);
  // The answer must repeat the requested ID and carry a positive integer `pid`: 4321 passes, while
  // 0 and "4321" are rejected. The `end` tests come first because an end iterator may not be
  // dereferenced.
  const auto id = object.find("sessionId");
  const auto pid = object.find("pid");
  if (id == object.end() || textOf(*id) != sessionId || !id->is_string() || pid == object.end() ||
      !pid->is_number_integer() || pid->get<qint64>() <= 0)
    throw HelperException(QStringLiteral("invalidResponse"), QStringLiteral("Helper returned an invalid start response"));
  co_return HelperStartResponse{sessionId, pid->get<qint64>()};
}

// A session that was not running is a normal result with `stopped` false, not an exception.
QCoro::Task<HelperStopResponse> HelperClient::stop(QString sessionId) {
  checkSessionId(sessionId);
  const std::optional<quint16> port = _settings.port ? _settings.port() : std::nullopt;
  if (!port)
    throw HelperException(QStringLiteral("transportError"), QStringLiteral("Unable to stop Core through Helper"),
                          "the helper service publishes no port");
  Json body = Json::object();
  body["sessionId"] = toUtf8(sessionId);
  const std::string text = body.dump();
  HttpAnswer answer;
  try {
    auto asking = exchange(*port, requestBytes("POST", "/stop", *port, QByteArray::fromStdString(text)),
                           kHelperConnectTimeout, kHelperStopTimeout, _settings.serviceUid, appClock());
    answer = co_await asking;
  } catch (const std::exception& e) {
    throw HelperException(QStringLiteral("transportError"), QStringLiteral("Unable to stop Core through Helper"),
                          e.what());
  }
  // For a refusal with a string `reason`, that reason becomes the exception's code and the whole
  // object its details. A 409 without one falls through to the general error handling below.
  if (answer.status == 409) {
    if (auto object = jsonObjectOf(answer.body)) {
      const auto reason = object->find("reason");
      if (reason != object->end() && reason->is_string())
        throw HelperException(textOf(*reason), QStringLiteral("Helper refused to stop the requested Core session"),
                              *object);
    }
  }
  if (answer.status < 200 || answer.status > 299) throw errorStatus(QStringLiteral("stop"), answer);
  const Json object = okObject(QStringLiteral("stop"), answer);
  const auto id = object.find("sessionId");
  const auto stopped = object.find("stopped");
  const auto reason = object.find("reason");
  bool valid = id != object.end() && id->is_string() && textOf(*id) == sessionId && stopped != object.end() &&
               stopped->is_boolean();
  if (valid) {
    // The two fields must agree: true goes with an absent or null reason, false only with
    // "notRunning". True with "notRunning", or false with no reason, is an invalid answer.
    const bool isNull = reason == object.end() || reason->is_null();
    valid = stopped->get<bool>() ? isNull : (!isNull && textOf(*reason) == QLatin1String("notRunning"));
  }
  if (!valid)
    throw HelperException(QStringLiteral("invalidResponse"), QStringLiteral("Helper returned an invalid stop response"));
  co_return HelperStopResponse{stopped->get<bool>()};
}

namespace {

// Rows of /proc/net/tcp: local and remote "ADDR:PORT" in hex, state, uid.
std::optional<unsigned> findSocketUid(const std::function<bool(quint32 localIp, quint16 localPort, quint32 remoteIp,
                                                               quint16 remotePort, int state)>& match) {
  QFile table(QStringLiteral("/proc/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
  const QList<QByteArray> lines = table.readAll().split('\n');
  // The first row holds the column titles. The others are padded for alignment, so runs of spaces
  // are collapsed before splitting; the uid is the eighth field, hence the minimum of 8.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].simplified().split(' ');
    if (fields.size() < 8) continue;
    auto endpoint = [](const QByteArray& text, quint32& ip, quint16& port) {
      const qsizetype colon = text.indexOf(':');
      bool a = false, b = false;
      // "0100007F:1F90" gives the address 0x0100007F and port 8080. The address stays in the
      // table's own form, to be compared with `loopbackInTable`.
      ip = text.left(colon).toUInt(&a, 16);
      port = quint16(text.mid(colon + 1).toUInt(&b, 16));
      return colon > 0 && a && b;
    };
    quint32 lip = 0, rip = 0;
    quint16 lport = 0, rport = 0;
    if (!endpoint(fields[1], lip, lport) || !endpoint(fields[2], rip, rport)) continue;
    bool ok = false;
    // The state is hexadecimal and the uid decimal, so they are parsed with different bases.
    const int state = fields[3].toInt(&ok, 16);
    const unsigned uid = fields[7].toUInt(&ok);
    if (!ok) continue;
    if (match(lip, lport, rip, rport, state)) return uid;
  }
  return std::nullopt;
}

// 127.0.0.1 as the kernel prints it (host order of the network bytes on a little-endian machine).
quint32 loopbackInTable() {
  // On a little-endian machine this gives 0x0100007F, on a big-endian one 0x7F000001, in each case
  // the number the kernel prints there.
  const quint32 networkOrder = qToBigEndian(quint32(0x7f000001));
  quint32 raw;
  std::memcpy(&raw, &networkOrder, sizeof raw);
  return raw;
}

}  // namespace

std::optional<unsigned> loopbackListenerUid(quint16 port) {
  const quint32 loopback = loopbackInTable();
  return findSocketUid([&](quint32 lip, quint16 lport, quint32, quint16, int state) {
    // State 0x0A is LISTEN. Address 0 is a listener on all interfaces, which also receives
    // connections to 127.0.0.1. The first matching row decides.
    return state == 0x0A && lport == port && (lip == loopback || lip == 0);
  });
}

std::optional<unsigned> acceptedSocketUid(quint16 serverPort, quint16 clientPort) {
  const quint32 loopback = loopbackInTable();
  return findSocketUid([&](quint32 lip, quint16 lport, quint32 rip, quint16 rport, int state) {
    // State 0x01 is ESTABLISHED. A loopback connection has a row for each end, with the ports
    // swapped. For server port 5000 and client port 40000, the row wanted is local 5000, remote
    // 40000; the reverse one would give our own uid.
    return state == 0x01 && lip == loopback && lport == serverPort && rip == loopback && rport == clientPort;
  });
}

}  // namespace ov
