/*
 * Tests the WebDAV code from its parsing rules up to the connection state shown to the user. Pure
 * functions are checked with tables; the transport, client and controller then talk to a real
 * server or to small socket servers written here. Those small servers run on the test's own event
 * loop, so they answer only while the test turns it through await, turnLoopUntil or processEvents.
 * Tests with the real server look at the files it stored and at its access log, which is read last
 * because reading it stops the server.
 */
#include "app/features/backup/webdav.h"

#include "app/common/exception.h"
#include "app/common/task_runner.h"
#include "app/models/test_support.h"
#include "dav_server.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace ov::test {
namespace {

using ov::testing::await;

TEST(DigestTest, ReadsOnlyMd5ChallengesWithANonce) {
  struct Case {
    const char* header;
    bool parsed;
    const char* nonce;
    std::optional<QString> qop;
    std::optional<QString> algorithm;
  };
  // From "auth,auth-int" the parser picks auth; with auth-int alone the challenge still counts,
  // but without a qop. Unquoted values and lower-case names are accepted, and a Digest challenge
  // is found behind a Basic one in the same header. Another algorithm or a missing nonce gives no
  // challenge at all.
  const Case cases[] = {
      {R"(Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b", opaque="5ccc")", true, "dcd98b",
       "auth", std::nullopt},
      {R"(Digest realm="r", nonce="n", qop="auth-int")", true, "n", std::nullopt, std::nullopt},
      {R"(digest nonce=bare,realm=r, algorithm=md5)", true, "bare", std::nullopt, "md5"},
      {R"(Basic realm="x", Digest realm="r", nonce="n2", qop="auth")", true, "n2", "auth", std::nullopt},
      {R"(Digest realm="r", nonce="n", algorithm=SHA-256)", false, "", std::nullopt, std::nullopt},
      {R"(Digest realm="r", nonce="n", algorithm=MD5-sess)", false, "", std::nullopt, std::nullopt},
      {R"(Digest realm="r")", false, "", std::nullopt, std::nullopt},
      {R"(Basic realm="r")", false, "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const auto challenge = DigestChallenge::parse(QString::fromUtf8(c.header));
    ASSERT_EQ(challenge.has_value(), c.parsed);
    // The rejected rows have no fields to compare.
    if (!challenge) continue;
    EXPECT_EQ(challenge->nonce, c.nonce);
    EXPECT_EQ(challenge->qop, c.qop);
    EXPECT_EQ(challenge->algorithm, c.algorithm);
  }
}

TEST(DigestTest, AnswersWithAndWithoutQop) {
  // The worked example of Digest access authentication (user Mufasa, realm testrealm@host.com).
  DigestChallenge c = *DigestChallenge::parse(
      R"(Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")");
  const QUrl target("http://www.nowhere.org/dir/index.html");
  // The client nonce and the request count are passed in, which makes the response hash
  // reproducible. Count 1 appears as the eight-digit nc=00000001, and uri holds the path without
  // scheme and host.
  EXPECT_EQ(c.authorize("GET", 1, "Mufasa", "Circle Of Life", target, "0a4f113b"),
            R"(Digest username="Mufasa", realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
            R"(uri="/dir/index.html", response="6629fae49393a05397450978507c4ef1", )"
            R"(opaque="5ccc069c403ebaf9f0171e9517f40e41", qop=auth, nc=00000001, cnonce="0a4f113b")");
  // The same challenge without its optional parts, now with an algorithm: the query has to be part
  // of uri, and the algorithm is repeated as the last field.
  c.qop.reset();
  c.opaque.reset();
  c.algorithm = "MD5";
  const QString plain = c.authorize("GET", 2, "Mufasa", "Circle Of Life", QUrl("http://h/a?b=1"), "x");
  EXPECT_TRUE(plain.contains(R"(uri="/a?b=1")"));
  EXPECT_TRUE(plain.endsWith("algorithm=MD5")) << plain.toStdString();
  EXPECT_EQ(digestClientNonce().size(), 16);
  // A constant would pass the length check too, so two calls are compared.
  EXPECT_NE(digestClientNonce(), digestClientNonce());
}

TEST(DavTransportTest, ResolvesUnderTheTypedAddressAndComparesOrigins) {
  struct Case {
    const char* base;
    const char* path;
    bool collection;
    const char* url;
  };
  // Spaces around the base, its user info, query and fragment are dropped, doubled slashes become
  // one, and spaces inside a path are percent-encoded. A collection ends in a slash:
  // "/OstrelVeltra" under "/dav/" gives "/dav/OstrelVeltra/", while the last row, not a
  // collection, loses its trailing slashes.
  const Case cases[] = {
      {"  https://h.test/dav/  ", "/OstrelVeltra", true, "https://h.test/dav/OstrelVeltra/"},
      {"http://h.test:8080", "/", true, "http://h.test:8080/"},
      {"https://me:pw@h.test/a b?x=1#f", "/OstrelVeltra/backup file.zip", false,
       "https://h.test/a%20b/OstrelVeltra/backup%20file.zip"},
      {"https://h.test//x//", "//OstrelVeltra//", false, "https://h.test/x/OstrelVeltra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    DAVProps props;
    props.uri = c.base;
    EXPECT_EQ(DAVTransport(props).resolve(c.path, c.collection).toString(QUrl::FullyEncoded), c.url);
  }
  EXPECT_TRUE(davSameOrigin(QUrl("https://h.test/a"), QUrl("https://H.TEST:443/b")));
  EXPECT_TRUE(davSameOrigin(QUrl("http://h.test"), QUrl("http://h.test:80")));
  EXPECT_FALSE(davSameOrigin(QUrl("http://h.test"), QUrl("https://h.test")));
  EXPECT_FALSE(davSameOrigin(QUrl("http://127.0.0.1:1"), QUrl("http://localhost:1")));
  EXPECT_FALSE(davSameOrigin(QUrl("http://h.test:81"), QUrl("http://h.test")));
}

TEST(DavTransportTest, APartialAnswerCountsOnlyWhenItHoldsTheWholeFile) {
  // The range has to start at 0, end at the last byte and agree with the byte count given: 0-99 of
  // 100 needs exactly 100. A complete part such as 0-49/100 with 50 bytes is still not the file,
  // and neither an unknown range ("*") nor an empty header counts.
  EXPECT_TRUE(davCoversWhole(" bytes 0-99/100 ", 100));
  EXPECT_TRUE(davCoversWhole("BYTES 0-0/1", 1));
  EXPECT_FALSE(davCoversWhole("bytes 0-49/100", 50));
  EXPECT_FALSE(davCoversWhole("bytes 0-99/100", 99));
  EXPECT_FALSE(davCoversWhole("bytes 1-100/100", 100));
  EXPECT_FALSE(davCoversWhole("bytes */100", 100));
  EXPECT_FALSE(davCoversWhole("", 0));
}

// GoogleTest builds a new fixture for each test, so every test has its own server process, ports,
// document root and log. That is why a test can count log lines from zero.
class DavServerTest : public ::testing::Test {
 protected:
  DAVProps props(const QString& path, const QString& password = "s3cret") {
    DAVProps p;
    // The added spaces make each test here also check that a typed address is trimmed.
    p.uri = "  " + server.url(path) + "  ";
    p.user = "tester";
    p.password = password;
    return p;
  }
  QString local(const QString& name) { return _dir.filePath(name); }
  void writeLocal(const QString& name, const QByteArray& bytes) {
    QFile f(local(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Takes a full path, unlike writeLocal, so that it can also read files under the server's root.
  QByteArray readLocal(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // Runs a request that is expected to fail and gives its HTTP status. Success is recorded as a
  // test failure and returns no value, which matches no expected status. Exceptions other than
  // DAVException pass through to the test.
  std::optional<int> failedStatus(QCoro::Task<void> task) {
    try {
      await(std::move(task));
    } catch (const DAVException& e) {
      return e.statusCode();
    }
    ADD_FAILURE() << "the request succeeded";
    return std::nullopt;
  }

  DavServer server;
  QTemporaryDir _dir;
};

TEST_F(DavServerTest, BasicUploadAndDownloadUnderAPathPrefix) {
  // 4 + 300000 bytes, so the body is far larger than the request's head.
  const QByteArray archive = QByteArray("PK\3\4") + QByteArray(300000, '\x5a');
  writeLocal("backup.zip", archive);
  DAVClient client(props("/basic/"));
  EXPECT_TRUE(await(client.ping()));
  await(client.upload(local("backup.zip")));
  await(client.upload(local("backup.zip")));  // the folder exists now: MKCOL answers 405
  EXPECT_EQ(readLocal(server.root("www/basic/OstrelVeltra/backup.zip")), archive);
  // Downloaded under another name than the uploaded file, so the comparison cannot be met by the
  // original.
  await(client.download(local("restored.zip")));
  EXPECT_EQ(readLocal(local("restored.zip")), archive);
}

TEST_F(DavServerTest, CredentialsGoOnlyInAnswerToAChallengeDigestFirstAndThenWithEveryRequest) {
  struct Case {
    const char* path;
    QStringList expected;  // per request: its line and what its authorisation holds
  };
  // Each upload makes three requests: MKCOL without credentials, the same MKCOL answering the 401,
  // then PUT with credentials from the start. The Digest count goes from 1 to 2 because the PUT
  // reuses the nonce of the first challenge. The server logs "-" for an absent header.
  const QList<Case> cases{
      {"/dav",
       {"MKCOL /dav/OstrelVeltra/ | auth=-", "MKCOL /dav/OstrelVeltra/ | auth=Digest | nc=00000001",
        "PUT /dav/OstrelVeltra/backup.zip | auth=Digest | nc=00000002 | qop=auth"}},
      {"/basic",
       {"MKCOL /basic/OstrelVeltra/ | auth=-", "MKCOL /basic/OstrelVeltra/ | auth=Basic ",
        "PUT /basic/OstrelVeltra/backup.zip | auth=Basic "}},
  };
  writeLocal("backup.zip", "archive bytes");
  for (const Case& c : cases) {
    DAVClient client(props(c.path));
    await(client.upload(local("backup.zip")));
    EXPECT_EQ(readLocal(server.root("www" + QString(c.path) + "/OstrelVeltra/backup.zip")), "archive bytes") << c.path;
  }
  // Reading the log ends the server, so both uploads have to be done by now.
  const QStringList log = server.accessLog();
  // The exact count matters: a PUT sent first without credentials would be refused and repeated,
  // adding a line.
  ASSERT_EQ(log.size(), 6) << log.join('\n').toStdString();
  for (int i = 0; i < 6; ++i) {
    const QStringList parts = cases[i / 3].expected[i % 3].split(" | ");
    for (const QString& part : parts) EXPECT_TRUE(log[i].contains(part)) << log[i].toStdString() << " lacks " << part.toStdString();
  }
}

// The server offers Basic before Digest: Digest is answered.
TEST(DavChallengeTest, DigestIsPreferredOverBasicWhateverTheOrder) {
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  QStringList authorizations;
  QObject::connect(&listener, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = listener.nextPendingConnection()) {
      // Takes each readyRead as one request, which relies on the short head arriving in one piece.
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &authorizations] {
        const QString head = QString::fromLatin1(socket->readAll());
        const qsizetype at = head.indexOf("authorization:", 0, Qt::CaseInsensitive);
        // Skips the 14 characters of "authorization:", cuts at the end of the line and keeps the
        // first word, the scheme. "Digest username=..." is recorded as "Digest", a request without
        // the header as "-".
        authorizations.append(at < 0 ? QString("-") : head.mid(at + 14).section("\r\n", 0, 0).trimmed().section(' ', 0, 0));
        // The list was extended just above, so a size of 1 means the first request: it gets the
        // 401, and the ones after it succeed.
        socket->write(authorizations.size() == 1
                          ? "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
                            "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\nContent-Length: 0\r\n\r\n"
                          : "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
      });
    }
  });
  DAVProps p;
  p.uri = "http://127.0.0.1:" + QString::number(listener.serverPort()) + "/";
  p.user = "u";
  p.password = "p";
  DAVTransport transport(p);
  await(transport.options());
  // Two entries also show that the challenge was answered once, with no further attempt.
  EXPECT_EQ(authorizations, (QStringList{"-", "Digest"}));
}

TEST_F(DavServerTest, RefusedCredentialsFailThePingAndTheUpload) {
  writeLocal("backup.zip", "x");
  for (const QString& path : {QString("/basic"), QString("/dav")}) {
    SCOPED_TRACE(path.toStdString());
    // Made anew for each path, so that the single expected warning is the one from this round's
    // ping.
    WarningCapture warnings;
    DAVClient client(props(path, "wrong"));
    // The ping turns a refusal into false and a logged warning, while the upload below throws. In
    // both cases the 401 that follows the answered challenge has to end the request instead of
    // starting another round.
    EXPECT_FALSE(await(client.ping()));
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines()[0].contains("dav ping error WebDAV OPTIONS / failed: 401"))
        << warnings.lines()[0].toStdString();
    // The password is the word "wrong", so this checks that it does not reach the log.
    EXPECT_FALSE(warnings.lines()[0].contains("wrong"));
    EXPECT_EQ(failedStatus(client.upload(local("backup.zip"))), 401);
  }
}

TEST_F(DavServerTest, RedirectsAreFollowedFiveTimesAndCredentialsAndBodiesStayWithTheirServer) {
  writeLocal("backup.zip", "kept");
  // Puts the file in place that the redirect chains below lead to.
  DAVClient direct(props("/basic"));
  await(direct.upload(local("backup.zip")));

  // From /h1 the way is h2, h3, h4, h5 and /basic: five redirects, the most that are followed.
  // From /h0 it is six, so the last 301 comes back as the failure.
  DAVClient fiveHops(props("/h1"));
  await(fiveHops.download(local("five.zip")));
  EXPECT_EQ(readLocal(local("five.zip")), "kept");
  DAVClient sixHops(props("/h0"));
  EXPECT_EQ(failedStatus(sixHops.download(local("six.zip"))), 301);

  // A body follows a redirect on the named server (h5 leads to /basic on the same origin).
  DAVTransport sameServer(props(""));
  // One hop only. The folder already exists from the upload at the top, so no MKCOL is needed
  // before this PUT.
  await(sameServer.put("/h5/OstrelVeltra/again.zip", "again"));
  EXPECT_EQ(readLocal(server.root("www/basic/OstrelVeltra/again.zip")), "again");
  // Never to another server: the upload stops at the redirect.
  DAVTransport elsewhereUpload(props(""));
  EXPECT_EQ(failedStatus(elsewhereUpload.put("/moved/OstrelVeltra/secret.zip", "secrets")), 301);
  EXPECT_FALSE(QFile::exists(server.root("www/dav/OstrelVeltra/secret.zip")));

  // The other origin would accept the credentials, so only their absence can refuse them; its
  // challenge is not answered.
  DAVClient moved(props("/moved"));
  EXPECT_EQ(failedStatus(moved.download(local("moved.zip"))), 401);
  const QStringList log = server.accessLog();
  QStringList elsewhere;
  for (const QString& line : log)
    if (line.startsWith("localhost")) elsewhere.append(line);
  // One line covers both rules: a PUT that had followed its redirect, or an answer to the second
  // origin's challenge, would have added another.
  ASSERT_EQ(elsewhere.size(), 1) << elsewhere.join('\n').toStdString();
  EXPECT_TRUE(elsewhere[0].contains("GET /dav/OstrelVeltra/backup.zip") && elsewhere[0].endsWith("auth=-"))
      << elsewhere[0].toStdString();
}

// Answers every request with a 200 whose head and body the case gives: a body of `bodyBytes`
// (-1: endless, written as fast as it is taken), then the connection closed.
class BodyServer final {
 public:
  BodyServer(QByteArray head, qint64 bodyBytes) : _head(std::move(head)), _bodyBytes(bodyBytes) {
    // EXPECT instead of ASSERT, because the return inside ASSERT does not compile in a
    // constructor.
    EXPECT_TRUE(_listener.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&_listener, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = _listener.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          socket->readAll();
          socket->write(_head);
          feed(socket);
        });
        // Each time the socket has passed bytes on, the next piece is queued; this is what keeps
        // the body flowing after the first call.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
          // Set at every disconnect, also after the server's own close in feed(). It speaks for
          // the client only with the endless body, which the server never ends itself.
          closedByPeer = true;
          socket->deleteLater();
        });
      }
    });
  }
  QString url() const { return "http://127.0.0.1:" + QString::number(_listener.serverPort()) + "/"; }
  bool closedByPeer = false;

 private:
  // Queues at most one piece of 16384 bytes per call and closes once the body is complete. A body
  // of 300000 bytes goes out as 18 full pieces (294912) and one of 5088. The count belongs to the
  // server, not to the socket, so one object serves one body.
  void feed(QTcpSocket* socket) {
    // Waiting while more than 64 KiB are queued keeps an endless body from filling memory when the
    // client reads slowly. A later bytesWritten signal resumes it.
    if (_written < 0 || socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 65536) return;
    const qint64 left = _bodyBytes < 0 ? 16384 : std::min<qint64>(16384, _bodyBytes - _written);
    if (left > 0) {
      socket->write(QByteArray(left, 'z'));
      _written += left;
    } else {
      // -1 marks the body as finished, so that signals still to come from the last bytes neither
      // write nor close again. disconnectFromHost sends what is queued before it closes.
      _written = -1;
      socket->disconnectFromHost();
    }
  }

  QTcpServer _listener;
  QByteArray _head;
  qint64 _bodyBytes;
  qint64 _written = 0;
};

