/*
 * Drives the update code against a test server: reading the release feed, deciding whether a
 * version is offered, building service addresses, downloading a package with its signed checksum
 * list, and handing it to an elevated installer. Tests on the fixture fill server.routes first,
 * then block on the asynchronous call with await, and then look at the result and often at
 * server.requested, which tells what was asked for. The service origin and the signing key are
 * global settings that the fixture sets and clears around each test. The address test has no
 * fixture and so clears the origin itself.
 */
#include "app/common/app_update.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "app/common/exception.h"
#include "app/common/task_runner.h"
#include "release_fixture.h"

namespace ov {
namespace {

using test::ReleaseFixture;
using test::ReleaseRoute;
using testing::await;

const QString kFeedPath = QStringLiteral("/native-client-release.php");

// Builds a feed whose asset names follow the tag without its first character: "v1.2.3" gives
// "OstrelVeltra-1.2.3" plus each suffix. A bad tag such as "v1.2" still gives well-formed JSON
// with matching names, so the tag is the only flaw. A padTo at or below the natural size changes
// nothing.
QByteArray feedJson(const char* tag, qsizetype padTo = 0) {
  const std::string digest = "sha256:" + std::string(64, 'a');
  QByteArray json = QByteArray(R"({"tag_name":")") + tag + R"(","body":"- fix","draft":false,"prerelease":false,"build":3,"assets":[)";
  const QByteArray version = QByteArray(tag).mid(1);
  for (const char* suffix : kReleaseAssetSuffixes) {
    json += QByteArray(R"({"name":"OstrelVeltra-)") + version + suffix + '"';
    // The checksum list gets neither size nor digest, which a valid feed allows for that one
    // asset.
    if (QByteArray(suffix) != "-SHA256SUMS") json += R"(,"size":1,"digest":")" + QByteArray::fromStdString(digest) + '"';
    json += "},";
  }
  // Drops the comma after the last asset, which JSON does not allow. This counts on at least one
  // suffix, or it would cut the opening bracket instead.
  json.chop(1);
  json += "]}";
  // JSON allows white space after the value: the size is set without changing the feed.
  if (padTo > json.size()) json += QByteArray(padTo - json.size(), ' ');
  return json;
}

class ReleaseFeedTest : public ReleaseFixture {};

// The size limit is inclusive: a feed of exactly kMaxReleaseFeedBytes is read and one byte more is
// refused. The media type may carry a parameter but must be in lower case, and a 302 is refused
// even with a good feed as its body.
TEST_F(ReleaseFeedTest, TheResponseMustBeJsonOfBoundedSize) {
  struct Case {
    int status;
    QByteArray type;
    QByteArray body;
    const char* failure;  // nullptr: read
  };
  const Case cases[] = {
      {200, "application/json; charset=utf-8", feedJson("v1.2.3"), nullptr},
      {200, "application/json", feedJson("v1.2.3", kMaxReleaseFeedBytes), nullptr},
      {200, "application/json", feedJson("v1.2.3", kMaxReleaseFeedBytes + 1), "Release feed too large"},
      {200, "APPLICATION/JSON", feedJson("v1.2.3"), "Invalid release response"},
      {200, "text/html", feedJson("v1.2.3"), "Invalid release response"},
      {302, "application/json", feedJson("v1.2.3"), "Invalid release response"},
      {500, "application/json", feedJson("v1.2.3"), "Invalid release response"},
      {200, "application/json", feedJson("v1.2"), "Invalid release feed"},
      {200, "application/json", "{\"tag_name\": \"\xff\"}", "Release feed is not UTF-8"},
  };
  for (const Case& c : cases) {
    // The server lives through all cases, so each one replaces the route of the one before.
    server.routes[kFeedPath] = ReleaseRoute{c.status, c.type, c.body};
    try {
      const Json feed = await(latestOstrelRelease());
      // Reached only when the feed was read, so a case that names a failure fails here.
      EXPECT_FALSE(c.failure) << c.type.constData() << " " << c.body.size();
      EXPECT_EQ(feed.at("tag_name"), "v1.2.3");
    } catch (const ReleaseFormatException& e) {
      // "(read)" stands in for the null pointer and makes the comparison fail with a readable text
      // when a good feed is refused.
      EXPECT_EQ(e.message().toStdString(), c.failure ? c.failure : "(read)") << c.type.constData() << " " << c.body.size();
    }
  }
}

// A pre-release sorts before its release, so 1.2.4-rc.1 is offered 1.2.4. A running version that
// cannot be parsed is offered the release too, while an equal or newer one is not.
TEST_F(ReleaseFeedTest, OffersOnlyANewerRelease) {
  server.routes[kFeedPath] = ReleaseRoute{200, "application/json", feedJson("v1.2.4")};
  struct Case {
    const char* running;
    bool offered;
  };
  for (const Case& c : {Case{"1.2.3", true}, Case{"1.2.4", false}, Case{"1.2.5", false}, Case{"1.2.4-rc.1", true},
                        Case{"not a version", true}})
    EXPECT_EQ(await(checkForUpdate(UpdateChannel::stable, c.running)).has_value(), c.offered) << c.running;
  // Nothing was ever fetched but the feed.
  for (const QString& asked : server.requested) EXPECT_EQ(asked, kFeedPath);
}

// Offline: nothing listens at the service's port. The check fails as an HTTP error, and the
// reply it asked with outlives the signal that ended the wait.
TEST_F(ReleaseFeedTest, AnUnreachableServiceFailsTheCheck) {
  // Port 0 lets the system pick a free port. Closing the server again leaves a port number at
  // which connections are refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  setUpdateServiceOrigin(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
  // The second round shows that a failed request leaves nothing behind that changes the outcome of
  // the next one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THROW(await(checkForUpdate(UpdateChannel::stable, QStringLiteral("1.2.3"))), HttpClientException);
    EXPECT_THROW(await(latestOstrelRelease()), HttpClientException);
  }
}

// Build metadata is cut off, so 1.2.3+45 asks for the source of 1.2.3. A leading v, a pre-release,
// a leading zero and a missing third number are each refused with an exception rather than put
// into an address.
TEST(ReleaseAddresses, SourceArchiveOfTheInstalledVersion) {
  setUpdateServiceOrigin(QUrl("https://updates.example"));
  const QUrl source = ostrelCorrespondingSourceUri("1.2.3+45");
  EXPECT_EQ(source.path(), "/native-client-download.php");
  EXPECT_EQ(QUrlQuery(source).queryItemValue("version"), "1.2.3");
  EXPECT_EQ(QUrlQuery(source).queryItemValue("file"), "OstrelVeltra-1.2.3-source.zip");
  for (const char* refused : {"v1.2.3", "1.2.3-rc.1", "01.2.3", "1.2"})
    EXPECT_THROW(ostrelCorrespondingSourceUri(refused), ReleaseFormatException) << refused;
  EXPECT_EQ(releasePageUri().toString(), "https://updates.example/native-client-downloads.php");
  setUpdateServiceOrigin(std::nullopt);
}

class VerifiedDownloadTest : public ReleaseFixture {
 protected:
  // Gives the same path on every call within a test, so a check made after the download looks
  // where the download wrote. Creating a folder that exists already does no harm.
  QString folder() {
    const QString path = dir.filePath("update");
    QDir().mkpath(path);
    return path;
  }
  // Blocks until the download ends, which is why the callback may hold a bare pointer to the
  // caller's list. The token is not cancelled by these tests.
  VerifiedRelease download(QList<std::pair<qint64, qint64>>* progress = nullptr) {
    auto token = std::make_shared<UpdateCancelToken>();
    return await(downloadVerifiedRelease(
        token, folder(), kDeb,
        [progress](qint64 received, qint64 total) {
          if (progress) progress->append({received, total});
        },
        kTag));
  }
};

TEST_F(VerifiedDownloadTest, ASignedListedPackageOfThisProgramIsAccepted) {
  publish(deb());
  QList<std::pair<qint64, qint64>> progress;
  const VerifiedRelease verified = download(&progress);
  EXPECT_EQ(verified.path, QDir(folder()).filePath(kDeb));
  EXPECT_EQ(verified.digest, test::sha256Hex(deb()));
  QFile saved(verified.path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), deb());
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.last(), std::make_pair(qint64(deb().size()), qint64(deb().size())));
  // The order is part of the rule: the list and its signature come first, so that a package nobody
  // vouched for is not even requested.
  EXPECT_EQ(server.requested, (QList<QString>{kList, kSignature, kDeb}));
}

