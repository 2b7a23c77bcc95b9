// The exports of a captured exchange: the HAR document (checked by Python's JSON reader too),
// the raw messages, and the curl command, which a shell runs against a loopback server here.

#include "app/features/connection/mitm_exports.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

#include "app/common/app_localizations.h"
#include "app/common/json_text.h"
#include "app/common/mitm_body.h"
#include "app/common/task_runner.h"
#include "app/l10n/l10n.h"
#include "app/providers/global_state.h"

namespace ov {
namespace {

using Headers = OrderedMap<QString, QList<QString>>;

// Recorded bodies carry their bytes as Base64 text, so raw bytes are encoded here, and Latin-1 is
// enough because Base64 is ASCII. Empty bytes still give a body that is present, which the exports
// treat differently from std::nullopt. A non-empty encoding marks bytes that are still compressed.
MitmBody bodyOf(const QByteArray& bytes, bool truncated = false, const QString& encoding = {}) {
  return MitmBody{QString::fromLatin1(bytes.toBase64()), truncated, encoding};
}

// The fixed numbers reappear in the expectations: id 42 in file names, response size 5 as the
// content size when no body was recorded, and duration 120 with ttfb 30 as a wait of 30 and a
// receive of 90. Changing one here breaks tests far from this helper.
MitmExchange exchangeOf(const QString& method, const QString& url, Headers requestHeader = {}) {
  MitmExchange e;
  e.id = 42;
  e.start = *DateTime::utc(2024, 5, 6, 7, 8, 9, 120);
  e.duration = 120;
  e.ttfb = 30;
  e.method = method;
  e.url = url;
  e.proto = QStringLiteral("HTTP/1.1");
  e.status = 200;
  e.requestSize = 11;
  e.responseSize = 5;
  e.requestHeader = std::move(requestHeader);
  return e;
}

Json harEntry(const QString& har) { return parseJsonText(har)["log"]["entries"][0]; }

// Python's reader of JSON texts: exit code 0 when the text is a JSON document.
int pythonJsonTool(const QString& text) {
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("json.tool")});
  // A missing interpreter yields -1, so the test that expects 0 fails instead of passing without
  // the check.
  if (!python.waitForStarted(30000)) return -1;
  python.write(text.toUtf8());
  // json.tool reads its input to the end, so without closing the channel it would keep waiting for
  // more and use up the timeout below.
  python.closeWriteChannel();
  python.waitForFinished(60000);
  // After a crash the exit code carries no meaning, so that case is mapped to -1 as well.
  return python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1;
}