TEST(DavStreamingTest, ADownloadIsWrittenWholeOrNotAtAllAndNeverPastTheBound) {
  // 1048576 bytes, the number that the expected messages name; a change here has to be made there
  // too.
  constexpr qint64 bound = 1 << 20;
  const auto head = [](std::optional<qint64> length) {
    QByteArray h = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    // Without a length the end of the connection is the end of the body, as the Connection: close
    // header announces.
    if (length) h += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    return h + "\r\n";
  };
  struct Case {
    const char* name;
    std::optional<qint64> length;
    qint64 bodyBytes;
    const char* failure;  // none: the file holds the whole body
  };
  // The bound itself is allowed (1048576 passes, 1048577 does not). A missing length is no error
  // when the connection closes, but a declared length has to be met: 600 of 1000 bytes fails. For
  // the endless body only counting can find the excess.
  const Case cases[] = {
      {"endless, no length", std::nullopt, -1, "body larger than 1048576 bytes refused"},
      {"a length past the bound", bound + 1, bound + 1, "body larger than 1048576 bytes refused"},
      {"short of its length", 1000, 600, "body ended after 600 of 1000 bytes"},
      {"exactly the bound", bound, bound, nullptr},
      {"to the close, no length", std::nullopt, 300000, nullptr},
  };
  BackupLimits limits;
  limits.maxDownloadBytes = bound;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BodyServer server(head(c.length), c.bodyBytes);
    DAVProps p;
    p.uri = server.url();
    DAVTransport transport(p, appClock(), limits);
    QTemporaryDir dir;
    // The folder "in" does not exist yet, so a successful download has to create it.
    const QString target = dir.filePath("in/download.zip");
    if (!c.failure) {
      await(transport.getInto("/OstrelVeltra/backup.zip", target));
      EXPECT_EQ(QFileInfo(target).size(), c.bodyBytes);
      continue;
    }
    try {
      await(transport.getInto("/OstrelVeltra/backup.zip", target));
      ADD_FAILURE() << "downloaded";
    } catch (const DAVException& e) {
      // The status is 200 because the server did answer; the text after it tells why the body was
      // refused.
      EXPECT_EQ(e.toString(), QString("WebDAV GET /OstrelVeltra/backup.zip failed: 200 ") + c.failure);
    }
    // No partial or temporary file may remain either. A folder that was never made passes as well.
    EXPECT_TRUE(QDir(dir.filePath("in")).isEmpty()) << QDir(dir.filePath("in")).entryList().join(',').toStdString();
    // The endless body's connection is closed by the client, not left draining.
    if (c.bodyBytes < 0) EXPECT_TRUE(ov::testing::turnLoopUntil([&] { return server.closedByPeer; }));
  }
}