// packageAsked tells how far each case gets. Faults in the list or its signature must stop the
// download before the package is requested, and faults in the package itself can show only
// afterwards.
TEST_F(VerifiedDownloadTest, EveryFailedCheckRefusesTheFileAndRemovesIt) {
  const test::TestSigningKey stranger;
  QByteArray changed = deb();
  // Flips one bit and keeps the length, so the size cannot give the change away and only the
  // digest can.
  changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x01);
  // The value any is for the cut connection, where the test does not fix which exception reports
  // it.
  enum class Failure { missing, notVerified, any };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Failure failure;
    bool packageAsked;
  };
  // In the case of the swapped package, the digest and the signature both match the foreign file.
  // What refuses it must therefore be a look at the package itself, not at the list.
  const Case cases[] = {
      {"list without the package", [&] { publishWithoutPackage(); }, Failure::missing, false},
      {"no checksum list", [&] { publish(deb()); server.routes.remove(kList); }, Failure::missing, false},
      {"list signed by another key", [&] { publish(deb(), deb(), stranger); }, Failure::notVerified, false},
      {"signature of another list",
       [&] {
         publish(deb());
         // The right key signs here, but over other bytes, so the signature is genuine and still
         // does not fit the list.
         server.routes[kSignature].body = key.sign("another list");
       },
       Failure::notVerified, false},
      {"swapped package, listed and signed", [&] { publish(foreignDeb()); }, Failure::notVerified, true},
      {"one changed byte", [&] { publish(changed, deb(), key); }, Failure::notVerified, true},
      {"truncated download", [&] { publishTruncated(); }, Failure::any, true},
  };
  for (const Case& c : cases) {
    // Some cases remove routes, and the request count below is meant for one case alone, so both
    // start empty.
    server.routes.clear();
    server.requested.clear();
    c.arrange();
    try {
      download();
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ReleaseFileMissingException&) {
      // The handlers rule out the opposite kind instead of asking for an exact one, which lets any
      // pass in each of them.
      EXPECT_NE(c.failure, Failure::notVerified) << c.what;
    } catch (const ReleaseNotVerifiedException&) {
      EXPECT_NE(c.failure, Failure::missing) << c.what;
    } catch (const std::exception& e) {
      EXPECT_EQ(c.failure, Failure::any) << c.what << ": " << e.what();
    }
    EXPECT_EQ(server.count(kDeb), c.packageAsked ? 1 : 0) << c.what;
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(kDeb))) << c.what;
  }
}