TEST(MitmHar, DocumentOfOneExchange) {
  Headers requestHeaders{{QStringLiteral("Host"), {QStringLiteral("example.com")}},
                         {QStringLiteral("Content-Type"), {QStringLiteral("text/plain")}},
                         {QStringLiteral("Cookie"), {QStringLiteral("a=1"), QStringLiteral("b=2")}},
                         {QStringLiteral("X-Odd"), {QStringLiteral("\x01\t\\\"\u00e9/\x1f")}}};
  // The name a stands on both sides of b, so the expected query list can show how repeated names
  // are ordered.
  MitmExchange e = exchangeOf(QStringLiteral("POST"), QStringLiteral("https://example.com/p?a=1&b=x+y%21&a=3"),
                              requestHeaders);
  // Microseconds are added to the helper's start time so that the timestamp needs six fraction
  // digits. The next test keeps whole milliseconds and expects three.
  e.start = *DateTime::utc(2024, 5, 6, 7, 8, 9, 120, 456);
  e.connection = QStringLiteral("c-7");
  e.responseHeader.insert(QStringLiteral("Location"), {QStringLiteral("/next")});
  const QString har = mitmHar(e, bodyOf("hello \"you\""), bodyOf("{\"a\":1}"), QStringLiteral("1.4.0"));
  EXPECT_EQ(pythonJsonTool(har), 0);
  // Layout is compared as text because parsing discards it: two-space indentation, version ahead
  // of creator, and empty arrays and objects closed on the line of their key.
  EXPECT_TRUE(har.startsWith(QStringLiteral("{\n  \"log\": {\n    \"version\": \"1.2\",\n    \"creator\": {\n")));
  EXPECT_TRUE(har.contains(QStringLiteral("\"cookies\": [],")));
  EXPECT_TRUE(har.contains(QStringLiteral("\"cache\": {},")));

  const Json entry = harEntry(har);
  EXPECT_EQ(parseJsonText(har)["log"]["creator"], (Json{{"name", "OstrelVeltra"}, {"version", "1.4.0"}}));
  // The expected order is not alphabetical, so this check also relies on Json keeping members in
  // document order when it parses.
  QList<QString> keys;
  for (const auto& [key, value] : entry.items()) keys.append(QString::fromStdString(key));
  EXPECT_EQ(keys, (QList<QString>{"startedDateTime", "time", "request", "response", "cache", "timings", "connection"}));
  EXPECT_EQ(entry["startedDateTime"], "2024-05-06T07:08:09.120456Z");
  // Repeated names are gathered at the place of the first one: a=1, b, a=3 becomes a=1, a=3, b.
  // Values are decoded, with the plus sign read as a space and %21 as an exclamation mark.
  EXPECT_EQ(entry["request"]["queryString"],
            Json::parse(R"([{"name":"a","value":"1"},{"name":"a","value":"3"},{"name":"b","value":"x y!"}])"));
  // Four header names give five entries, because the two Cookie values become separate entries.
  // That puts b=2 at index 3 and X-Odd at index 4.
  EXPECT_EQ(entry["request"]["headers"].size(), 5u);
  EXPECT_EQ(entry["request"]["headers"][3], (Json{{"name", "Cookie"}, {"value", "b=2"}}));
  EXPECT_EQ(entry["request"]["headers"][4]["value"], "\x01\t\\\"\u00e9/\x1f");
  EXPECT_TRUE(har.contains(QStringLiteral("\"value\": \"\\u0001\\t\\\\\\\"\u00e9/\\u001f\"")));
  EXPECT_EQ(entry["request"]["postData"], (Json{{"mimeType", "text/plain"}, {"text", "hello \"you\""}}));
  // Size 7 is the length of the body {"a":1}, not the recorded response size of 5. The type is
  // x-unknown because the response has no Content-Type header.
  EXPECT_EQ(entry["response"]["content"],
            (Json{{"size", 7}, {"mimeType", "x-unknown"}, {"text", "{\"a\":1}"}}));
  EXPECT_EQ(entry["response"]["redirectURL"], "/next");
  EXPECT_EQ(entry["response"]["statusText"], "");
  // Wait is the time to first byte, 30, and receive is what remains of the duration: 120 - 30 =
  // 90.
  EXPECT_EQ(entry["timings"], Json::parse(R"({"send":0,"wait":30,"receive":90})"));
}

