#include "app/common/compress.h"
#include "app/common/request.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <zlib.h>

#include "app/common/clock.h"
#include "app/common/exception.h"
#include "app/common/http_body.h"
#include "app/common/network_error.h"
#include "app/common/print.h"
#include "app/common/task_runner.h"
#include "app/models/settings/settings_fixture.h"
#include "loopback_server.h"

namespace ov::test {
namespace {

using ov::testing::turnLoopUntil;

using ov::testing::gzip;

using ov::testing::LogCapture;

class RequestTest : public ::testing::Test {
 protected:
  // The failure of a download that must fail.
  std::exception_ptr failureOf(const QString& url) {
    try {
      ov::testing::await(request.getFileResponseForUrl(url));
    } catch (...) {
      return std::current_exception();
    }
    ADD_FAILURE() << "download succeeded: " << url.toStdString();
    return {};
  }

  HttpSettings settings;
  Request request{QStringLiteral("1.2.3"), [this] { return settings; }};
  LoopbackServer server;
};

TEST_F(RequestTest, SendsTheSubscriptionAgentAndDeliversAGzipBodyThroughTheSharedDecoder) {
  const QByteArray yaml = "proxies: []\nrules: []\n";
  server.routes["/gz"] = {httpResponse(200, "OK", {"Content-Encoding: gzip"}, gzip(yaml))};
  server.routes["/plain"] = {httpResponse(200, "OK", {}, gzip(yaml))};  // unlabeled
  for (const char* path : {"/gz", "/plain"}) {
    const HttpFileResponse response = ov::testing::await(request.getFileResponseForUrl(QString::fromLatin1(server.url(path))));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(decompressUnlabeled(response.body), yaml) << path;
  }
  ASSERT_EQ(server.requests.size(), 2);
  EXPECT_TRUE(server.requests[0].contains("User-Agent: OstrelVeltra/v1.2.3 dovad-urudu Platform/linux"))
      << server.requests[0].toStdString();

  settings.globalUa = QStringLiteral("  custom/1  ");
  ov::testing::await(request.getTextResponseForUrl(QString::fromLatin1(server.url("/plain"))));
  EXPECT_TRUE(server.requests.last().contains("User-Agent: custom/1\r\n"));
}

TEST_F(RequestTest, FollowsRedirectChainsAndGivesUpAfterFive) {
  auto redirect = [&](int status, const QByteArray& to) {
    return Route{httpResponse(status, "Moved", {"Location: " + server.url(to)}, "")};
  };
  server.routes["/a"] = redirect(301, "/b");
  server.routes["/b"] = redirect(302, "/c");
  server.routes["/c"] = {httpResponse(200, "OK", {}, "done")};
  const HttpTextResponse response = ov::testing::await(request.getTextResponseForUrl(QString::fromLatin1(server.url("/a"))));
  EXPECT_EQ(response.body, QStringLiteral("done"));
  EXPECT_EQ(server.requests.size(), 3);

  server.routes["/loop"] = redirect(302, "/loop");
  const std::exception_ptr error = failureOf(QString::fromLatin1(server.url("/loop")));
  EXPECT_TRUE(networkErrorMessage(error).has_value());
  EXPECT_EQ(server.requests.size(), 3 + 1 + Request::kMaxRedirects);
}

TEST_F(RequestTest, StatusFailuresGetTheirSentences) {
  const struct {
    int status;
    const char* sentence;
  } cases[] = {
      {403, "The server denied access (HTTP 403). The link may have expired, or the credentials are wrong"},
      {410, "Nothing was found at this address (HTTP 410). Check that the URL is correct"},
      {429, "Too many requests (HTTP 429). Wait a moment and try again"},
      {503, "The server ran into a problem (HTTP 503). Try again later"},
      {400, "The server rejected the request (HTTP 400)"},
      {304, "The server rejected the request (HTTP 304)"},
  };
  for (const auto& c : cases) {
    const QByteArray path = "/s" + QByteArray::number(c.status);
    server.routes[path] = {httpResponse(c.status, "Status", {}, c.status == 304 ? "" : "nope")};
    const std::exception_ptr error = failureOf(QString::fromLatin1(server.url(path)));
    EXPECT_EQ(networkErrorMessage(error).value_or(QString()), QString::fromLatin1(c.sentence)) << c.status;
  }
}

TEST_F(RequestTest, CredentialsInTheUrlBecomeBasicAuthAndNeverReachAMessageOrLogLine) {
  LogCapture log;
  server.routes["/sub"] = {httpResponse(200, "OK", {}, "ok")};
  server.routes["/denied"] = {httpResponse(403, "Forbidden", {}, "no")};
  const QString base = QStringLiteral("http://us%40er:pa%3Ass@127.0.0.1:%1").arg(server.port());
  ov::testing::await(request.getFileResponseForUrl(base + QStringLiteral("/sub?token=s3cret")));
  ASSERT_EQ(server.requests.size(), 1);
  const QByteArray sent = server.requests[0];
  EXPECT_TRUE(sent.startsWith("GET /sub?token=s3cret HTTP/1.1\r\n")) << sent.toStdString();
  EXPECT_TRUE(sent.contains("authorization: Basic " + QByteArray("us@er:pa:ss").toBase64()))
      << sent.toStdString();

  // Failures of every kind, each with credentials and a secret query in its address.
  quint16 deadPort = 0;  // a port nothing listens on any more
  {
    LoopbackServer gone;
    deadPort = gone.port();
  }
  const QStringList urls = {
      base + QStringLiteral("/denied?token=s3cret"),
      QStringLiteral("http://us%40er:pa%3Ass@127.0.0.1:%1/x?token=s3cret").arg(deadPort),
      QStringLiteral("http://us%40er:pa%3Ass@127.0.0.1:%1/%zz?token=s3cret").arg(server.port()),
  };
  for (const QString& url : urls) {
    const std::exception_ptr error = failureOf(url);
    ASSERT_TRUE(error);
    QStringList texts = {compactError(error), networkErrorMessage(error).value_or(QString())};
    try {
      std::rethrow_exception(error);
    } catch (const HttpClientException& e) {
      texts << e.message() << QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
      texts << QString::fromUtf8(e.what());
    }
    for (const QString& line : log.lines) texts << line;
    for (const QString& text : texts) {
      EXPECT_FALSE(text.contains(QStringLiteral("s3cret"))) << text.toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("pa%3Ass")) || text.contains(QStringLiteral("pa:ss")))
          << text.toStdString();
    }
  }
  EXPECT_TRUE(log.lines.back().startsWith(QStringLiteral("[APP] getFileResponseForUrl error ")));
}

