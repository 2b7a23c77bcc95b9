// The helper client against a scripted helper on loopback: the answers a sound helper never gives
// (another protocol, conflicts, malformed replies) and how each is reported.

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <unistd.h>

#include "app/common/print.h"
#include "app/core/desktop/helper_client.h"
#include "tests/app/common/task_runner.h"

namespace ov::testing {
namespace {

const char kDigest[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const char kSession[] = "00112233445566778899aabbccddeeff";

struct Request {
  QByteArray head;  // request line and headers
  QByteArray body;
};

// Answers every request with the text `answer` holds at that moment.
class ScriptedHelper {
 public:
  ScriptedHelper() {
    EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          const QByteArray head = buffer->left(end);
          qsizetype length = 0;
          for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
          if (buffer->size() < end + 4 + length) return;
          requests.append({head, buffer->mid(end + 4, length)});
          socket->write(answer);
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return _server.serverPort(); }

  QByteArray answer;
  QList<Request> requests;

 private:
  QTcpServer _server;
};

QByteArray http(int status, const QByteArray& body, const QByteArray& protocol = "8") {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n";
  if (!protocol.isEmpty()) out += "x-harbex-helper-protocol: " + protocol + "\r\n";
  return out + "\r\n" + body;
}

class HelperClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile manifest(folder.path() + u"/manifest.json"_qs);
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(QByteArray(R"({"coreSha256": ")") + kDigest + "\"}");
    manifest.close();
    HelperClient::Settings settings;
    settings.port = [port = helper.port()] { return std::optional<quint16>(port); };
    settings.serviceUid = ::geteuid();
    settings.manifestFolder = folder.path();
    settings.expectedHelperPath = u"/opt/ov/OstrelVeltraHelperService"_qs;
    client = std::make_unique<HelperClient>(settings);
    commonPrint().attach([this](const CommonPrint::Entry& e) { log.append(e.payload); });
  }
  void TearDown() override { commonPrint().detach(); }

  template <class T>
  Outcome<T> run(QCoro::Task<T> task) {
    Outcome<T> outcome;
    watch(std::move(task), &outcome);
    EXPECT_TRUE(turnLoopUntilDone(outcome));
    return outcome;
  }