// A listener whose accept queue is full: a new connection's opening is never answered.
class SilentListener final {
 public:
  // Binds to port 0, lets the system choose, and reads the chosen port back with getsockname into
  // the same address that the fillers then connect to. The backlog of 0 keeps the queue as short
  // as possible.
  SilentListener() {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(_fd, 0) != 0 ||
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback listener";
      return;
    }
    port = ntohs(address.sin_port);
    // Connections never accepted fill the queue.
    for (int i = 0; i < 2; ++i) {
      // Non-blocking, so that a connect left unanswered by the full queue cannot hang the test.
      // Its result is ignored because being still in progress is expected.
      const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
      _fillers.push_back(filler);
    }
  }
  ~SilentListener() {
    // The fillers stay open until here so that they hold their places in the queue for the whole
    // test.
    for (int filler : _fillers) ::close(filler);
    if (_fd >= 0) ::close(_fd);
  }
  quint16 port = 0;

 private:
  int _fd = -1;
  std::vector<int> _fillers;
};

TEST(DavTimeoutTest, AConnectionNotUpWithinEightSecondsFailsButASlowAnswerDoesNot) {
  FakeClock clock;
  DAVProps p;
  SilentListener silent;
  p.uri = "http://127.0.0.1:" + QString::number(silent.port) + "/";
  DAVTransport unreachable(p, clock);
  ov::testing::Outcome<void> outcome;
  // Starts the request without waiting for it; the result or the exception ends up in the outcome.
  auto watching = ov::testing::watch(unreachable.options(), &outcome);
  // Lets the connection attempt begin and its timer be set before the fake time moves.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // 7999 ms must not be enough, and the one more below makes exactly 8000. No real time of that
  // length passes.
  clock.advance(std::chrono::milliseconds(7999));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(outcome.done);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome));
  try {
    ov::testing::rethrowIfFailed(outcome);
    ADD_FAILURE() << "the request succeeded";
  } catch (const HttpClientException& e) {
    // An expired connect is a network error with its own exception type, not a DAVException with a
    // status.
    EXPECT_EQ(e.kind(), QNetworkReply::TimeoutError);
    EXPECT_TRUE(e.message().startsWith("Connect timeout of 8 s")) << e.message().toStdString();
  }

  // Connected, the request sent, the answer slow: the connect time-out no longer applies.
  QTcpServer slow;
  ASSERT_TRUE(slow.listen(QHostAddress::LocalHost, 0));
  QTcpSocket* peer = nullptr;
  bool asked = false;
  QObject::connect(&slow, &QTcpServer::newConnection, [&] {
    peer = slow.nextPendingConnection();
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] {
      peer->readAll();
      asked = true;
    });
  });
  p.uri = "http://127.0.0.1:" + QString::number(slow.serverPort()) + "/";
  DAVTransport patient(p, clock);
  ov::testing::Outcome<void> answered;
  auto waiting = ov::testing::watch(patient.options(), &answered);
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return asked; }));
  // The network thread's word that the request left reaches this thread later than its bytes
  // reach the server: time moves only once it has come (the connect timer is cancelled then).
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return clock.pendingTimers() == 0; }));
  // Far beyond the 8 seconds, so a connect timer still running would have ended the request here.
  clock.advance(std::chrono::seconds(30));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(answered.done);
  peer->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(answered));
  EXPECT_FALSE(answered.error);
}