TEST_F(RequestTest, ARefusedConnectionGetsTheConnectionSentence) {
  quint16 port = 0;
  {
    LoopbackServer gone;
    port = gone.port();
  }
  const std::exception_ptr error = failureOf(QStringLiteral("http://127.0.0.1:%1/").arg(port));
  EXPECT_EQ(networkErrorMessage(error).value_or(QString()),
            QStringLiteral("Couldn't connect to the server. Check your network connection or proxy settings"));
}

TEST_F(RequestTest, AStalledBodyFailsAsATimeOutAfterTwentySeconds) {
  FakeClock clock;
  ScopedAppClock scoped(clock);
  LogCapture log;
  server.routes["/slow"] = {httpResponse(200, "OK", {}, "part", 1000), false};
  ov::testing::Outcome<HttpFileResponse> outcome;
  auto watcher = ov::testing::watch(
      request.getFileResponseForUrl(QString::fromLatin1(server.url("/slow?token=s3cret"))), &outcome);
  turnLoopUntil([&] { return !server.requests.isEmpty(); });
  ASSERT_EQ(server.requests.size(), 1);
  clock.advance(std::chrono::seconds(19));
  QCoreApplication::processEvents();
  EXPECT_FALSE(outcome.done);  // still receiving the body, short of the limit
  clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(ov::testing::turnLoopUntilDone(outcome, 60000));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(networkErrorMessage(outcome.error).value_or(QString()),
            QStringLiteral("The request timed out. Check your network or proxy, then try again"));
  try {
    std::rethrow_exception(outcome.error);
  } catch (const HttpClientException& e) {
    EXPECT_EQ(e.kind(), QNetworkReply::TimeoutError);
    EXPECT_EQ(e.message(), QStringLiteral("Receive timeout of 20 s for ") + QString::fromLatin1(server.url("/slow")));
  }
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back().toStdString(), "[APP] getFileResponseForUrl error HttpClientException(TimeoutError)");
}

