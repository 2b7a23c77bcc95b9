#include "app/features/backup/webdav.h"

#include "app/common/exception.h"
#include "app/common/task_runner.h"
#include "app/models/test_support.h"
#include "dav_server.h"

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
  EXPECT_EQ(c.authorize("GET", 1, "Mufasa", "Circle Of Life", target, "0a4f113b"),
            R"(Digest username="Mufasa", realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
            R"(uri="/dir/index.html", response="6629fae49393a05397450978507c4ef1", )"
            R"(opaque="5ccc069c403ebaf9f0171e9517f40e41", qop=auth, nc=00000001, cnonce="0a4f113b")");
  c.qop.reset();
  c.opaque.reset();
  c.algorithm = "MD5";
  const QString plain = c.authorize("GET", 2, "Mufasa", "Circle Of Life", QUrl("http://h/a?b=1"), "x");
  EXPECT_TRUE(plain.contains(R"(uri="/a?b=1")"));
  EXPECT_TRUE(plain.endsWith("algorithm=MD5")) << plain.toStdString();
  EXPECT_EQ(digestClientNonce().size(), 16);
  EXPECT_NE(digestClientNonce(), digestClientNonce());
}

TEST(DavTransportTest, ResolvesUnderTheTypedAddressAndComparesOrigins) {
  struct Case {
    const char* base;
    const char* path;
    bool collection;
    const char* url;
  };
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
  EXPECT_TRUE(davCoversWhole(" bytes 0-99/100 ", 100));
  EXPECT_TRUE(davCoversWhole("BYTES 0-0/1", 1));
  EXPECT_FALSE(davCoversWhole("bytes 0-49/100", 50));
  EXPECT_FALSE(davCoversWhole("bytes 0-99/100", 99));
  EXPECT_FALSE(davCoversWhole("bytes 1-100/100", 100));
  EXPECT_FALSE(davCoversWhole("bytes */100", 100));
  EXPECT_FALSE(davCoversWhole("", 0));
}

class DavServerTest : public ::testing::Test {
 protected:
  DAVProps props(const QString& path, const QString& password = "s3cret") {
    DAVProps p;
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
  QByteArray readLocal(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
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
  const QByteArray archive = QByteArray("PK\3\4") + QByteArray(300000, '\x5a');
  writeLocal("backup.zip", archive);
  DAVClient client(props("/basic/"));
  EXPECT_TRUE(await(client.ping()));
  await(client.upload(local("backup.zip")));
  await(client.upload(local("backup.zip")));  // the folder exists now: MKCOL answers 405
  EXPECT_EQ(readLocal(server.root("www/basic/OstrelVeltra/backup.zip")), archive);
  await(client.download(local("restored.zip")));
  EXPECT_EQ(readLocal(local("restored.zip")), archive);
}

TEST_F(DavServerTest, ADigestChallengeIsAdoptedOnceAndKeptForLaterRequests) {
  writeLocal("backup.zip", "archive bytes");
  DAVClient client(props("/dav"));
  await(client.upload(local("backup.zip")));
  EXPECT_EQ(readLocal(server.root("www/dav/OstrelVeltra/backup.zip")), "archive bytes");

  const QStringList log = server.accessLog();
  ASSERT_EQ(log.size(), 3) << log.join('\n').toStdString();
  EXPECT_TRUE(log[0].contains("MKCOL /dav/OstrelVeltra/ ") && log[0].contains("auth=Basic ")) << log[0].toStdString();
  EXPECT_TRUE(log[1].contains("MKCOL") && log[1].contains("auth=Digest ") && log[1].contains("nc=00000001"));
  EXPECT_TRUE(log[2].contains("PUT /dav/OstrelVeltra/backup.zip") && log[2].contains("nc=00000002") &&
              log[2].contains("qop=auth"))
      << log[2].toStdString();
}

TEST_F(DavServerTest, RefusedCredentialsFailThePingAndTheUpload) {
  writeLocal("backup.zip", "x");
  for (const QString& path : {QString("/basic"), QString("/dav")}) {
    SCOPED_TRACE(path.toStdString());
    WarningCapture warnings;
    DAVClient client(props(path, "wrong"));
    EXPECT_FALSE(await(client.ping()));
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines()[0].contains("dav ping error WebDAV OPTIONS / failed: 401"))
        << warnings.lines()[0].toStdString();
    EXPECT_FALSE(warnings.lines()[0].contains("wrong"));
    EXPECT_EQ(failedStatus(client.upload(local("backup.zip"))), 401);
  }
}

TEST_F(DavServerTest, RedirectsAreFollowedFiveTimesAndCredentialsStayWithTheirServer) {
  writeLocal("backup.zip", "kept");
  DAVClient direct(props("/basic"));
  await(direct.upload(local("backup.zip")));

  DAVClient fiveHops(props("/h1"));
  await(fiveHops.download(local("five.zip")));
  EXPECT_EQ(readLocal(local("five.zip")), "kept");
  DAVClient sixHops(props("/h0"));
  EXPECT_EQ(failedStatus(sixHops.download(local("six.zip"))), 301);

  // The other origin would accept the credentials, so only their absence can refuse them.
  DAVClient moved(props("/moved"));
  EXPECT_EQ(failedStatus(moved.download(local("moved.zip"))), 401);
  const QStringList log = server.accessLog();
  int elsewhere = 0;
  for (const QString& line : log)
    if (line.startsWith("localhost")) {
      ++elsewhere;
      EXPECT_TRUE(line.endsWith("auth=-")) << line.toStdString();
    }
  EXPECT_EQ(elsewhere, 2);  // the first request and the retry after adopting its challenge
}

TEST_F(DavServerTest, TheConnectionStateFollowsTheLastSettingsButNotTheirFileName) {
  DAVConnectionController controller;
  QList<std::optional<bool>> seen;
  controller.addListener([&seen](std::optional<bool> v) { seen.append(v); });
  const auto settle = [&] { return ov::testing::turnLoopUntil([&] { return controller.value().has_value(); }); };

  controller.update(props("/basic"));
  EXPECT_EQ(controller.value(), std::nullopt);
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller.value(), true);

  DAVProps renamed = props("/basic");
  renamed.fileName = "other.zip";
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
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return controller.value().has_value() && !warnings.lines().isEmpty(); }));
  EXPECT_EQ(controller.value(), true);

  controller.update(std::nullopt);
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller.value(), false);
  EXPECT_EQ(controller.client(), nullptr);
  EXPECT_EQ(seen, (QList<std::optional<bool>>{true, std::nullopt, true, std::nullopt, false}));

  // A test in flight at disposal changes nothing.
  controller.update(props("/basic"));
  controller.dispose();
  DAVClient after(props("/basic"));
  EXPECT_TRUE(await(after.ping()));
  EXPECT_EQ(controller.value(), std::nullopt);
}

}  // namespace
}  // namespace ov::test
