// The certificate policy on a real handshake: a self-signed loopback server is refused while
// certificates are checked and accepted when checking is off.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkReply>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/common/network_error.h"
#include "app/common/print.h"
#include "app/common/request.h"
#include "app/common/task_runner.h"
#include "loopback_server.h"
#include "self_signed_server.h"

namespace ov::test {
namespace {

TEST(TlsPolicy, RefusesASelfSignedServerUnlessCheckingIsOff) {
  LoopbackServer server(selfSignedServer());
  server.routes["/sub"] = {httpResponse(200, "OK", {}, "secure")};
  HttpSettings settings;
  Request request(QStringLiteral("1.0.0"), [&] { return settings; });
  QStringList lines;
  commonPrint().attach([&](const CommonPrint::Entry& entry) { lines.append(entry.payload); });

  ov::testing::Outcome<HttpTextResponse> refused;
  auto first = ov::testing::watch(request.getTextResponseForUrl(QString::fromLatin1(server.url("/sub"))), &refused);
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(refused, 60000));
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(networkErrorMessage(refused.error).value_or(QString()).toStdString(),
            "Secure connection failed. The server's certificate may be invalid, or the connection is being "
            "intercepted");
  EXPECT_TRUE(lines.filter(QStringLiteral("untrusted certificate for 127.0.0.1:")).value(0).endsWith(
      QStringLiteral("issued by Loopback Test CA, check: true")))
      << lines.join(u'\n').toStdString();

  settings.checkCertificate = false;
  ov::testing::Outcome<HttpTextResponse> accepted;
  auto second = ov::testing::watch(request.getTextResponseForUrl(QString::fromLatin1(server.url("/sub"))), &accepted);
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(accepted, 60000));
  commonPrint().detach();
  ov::testing::rethrowIfFailed(accepted);
  EXPECT_EQ(accepted.value->body, QStringLiteral("secure"));
}

// The general client follows the setting; the release client refuses whatever it says.
TEST(TlsPolicy, TheReleaseClientRefusesEvenWhenCheckingIsOff) {
  LoopbackServer server(selfSignedServer());
  server.routes["/r"] = {httpResponse(200, "OK", {}, "release")};
  HttpSettings settings;
  settings.checkCertificate = false;
  Request request(QStringLiteral("1.0.0"), [&] { return settings; });
  const QUrl url(QString::fromLatin1(server.url("/r")));
  std::unique_ptr<QNetworkReply> general(request.generalClient().get(Request::browserRequest(url)));
  std::unique_ptr<QNetworkReply> release(request.releaseClient().get(Request::browserRequest(url)));
  QDeadlineTimer deadline(15000);
  while (!(general->isFinished() && release->isFinished()) && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  EXPECT_EQ(general->error(), QNetworkReply::NoError) << general->errorString().toStdString();
  EXPECT_EQ(general->readAll(), "release");
  EXPECT_EQ(release->error(), QNetworkReply::SslHandshakeFailedError);
  ASSERT_EQ(server.requests.size(), 1);
  EXPECT_TRUE(server.requests[0].contains(QByteArray("User-Agent: ") + kBrowserUserAgent));
}

// A bundle of roots trusts its servers for every client; a bundle without certificates is logged.
TEST(TlsPolicy, TheCoreRootsBecomeTrusted) {
  const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
  const QSslConfiguration serverConfig = selfSignedServer();
  LoopbackServer server(serverConfig);
  server.routes["/t"] = {httpResponse(200, "OK", {}, "trusted")};
  QTemporaryDir dir;
  const QString bundle = dir.filePath(QStringLiteral("ca-certificates.crt"));
  QStringList lines;
  commonPrint().attach([&](const CommonPrint::Entry& entry) { lines.append(entry.payload); });
  trustCoreRoots(dir.filePath(QStringLiteral("missing.crt")));
  {
    QFile file(bundle);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a certificate\n");
  }
  trustCoreRoots(bundle);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[APP] trustCoreRoots error no certificate in "))) << lines[0].toStdString();
  {
    QFile file(bundle);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(serverConfig.localCertificate().toPem());
  }
  trustCoreRoots(bundle);

  HttpSettings settings;  // certificates checked
  Request request(QStringLiteral("1.0.0"), [&] { return settings; });
  ov::testing::Outcome<HttpTextResponse> outcome;
  auto watcher = ov::testing::watch(request.getTextResponseForUrl(QString::fromLatin1(server.url("/t"))), &outcome);
  const bool done = ov::testing::turnLoopUntilDone(outcome, 60000);
  commonPrint().detach();
  QSslConfiguration::setDefaultConfiguration(before);
  ASSERT_TRUE(done);
  ov::testing::rethrowIfFailed(outcome);
  EXPECT_EQ(outcome.value->body, QStringLiteral("trusted"));
  EXPECT_EQ(lines.size(), 1);  // no untrusted-certificate warning
}

}  // namespace
}  // namespace ov::test