TEST_F(RequestTest, ABodyAnnouncedAboveTheCapIsRefusedBeforeItArrives) {
  server.routes["/huge"] = {httpResponse(200, "OK", {}, "x", kMaxDecompressedBodyBytes + 1), false};
  const std::exception_ptr error = failureOf(QString::fromLatin1(server.url("/huge")));
  EXPECT_THROW(std::rethrow_exception(error), BodyDecompressionException);
}

TEST_F(RequestTest, ReportsProgressOnlyForDownloadsOfAMegabyteOrMore) {
  server.routes["/big"] = {httpResponse(200, "OK", {}, QByteArray(1536 * 1024, 'a'))};
  server.routes["/small"] = {httpResponse(200, "OK", {}, QByteArray(4096, 'a'))};
  QList<std::pair<qint64, qint64>> big, small;
  ov::testing::await(request.getFileResponseForUrl(QString::fromLatin1(server.url("/big")),
                                      [&](qint64 r, qint64 t) { big.append({r, t}); }));
  ov::testing::await(request.getFileResponseForUrl(QString::fromLatin1(server.url("/small")),
                                      [&](qint64 r, qint64 t) { small.append({r, t}); }));
  ASSERT_FALSE(big.isEmpty());
  EXPECT_EQ(big.last(), std::make_pair(qint64(1536 * 1024), qint64(1536 * 1024)));
  EXPECT_TRUE(small.isEmpty());
}

TEST_F(RequestTest, ContentDispositionNamesAreDecodedAndMadeSafe) {
  const struct {
    QByteArray header;
    std::optional<QString> name;
  } cases[] = {
      {"attachment; filename*=UTF-8''%E8%AE%A2.yaml", QString::fromUtf8("\xE8\xAE\xA2.yaml")},
      {"attachment; filename=sub.yaml", QStringLiteral("sub.yaml")},
      {"attachment; filename=\"../../etc/passwd\"", QStringLiteral("etcpasswd")},
  };
  for (const auto& c : cases) {
    server.routes["/cd"] = {httpResponse(200, "OK", {"Content-Disposition: " + c.header}, "a: 1")};
    const HttpFileResponse response = ov::testing::await(request.getFileResponseForUrl(QString::fromLatin1(server.url("/cd"))));
    EXPECT_EQ(getFileNameForDisposition(response.headers.singleValue("content-disposition")), c.name)
        << c.header.toStdString();
  }
}

TEST_F(RequestTest, ConnectionsGoThroughTheCoreMixedPortWhileTheProxyRuns) {
  LoopbackServer proxy;
  proxy.routes["/sub"] = {httpResponse(200, "OK", {}, "via proxy")};
  settings.isStarted = true;
  settings.mixedPort = proxy.port();
  const QString target = QStringLiteral("http://localhost:%1/sub").arg(server.port());
  const HttpTextResponse response = ov::testing::await(request.getTextResponseForUrl(target));
  EXPECT_EQ(response.body, QStringLiteral("via proxy"));
  ASSERT_EQ(proxy.requests.size(), 1);
  EXPECT_TRUE(proxy.requests[0].startsWith("GET " + target.toLatin1() + " HTTP/1.1")) << proxy.requests[0].toStdString();
  EXPECT_TRUE(server.requests.isEmpty());
}