TEST(MitmHar, BodiesTimingsAndUrls) {
  const MitmExchange plain = exchangeOf(QStringLiteral("GET"), QStringLiteral("https://example.com/"));
  // With no response body recorded, the content has no text member and its size falls back to the
  // exchange's own count of 5.
  const Json noBodies = harEntry(mitmHar(plain, std::nullopt, std::nullopt, QStringLiteral("1")));
  EXPECT_FALSE(noBodies["request"].contains("postData"));
  EXPECT_EQ(noBodies["response"]["content"], (Json{{"size", 5}, {"mimeType", "x-unknown"}}));
  EXPECT_EQ(noBodies["startedDateTime"], "2024-05-06T07:08:09.120Z");

  // An empty body differs from an absent one on the response side: text is present as an empty
  // string, and size is 0 from the body instead of 5 from the exchange. On the request side both
  // cases leave postData out.
  const Json empty = harEntry(mitmHar(plain, bodyOf({}), bodyOf({}), QStringLiteral("1")));
  EXPECT_FALSE(empty["request"].contains("postData"));
  EXPECT_EQ(empty["response"]["content"]["text"], "");
  EXPECT_EQ(empty["response"]["content"]["size"], 0);

  const QByteArray coded = QByteArray::fromHex("1f8b0800");
  // A body that still carries its content coding is exported as Base64 even when its bytes happen
  // to be readable, like a=b here. HAR has no encoding member for postData, so the request side
  // uses a custom one with a leading underscore.
  const Json gzip = harEntry(mitmHar(plain, bodyOf("a=b", false, "gzip"), bodyOf(coded, false, "gzip"), "1"));
  EXPECT_EQ(gzip["response"]["content"],
            (Json{{"size", 4}, {"mimeType", "x-unknown"}, {"text", coded.toBase64().toStdString()},
                  {"encoding", "base64"}}));
  EXPECT_EQ(gzip["request"]["postData"]["_encoding"], "base64");

  // The last byte, 0xC3, opens a two-byte UTF-8 sequence whose second byte was cut off. The data
  // is therefore not valid UTF-8 and has to be written as Base64, and the truncated flag adds the
  // comment member.
  const QByteArray cut = QByteArray("caf") + '\xc3';
  const Json truncated = harEntry(mitmHar(plain, std::nullopt, bodyOf(cut, true), "1"));
  EXPECT_EQ(truncated["response"]["content"]["encoding"], "base64");
  EXPECT_EQ(truncated["response"]["content"]["comment"], "truncated");

  // A ttfb of 0 leaves nothing to split the duration by, so the full 120 counts as wait and
  // receive is 0.
  MitmExchange noTtfb = plain;
  noTtfb.ttfb = 0;
  EXPECT_EQ(harEntry(mitmHar(noTtfb, std::nullopt, std::nullopt, "1"))["timings"],
            Json::parse(R"({"send":0,"wait":120,"receive":0})"));
  // The connection member is written only when the exchange names a connection; the first test
  // sets c-7 and finds the key.
  EXPECT_FALSE(harEntry(mitmHar(noTtfb, std::nullopt, std::nullopt, "1")).contains("connection"));

  // The port is not a number, so the URL does not parse and the query list comes out empty
  // although the text contains ?a=1.
  const MitmExchange broken = exchangeOf(QStringLiteral("GET"), QStringLiteral("http://example.com:port/x?a=1"));
  EXPECT_EQ(harEntry(mitmHar(broken, std::nullopt, std::nullopt, "1"))["request"]["queryString"], Json::array());

  // The file name is host, dash, id. A fixed name replaces the host when the URL does not parse,
  // and also when it parses but has no host, as with /relative.
  EXPECT_EQ(mitmHarFileName(plain), QStringLiteral("example.com-42.har"));
  EXPECT_EQ(mitmHarFileName(broken), QStringLiteral("OstrelVeltra-42.har"));
  EXPECT_EQ(mitmHarFileName(exchangeOf(QStringLiteral("GET"), QStringLiteral("/relative"))),
            QStringLiteral("OstrelVeltra-42.har"));
}

TEST(MitmRawMessages, StartLinesHeadersAndBodies) {
  struct Case {
    const char* url;
    const char* target;
  };
  // The target keeps the URL's own spelling: a bare question mark and %20 survive, an empty path
  // becomes a slash, and a URL that does not parse is repeated whole. With neither headers nor
  // body the message ends right after the start line, without a line break.
  for (const Case c : {Case{"https://h.example/p?", "/p?"}, Case{"https://h.example", "/"},
                       Case{"https://h.example/a%20b?q=1&r", "/a%20b?q=1&r"}, Case{"http://h:port/x", "http://h:port/x"}}) {
    const MitmExchange e = exchangeOf(QStringLiteral("GET"), QString::fromLatin1(c.url));
    EXPECT_EQ(mitmRawRequest(e, std::nullopt), QStringLiteral("GET %1 HTTP/1.1").arg(QLatin1String(c.target))) << c.url;
  }
  MitmExchange e = exchangeOf(QStringLiteral("POST"), QStringLiteral("https://h.example/"),
                              {{QStringLiteral("A"), {QStringLiteral("1"), QStringLiteral("2")}}});
  e.responseHeader.insert(QStringLiteral("Server"), {QStringLiteral("x")});
  // A header with two values takes two lines. The blank line belongs to the body, so it is written
  // only when there are body bytes, and an empty body ends the message after the last header.
  EXPECT_EQ(mitmRawRequest(e, bodyOf("body")), QStringLiteral("POST / HTTP/1.1\nA: 1\nA: 2\n\nbody"));
  EXPECT_EQ(mitmRawRequest(e, bodyOf({})), QStringLiteral("POST / HTTP/1.1\nA: 1\nA: 2"));
  // The bytes 00 ff are not text, so the message carries the recorded Base64 data in their place.
  const MitmBody binary = bodyOf(QByteArray::fromHex("00ff"));
  EXPECT_EQ(mitmRawResponse(e, binary), QStringLiteral("HTTP/1.1 200\nServer: x\n\n") + binary.data);
}