TEST_F(VerifiedDownloadTest, InstallHashesAgainThenRunsTheInstallerElevated) {
  publish(deb());
  const VerifiedRelease verified = download();
  QList<QStringList> calls;
  // Empty means that the prompt was refused, and the install then returns false instead of
  // throwing. A number is the installer's exit code, with 0 for success.
  std::optional<int> answer;
  // The arguments are taken by value because a coroutine keeps its own copies of those. The
  // captures live in the lambda object, so it is a named variable that outlasts each await.
  const UpdateElevation elevation = [&](QString program, QStringList arguments) -> QCoro::Task<std::optional<int>> {
    calls.append(QStringList{program} + arguments);
    co_return answer;
  };
  EXPECT_FALSE(await(installVerifiedRelease(elevation, verified.path, verified.digest, kTag)));  // prompt refused
  answer = 0;
  EXPECT_TRUE(await(installVerifiedRelease(elevation, verified.path, verified.digest, kTag)));
  // The installer is told a version and a folder, but no digest, so it cannot simply take over the
  // result of the check made here.
  const QStringList expected{updateInstallerProgram(), "install", "1.2.3", QFileInfo(verified.path).absolutePath()};
  EXPECT_EQ(calls, (QList<QStringList>{expected, expected}));

  // Changed on disk after it was verified: refused and removed, nothing runs.
  QFile file(verified.path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("x");
  file.close();
  EXPECT_THROW(await(installVerifiedRelease(elevation, verified.path, verified.digest, kTag)), ReleaseNotVerifiedException);
  EXPECT_EQ(calls.size(), 2);
  EXPECT_FALSE(QFileInfo::exists(verified.path));
}

TEST(ReleaseSignature, OnlyTheKeysOwnSignatureOfTheExactListVerifies) {
  const test::TestSigningKey key, other;
  const QByteArray list = "abc  file\n";
  const QByteArray signature = key.sign(list);
  EXPECT_TRUE(verifyEd25519(list, signature, key.publicKey()));
  EXPECT_FALSE(verifyEd25519(list + "\n", signature, key.publicKey()));
  EXPECT_FALSE(verifyEd25519(list, signature, other.publicKey()));
  // A signature or key that is one byte short gives false, just as a wrong one does.
  EXPECT_FALSE(verifyEd25519(list, signature.left(63), key.publicKey()));
  EXPECT_FALSE(verifyEd25519(list, signature, key.publicKey().left(31)));
  // The shipped key is a real Ed25519 key that no test key matches.
  EXPECT_EQ(releaseSigningKey().size(), 32);
  EXPECT_FALSE(verifyEd25519(list, signature, releaseSigningKey()));
}

}  // namespace
}  // namespace ov