TEST(ProxyChoice, AnswersDirectOrTheMixedPort) {
  const struct {
    const char* url;
    bool started, suspended;
    std::optional<QString> auth;
    const char* directive;
  } cases[] = {
      {"http://example.test/", true, false, {}, "PROXY localhost:7890"},
      {"http://example.test/", true, false, QStringLiteral("u:p"), "PROXY u:p@localhost:7890"},
      {"http://localhost/", true, false, {}, "PROXY localhost:7890"},
      {"http://127.0.0.1/", true, false, {}, "DIRECT"},
      {"http://example.test/", true, true, {}, "DIRECT"},
      {"http://example.test/", false, false, {}, "DIRECT"},
  };
  for (const auto& c : cases) {
    HttpSettings s;
    s.isStarted = c.started;
    s.isSuspended = c.suspended;
    s.authentication = c.auth;
    EXPECT_EQ(findProxyForReader([&] { return s; }, QUrl(QString::fromLatin1(c.url))), QLatin1String(c.directive))
        << c.url;
  }
  EXPECT_EQ(findProxyForReader({}, QUrl(QStringLiteral("http://example.test/"))), QStringLiteral("DIRECT"));
  const QNetworkProxy proxy = proxyForDirective(QStringLiteral("PROXY u:p:q@localhost:7891"));
  EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
  EXPECT_EQ(proxy.hostName(), QStringLiteral("localhost"));
  EXPECT_EQ(proxy.port(), 7891);
  EXPECT_EQ(proxy.user(), QStringLiteral("u"));
  EXPECT_EQ(proxy.password(), QStringLiteral("p:q"));
  EXPECT_EQ(proxyForDirective(QStringLiteral("DIRECT")).type(), QNetworkProxy::NoProxy);
}

TEST(CertificatePolicy, AcceptsExactlyWhenCheckingIsOffAndSaysSo) {
  LogCapture log;
  for (const bool check : {true, false}) {
    HttpSettings s;
    s.checkCertificate = check;
    EXPECT_EQ(allowBadCertificateForReader([&] { return s; }, QStringLiteral("Test CA"), QStringLiteral("h"), 8443),
              !check);
    EXPECT_EQ(log.lines.back().toStdString(),
              std::string("[APP] untrusted certificate for h:8443 issued by Test CA, check: ") + (check ? "true" : "false"));
  }
}

TEST(DownloadTarget, DecodesUserInformationIntoBasicAuthorisation) {
  const auto [headers, uri] = downloadTarget(QStringLiteral("https://a%40b:c%3Ad@example.test/p?q=1"));
  ASSERT_EQ(headers.size(), 1);
  EXPECT_EQ(headers[0].second, "Basic " + QByteArray("a@b:c:d").toBase64());
  EXPECT_EQ(uri.toString(), QStringLiteral("https://example.test/p?q=1"));

  EXPECT_EQ(decodeUserInfo(QStringLiteral("a%zz")), QStringLiteral("a%zz"));  // malformed escape kept
  EXPECT_EQ(decodeUserInfo(QStringLiteral("%E8%AE%A2")), QString::fromUtf8("\xE8\xAE\xA2"));

  EXPECT_TRUE(downloadTarget(QStringLiteral("https://example.test/")).first.isEmpty());
  EXPECT_THROW(downloadTarget(QStringLiteral("not a url")), HttpClientException);
  EXPECT_EQ(redactedUrl(QStringLiteral("https://u:p@h.test:1/a?t=1#f")), QStringLiteral("https://***@h.test:1/a"));
}

}  // namespace
}  // namespace ov::test