TEST(MitmCurl, ArgumentsAndQuoting) {
  const QString url = QStringLiteral("https://example.com/p");
  // curl switches to POST by itself when it is given data, so -X would be redundant here.
  EXPECT_EQ(mitmCurl(exchangeOf(QStringLiteral("POST"), url), bodyOf("a=1")),
            QStringLiteral("curl 'https://example.com/p' \\\n  --data-raw 'a=1'"));
  EXPECT_EQ(mitmCurl(exchangeOf(QStringLiteral("PUT"), url), std::nullopt),
            QStringLiteral("curl 'https://example.com/p' \\\n  -X 'PUT'"));
  // Without -X the data option would turn this GET into a POST. A GET without a body, below, is
  // curl's default and needs no option.
  EXPECT_EQ(mitmCurl(exchangeOf(QStringLiteral("GET"), url), bodyOf("q")),
            QStringLiteral("curl 'https://example.com/p' \\\n  -X 'GET' \\\n  --data-raw 'q'"));
  EXPECT_EQ(mitmCurl(exchangeOf(QStringLiteral("GET"), url), std::nullopt), QStringLiteral("curl 'https://example.com/p'"));
  // HEAD uses --head rather than -X 'HEAD', since with -X alone curl would still expect a response
  // body.
  EXPECT_EQ(mitmCurl(exchangeOf(QStringLiteral("HEAD"), url), std::nullopt),
            QStringLiteral("curl 'https://example.com/p' \\\n  --head"));

  // With a URL that parses, the Host value equal to the URL's host is dropped and the other one
  // kept. Content-Length is left for curl to compute, and Content-Encoding goes because the body
  // is already decoded. Accept-Encoding stays and also adds --compressed, so that curl unpacks the
  // answer.
  const Headers headers{{QStringLiteral("Host"), {QStringLiteral("example.com"), QStringLiteral("other.example")}},
                        {QStringLiteral("Content-Length"), {QStringLiteral("3")}},
                        {QStringLiteral("Content-Encoding"), {QStringLiteral("gzip")}},
                        {QStringLiteral("X-Note"), {QStringLiteral("it's")}},
                        {QStringLiteral("Accept-Encoding"), {QStringLiteral("gzip")}}};
  EXPECT_EQ(mitmCurl(exchangeOf(QStringLiteral("POST"), QStringLiteral("https://example.com/p"), headers), bodyOf("abc")),
            QStringLiteral("curl 'https://example.com/p' \\\n  -H 'Host: other.example' \\\n  -H 'X-Note: it'\\''s' \\\n"
                           "  -H 'Accept-Encoding: gzip' \\\n  --compressed \\\n  --data-raw 'abc'"));
  // A URL that does not parse keeps every Host header; a body still coded keeps its coding.
  EXPECT_EQ(mitmCurl(exchangeOf(QStringLiteral("POST"), QStringLiteral("https://example.com:x/p"), headers),
                     bodyOf("abc", false, "gzip")),
            QStringLiteral("curl 'https://example.com:x/p' \\\n  -H 'Host: example.com' \\\n  -H 'Host: other.example' \\\n"
                           "  -H 'Content-Encoding: gzip' \\\n  -H 'X-Note: it'\\''s' \\\n  -H 'Accept-Encoding: gzip' \\\n"
                           "  --compressed \\\n  --data-raw 'abc'"));

  // A shell argument cannot hold a NUL byte, so such a body travels as Base64 through a pipe: 00
  // ff 27 is AP8n. The --data-binary @- option makes curl read standard input and send it
  // unchanged.
  const QByteArray binary = QByteArray::fromHex("00ff27");
  const QString piped = mitmCurl(exchangeOf(QStringLiteral("POST"), url), bodyOf(binary));
  EXPECT_TRUE(piped.startsWith(QStringLiteral("printf '%s' 'AP8n' | base64 --decode | curl ")));
  EXPECT_TRUE(piped.endsWith(QStringLiteral("--data-binary @-")));
  // Nothing can be escaped inside single quotes, so the quoting closes them, adds an escaped quote
  // and opens them again.
  EXPECT_EQ(shellQuoted(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
}

// One request read whole from a loopback socket: head and body as sent.
class RecordingServer final {
 public:
  // Port 0 lets the system pick a free one. The handlers run only while this thread's event loop
  // turns, so a caller that waits for a client must keep the loop going.
  RecordingServer() {
    EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      QTcpSocket* socket = _server.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // A request may arrive in several pieces, so bytes are collected and the checks below run
        // again on each signal until the request is whole.
        _received += socket->readAll();
        const qsizetype headEnd = _received.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        // Zero covers a request without a Content-Length header: it counts as complete as soon as
        // its head has ended.
        qsizetype length = 0;
        // Splitting at the line feed leaves a carriage return at the end of the value, which
        // trimmed() removes. The 15 is the length of "content-length:", compared in lower case
        // because header names ignore case.
        for (const QByteArray& line : _received.left(headEnd).split('\n'))
          if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        // The 4 is the length of the blank-line separator between head and body. Answering before
        // the body is in would let the client finish while the test still lacks bytes.
        if (_received.size() < headEnd + 4 + length) return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
      });
    });
  }
  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path); }
  QString authority() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }

  QByteArray requestLine() const { return _received.left(_received.indexOf("\r\n")); }
  // Meaningful only after a request has arrived, like the readers next to it. The request line is
  // removed first, then trimming strips the carriage returns so that lines compare as plain text.
  QList<QByteArray> headerLines() const {
    const qsizetype headEnd = _received.indexOf("\r\n\r\n");
    QList<QByteArray> lines = _received.left(headEnd).split('\n');
    lines.removeFirst();
    for (QByteArray& line : lines) line = line.trimmed();
    return lines;
  }
  QByteArray body() const { return _received.mid(_received.indexOf("\r\n\r\n") + 4); }

 private:
  QTcpServer _server;
  QByteArray _received;
};