TEST_F(DavServerTest, TheConnectionStateFollowsTheLastSettingsButNotTheirFileName) {
  DAVConnectionController controller;
  QList<std::optional<bool>> seen;
  // Records each reported change; the whole sequence is compared at the end.
  controller.addListener([&seen](std::optional<bool> v) { seen.append(v); });
  // No value means that a test of the settings is still running; settling waits for true or false.
  const auto settle = [&] { return ov::testing::turnLoopUntil([&] { return controller.value().has_value(); }); };

  controller.update(props("/basic"));
  EXPECT_EQ(controller.value(), std::nullopt);
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller.value(), true);

  DAVProps renamed = props("/basic");
  renamed.fileName = "other.zip";
  // The value is read straight after the call: a new test would have reset it to none. The client
  // nevertheless has to carry the new file name.
  controller.update(renamed);  // no new test
  EXPECT_EQ(controller.value(), true);
  ASSERT_NE(controller.client(), nullptr);
  EXPECT_EQ(controller.client()->backupFile(), "/OstrelVeltra/other.zip");

  // Two tests overlap: the later one's answer stands, also when the earlier one ends after it.
  WarningCapture warnings;
  DAVProps refused = props("/dav", "wrong");
  refused.user = "someone";
  controller.update(refused);
  controller.update(props("/basic/"));
  // The warning comes from the refused ping, so waiting for it as well as for a value makes sure
  // that both tests have ended before the state is judged.
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return controller.value().has_value() && !warnings.lines().isEmpty(); }));
  EXPECT_EQ(controller.value(), true);

  // Without settings there is nothing to test: the state goes through none to false, and the
  // client is gone.
  controller.update(std::nullopt);
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller.value(), false);
  EXPECT_EQ(controller.client(), nullptr);
  // In order: the first test's success, the reset for the refused settings, the success of the
  // later ones, the reset on removal, and false. The rename reports nothing, nor does an update
  // while the value is already none.
  EXPECT_EQ(seen, (QList<std::optional<bool>>{true, std::nullopt, true, std::nullopt, false}));

  // A test in flight at disposal changes nothing.
  controller.update(props("/basic"));
  controller.dispose();
  // A second ping to the same server, awaited to its end, gives the abandoned one time to finish;
  // the value has to be none still.
  DAVClient after(props("/basic"));
  EXPECT_TRUE(await(after.ping()));
  EXPECT_EQ(controller.value(), std::nullopt);
}

}  // namespace
}  // namespace ov::test