  QTemporaryDir folder;
  ScriptedHelper helper;
  std::unique_ptr<HelperClient> client;
  QList<QString> log;
};

QString failureOf(const std::exception_ptr& e) {
  if (!e) return u"<none>"_qs;
  try {
    std::rethrow_exception(e);
  } catch (const HelperException& x) {
    return x.code() + u'|' + x.message();
  } catch (const std::exception& x) {
    return u"other|"_qs + QString::fromUtf8(x.what());
  }
}

TEST_F(HelperClientTest, ReadinessNeedsProtocolEightAndThisHelpersPath) {
  struct Case {
    QByteArray answer;
    HelperReadiness readiness;
    QString logged;  // empty: nothing logged
  };
  const Case cases[] = {
      {http(200, "/opt/ov/OstrelVeltraHelperService\n"), HelperReadiness::ready, {}},
      {http(200, "/opt/ov/./OstrelVeltraHelperService"), HelperReadiness::ready, {}},
      {http(200, "/opt/ov/OstrelVeltraHelperService", "7"), HelperReadiness::notReady, u"helper protocol mismatch: 7"_qs},
      {http(200, "/opt/other/OstrelVeltraHelperService"), HelperReadiness::notReady, u"helper executable path mismatch"_qs},
      {http(200, "/opt/ov/ostrelveltrahelperservice"), HelperReadiness::notReady, u"helper executable path mismatch"_qs},
      {http(409, R"({"code": "coreSha256Mismatch"})"), HelperReadiness::notReady, u"Helper Core SHA256 mismatch"_qs},
      {http(409, "not json"), HelperReadiness::notReady, u"helper could not access the Core executable"_qs},
      {http(409, "{}", ""), HelperReadiness::notReady, u"helper returned an unrecognized conflict (protocol )"_qs},
      {http(503, ""), HelperReadiness::notReady, u"helper ping returned HTTP 503 (protocol 8)"_qs},
      {"garbage\r\n\r\n", HelperReadiness::notReady, u"helper ping failed: "_qs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    helper.answer = c.answer;
    helper.requests.clear();
    log.clear();
    Outcome<HelperReadiness> r = run(client->readiness());
    ASSERT_TRUE(r.value);
    EXPECT_EQ(*r.value, c.readiness);
    ASSERT_EQ(helper.requests.size(), 1);
    EXPECT_TRUE(helper.requests[0].head.startsWith(QByteArray("GET /ping?coreSha256=") + kDigest + " HTTP/1.1"));
    if (c.logged.isEmpty()) {
      EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
    } else {
      ASSERT_EQ(log.size(), 1);
      EXPECT_TRUE(log[0].contains(c.logged)) << log[0].toStdString();
    }
  }
  // Quiet when asked, and a zero budget asks nothing.
  log.clear();
  helper.requests.clear();
  EXPECT_EQ(run(client->readiness(std::nullopt, false)).value, HelperReadiness::notReady);
  EXPECT_TRUE(log.isEmpty());
  EXPECT_EQ(run(client->readiness(std::chrono::milliseconds(0))).value, HelperReadiness::notReady);
  EXPECT_EQ(helper.requests.size(), 1);
}

TEST_F(HelperClientTest, StartAndStopTakeOnlyWellFormedAnswers) {
  const QString session = QString::fromLatin1(kSession);
  struct Case {
    bool start;  // else stop
    QByteArray answer;
    QString outcome;  // "pid N", "stopped B", or "code|message"
  };
  const Case cases[] = {
      {true, http(200, R"({"sessionId": "00112233445566778899aabbccddeeff", "pid": 4242})"), u"pid 4242"_qs},
      {true, http(200, R"({"sessionId": "00112233445566778899aabbccddeeff", "pid": 0})"),
       u"invalidResponse|Helper returned an invalid start response"_qs},
      {true, http(200, R"({"sessionId": "ffffffffffffffffffffffffffffffff", "pid": 7})"),
       u"invalidResponse|Helper returned an invalid start response"_qs},
      {true, http(200, R"([1])"), u"invalidResponse|Helper returned an invalid start response"_qs},
      {true, http(202, R"({})"), u"unexpectedStatus|Helper start returned HTTP 202"_qs},
      {true, http(500, R"({"code": "coreVerificationFailed", "message": "digest differs", "details": {"path": "/x"}})"),
       u"coreVerificationFailed|digest differs"_qs},
      {true, http(500, "oops"), u"transportError|Helper start request failed"_qs},
      {false, http(200, R"({"sessionId": "00112233445566778899aabbccddeeff", "stopped": true})"), u"stopped 1"_qs},
      {false, http(200, R"({"sessionId": "00112233445566778899aabbccddeeff", "stopped": false, "reason": "notRunning"})"),
       u"stopped 0"_qs},
      {false, http(200, R"({"sessionId": "00112233445566778899aabbccddeeff", "stopped": false})"),
       u"invalidResponse|Helper returned an invalid stop response"_qs},
      {false, http(200, R"({"sessionId": "00112233445566778899aabbccddeeff", "stopped": true, "reason": "notRunning"})"),
       u"invalidResponse|Helper returned an invalid stop response"_qs},
      {false, http(409, R"({"reason": "sessionMismatch"})"),
       u"sessionMismatch|Helper refused to stop the requested Core session"_qs},
      {false, http(404, R"({"code": "notFound", "message": "no such route"})"), u"notFound|no such route"_qs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    helper.answer = c.answer;
    helper.requests.clear();
    QString got;
    if (c.start) {
      Outcome<HelperStartResponse> r = run(client->start(u"\\\\.\\pipe\\HarbexCore_x"_qs, session));
      got = r.error ? failureOf(r.error) : u"pid "_qs + QString::number(r.value->pid);
      ASSERT_EQ(helper.requests.size(), 1);
      EXPECT_TRUE(helper.requests[0].head.startsWith("POST /start HTTP/1.1"));
      EXPECT_EQ(Json::parse(helper.requests[0].body.toStdString()),
                (Json{{"address", "\\\\.\\pipe\\HarbexCore_x"}, {"sessionId", kSession}}));
    } else {
      Outcome<HelperStopResponse> r = run(client->stop(session));
      got = r.error ? failureOf(r.error) : u"stopped "_qs + QString::number(int(r.value->stopped));
      ASSERT_EQ(helper.requests.size(), 1);
      EXPECT_TRUE(helper.requests[0].head.startsWith("POST /stop HTTP/1.1"));
      EXPECT_EQ(Json::parse(helper.requests[0].body.toStdString()), (Json{{"sessionId", kSession}}));
    }
    EXPECT_EQ(got, c.outcome);
  }

  // A refusal keeps the helper's details; nothing listening is a transport failure.
  helper.answer = http(500, R"({"code": "processLaunchFailed", "message": "os error 13", "details": {"osError": 13}})");
  Outcome<HelperStartResponse> refused = run(client->start(QString(), session));
  try {
    std::rethrow_exception(refused.error);
  } catch (const HelperException& e) {
    EXPECT_EQ(e.details(), (Json{{"osError", 13}}));
  }
  HelperClient::Settings settings = client->settings();
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  settings.port = [port = closed.serverPort()] { return std::optional<quint16>(port); };
  closed.close();
  HelperClient nobody(settings);
  EXPECT_EQ(failureOf(run(nobody.start(QString(), session)).error), u"transportError|Unable to start Core through Helper"_qs);
  EXPECT_EQ(failureOf(run(nobody.stop(session)).error), u"transportError|Unable to stop Core through Helper"_qs);
}

}  // namespace
}  // namespace ov::testing