// Runs the command with sh, proxies switched off; its exit code.
int runShell(const QString& command) {
  QProcess shell;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Both spellings are removed because programs differ in which one they read; a proxy would stop
  // the request from reaching the loopback server.
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
    env.remove(QLatin1String(name));
  env.insert(QStringLiteral("NO_PROXY"), QStringLiteral("*"));
  shell.setProcessEnvironment(env);
  shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
  EXPECT_TRUE(shell.waitForStarted(30000));
  // The server answering this command lives in the same thread. A blocking wait would keep it from
  // replying while curl waits for that reply, so the event loop is turned instead.
  EXPECT_TRUE(testing::turnLoopUntil([&] { return shell.state() == QProcess::NotRunning; }, 60000)) << command.toStdString();
  if (shell.state() != QProcess::NotRunning) {
    shell.kill();  // this test's own child, by its handle
    shell.waitForFinished(5000);
  }
  if (shell.exitCode() != 0) ADD_FAILURE() << shell.readAllStandardError().toStdString();
  return shell.exitCode();
}

TEST(MitmCurl, TheShellRepeatsMethodHeadersAndBodyByteForByte) {
  QByteArray binary;
  // The body holds the 256 byte values, NUL included, followed by characters that a shell would
  // otherwise interpret.
  for (int i = 0; i < 256; ++i) binary.append(char(i));
  binary += "'\"\\$(x)`\n";
  struct Case {
    const char* name;
    QString method;
    QByteArray body;
  };
  // The three cases take different routes through mitmCurl: quoted text after --data-raw, bytes
  // piped through base64, and a method option without data.
  const Case cases[] = {
      {"text body", QStringLiteral("POST"), QByteArray("{\"q\": \"it's $HOME `x` \\\\ \"}\n")},
      {"binary body", QStringLiteral("PUT"), binary},
      {"no body", QStringLiteral("DELETE"), QByteArray()},
  };
  for (const Case& c : cases) {
    // A new server per case starts with an empty buffer, so one request cannot run into the next.
    RecordingServer server;
    const Headers headers{{QStringLiteral("Host"), {server.authority()}},
                          {QStringLiteral("Content-Type"), {QStringLiteral("application/octet-stream")}},
                          {QStringLiteral("X-Quote"), {QStringLiteral("it's \"quoted\" $PATH")}},
                          {QStringLiteral("X-Many"), {QStringLiteral("1"), QStringLiteral("2")}},
                          {QStringLiteral("Content-Length"), {QString::number(c.body.size())}}};
    const MitmExchange e = exchangeOf(c.method, server.url(QStringLiteral("/up?x=1&y=%20")), headers);
    const QString command = mitmCurl(e, c.body.isEmpty() ? std::nullopt : std::optional(bodyOf(c.body)));
    // An assertion rather than an expectation: after a failed command there may be no request for
    // the readers below to take apart.
    ASSERT_EQ(runShell(command), 0) << c.name;
    EXPECT_EQ(server.requestLine(), c.method.toLatin1() + " /up?x=1&y=%20 HTTP/1.1") << c.name;
    const QList<QByteArray> lines = server.headerLines();
    // Counting exactly one match catches a header sent twice as well as a lost one, for instance a
    // Host line added both by the command and by curl.
    for (const QByteArray expected : {QByteArray("Host: ") + server.authority().toLatin1(),
                                      QByteArray("Content-Type: application/octet-stream"),
                                      QByteArray("X-Quote: it's \"quoted\" $PATH"), QByteArray("X-Many: 1"),
                                      QByteArray("X-Many: 2")})
      EXPECT_EQ(lines.count(expected), 1) << c.name << ": " << expected.toStdString();
    EXPECT_EQ(server.body(), c.body) << c.name;
  }
}

// Stands in for the user interface: it keeps banners and alerts in lists the test can read, and
// produces error texts from the English localization so that they can be compared literally.
class RecordingFeedback final : public RunFeedback {
 public:
  QString userFacingErrorMessage(std::exception_ptr error) override {
    // The ov:: qualifier is needed because this member hides the free function of the same name.
    return ov::userFacingErrorMessage(error, AppLocalizationsEn());
  }
  QString tipTitle() override { return QStringLiteral("Tip"); }
  void showErrorBanner(const QString& text) override { banners.append(text); }
  void showAlert(const QString& content, const QString&) override { alerts.append(content); }
  void showFailures(const QList<UpdatingMessage>&) override {}
  QList<QString> banners;
  QList<QString> alerts;
};

TEST(MitmExportRun, BodyDataThatIsNotBase64FailsTheWriterWithABanner) {
  auto feedback = std::make_shared<RecordingFeedback>();
  // Feedback is global state shared with other tests, so the last line of this test installs a
  // different one again.
  globalState().setFeedback(feedback);
  const MitmExchange e = exchangeOf(QStringLiteral("POST"), QStringLiteral("https://example.com/"));
  const MitmBody damaged{QStringLiteral("%%%"), false, {}};
  // Called directly, the exporters let the exception out. Run through runMitmWriter below, the
  // same failure becomes one banner and an empty result.
  EXPECT_THROW(mitmHar(e, damaged, std::nullopt, "1"), MitmBodyFormatError);
  EXPECT_THROW(mitmCurl(e, damaged), MitmBodyFormatError);
  EXPECT_THROW(mitmRawRequest(e, damaged), MitmBodyFormatError);

  const auto failed = testing::await(runMitmWriter(QStringLiteral("Export HAR"), [e, damaged] {
    return mitmHar(e, std::nullopt, damaged, QStringLiteral("1"));
  }));
  EXPECT_EQ(failed, std::nullopt);
  EXPECT_EQ(feedback->banners, QList<QString>{QStringLiteral("The recorded body is damaged: its data is not valid Base64")});
  EXPECT_TRUE(feedback->alerts.isEmpty());

  // A run that succeeds returns its text and adds no banner, so the count stays at the one from
  // the failed run.
  const auto copied = testing::await(runMitmWriter(QStringLiteral("Copy as cURL"), [e] { return mitmCurl(e, std::nullopt); }));
  EXPECT_EQ(copied, QStringLiteral("curl 'https://example.com/' \\\n  -X 'POST'"));
  EXPECT_EQ(feedback->banners.size(), 1);
  globalState().setFeedback(std::make_shared<LoggedRunFeedback>());
}

}  // namespace
}  // namespace ov
