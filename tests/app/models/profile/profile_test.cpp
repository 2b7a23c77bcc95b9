#include "app/common/compress.h"
#include "app/models/profile.h"

#include "app/common/clock.h"
#include "app/common/data_protection.h"
#include "app/common/exception.h"
#include "app/common/http_body.h"
#include "app/common/task_runner.h"
#include "tests/app/models/profile/app_folder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

namespace ov {
namespace {

using ov::testing::gzip;

using testing::Outcome;
using testing::ScopedAppFolder;
using testing::turnLoopUntilDone;
using testing::watch;

QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("<missing>");
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}


Profile minimal(qint64 id = 1) { return fromJson<Profile>(Json{{"id", id}, {"autoUpdateDuration", 1}}); }

class ProfileJson : public ::testing::Test {
 protected:
  ScopedDataProtection protection{std::make_shared<FakeDataProtection>()};
};

TEST_F(ProfileJson, MinimalObjectTakesDefaults) {
  const Profile p = fromJson<Profile>(Json::parse(R"({"id": 12.7, "autoUpdateDuration": 86400000000})"));
  Profile expected;
  expected.id = 12;
  EXPECT_EQ(p, expected);
  EXPECT_EQ(p.type, ProfileType::file);
  EXPECT_TRUE(p.autoUpdate);
  EXPECT_EQ(p.overrides, ProfileOverrides{});

  const Json j = toJson(Profile::normal());
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "label", "currentGroupName", "url", "protectedAgeSecretKey",
                                            "lastUpdateDate", "autoUpdateDuration", "subscriptionInfo", "autoUpdate",
                                            "selectedMap", "unfoldSet", "scriptId", "exitTargets", "order", "overrides"}));
  EXPECT_EQ(j["autoUpdateDuration"], 86400000000LL);
  EXPECT_EQ(j["protectedAgeSecretKey"], "");
  EXPECT_TRUE(j["lastUpdateDate"].is_null());
}

TEST_F(ProfileJson, RoundTripKeepsMicrosecondsAndLocalTime) {
  Profile p = Profile::normal(QStringLiteral("Home"), QStringLiteral("https://sub.example.com/x"));
  p.lastUpdateDate = DateTime::local(2024, 5, 6, 7, 8, 9, 123, 456);
  p.autoUpdateDuration = std::chrono::microseconds(1500000001);
  p.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
  p.selectedMap.insert(QStringLiteral("G"), QStringLiteral("a"));
  p.unfoldSet = {QStringLiteral("G"), QStringLiteral("H")};
  p.scriptId = 9;
  p.exitTargets.insert(QStringLiteral("exit"), QStringLiteral("G"));
  p.order = 3;
  p.currentGroupName = QStringLiteral("G");
  const Json j = toJson(p);
  EXPECT_EQ(j["lastUpdateDate"], "2024-05-06T07:08:09.123456");
  EXPECT_EQ(j["unfoldSet"].dump(), R"(["G","H"])");
  EXPECT_EQ(fromJson<Profile>(j), p);

  // A date with a zone is the same instant in local time.
  Json zoned = j;
  zoned["lastUpdateDate"] = "2024-05-06T07:08:09.5Z";
  const auto local = fromJson<Profile>(zoned).lastUpdateDate;
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->isUtc());
  EXPECT_EQ(local->microsecondsSinceEpoch(), DateTime::utc(2024, 5, 6, 7, 8, 9, 500)->microsecondsSinceEpoch());

  Json dupes = j;
  dupes["unfoldSet"] = Json::parse(R"(["b","a","b"])");
  EXPECT_EQ(fromJson<Profile>(dupes).unfoldSet.items(), (QList<QString>{QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_F(ProfileJson, AgeSecretKeyIsStoredSealedAndNeverShown) {
  const QString key = QStringLiteral("AGE-SECRET-KEY-1QQQQ");
  Profile p = Profile::normal(QString(), QStringLiteral("https://user:pass@sub.example.com/s"), key);
  const Json j = toJson(p);
  const std::string stored = j.dump();
  EXPECT_EQ(stored.find("AGE-SECRET-KEY"), std::string::npos);
  EXPECT_FALSE(j.contains("ageSecretKey"));
  EXPECT_NE(j["protectedAgeSecretKey"].get<std::string>(), "");
  EXPECT_EQ(fromJson<Profile>(j).ageSecretKey, key);

  const QString text = p.toText();
  EXPECT_FALSE(text.contains(key));
  EXPECT_FALSE(text.contains(QStringLiteral("pass")));
  EXPECT_TRUE(text.contains(QStringLiteral("ageSecretKey: ***")));
  EXPECT_TRUE(text.contains(QStringLiteral("url: https://***@sub.example.com/s")));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Profile(id: ")));

  // Older documents kept it plain: read, and sealed at the next write.
  Json legacy = j;
  legacy.erase("protectedAgeSecretKey");
  legacy["ageSecretKey"] = toUtf8(key);
  const Profile read = fromJson<Profile>(legacy);
  EXPECT_EQ(read.ageSecretKey, key);
  EXPECT_FALSE(toJson(read).contains("ageSecretKey"));

  // Sealed for someone else: an empty key, the rest intact.
  Json foreign = j;
  foreign["protectedAgeSecretKey"] = toUtf8(FakeDataProtection(QStringLiteral("other")).protect(key.toUtf8()));
  const Profile opened = fromJson<Profile>(foreign);
  EXPECT_EQ(opened.ageSecretKey, QString());
  EXPECT_EQ(opened.url, p.url);

  // Without a protection a key is never written in the clear.
  ScopedDataProtection none(nullptr);
  EXPECT_THROW(toJson(p), DataProtectionError);
  EXPECT_EQ(toJson(with(p, &Profile::ageSecretKey, QString()))["protectedAgeSecretKey"], "");
}

// A backup restored on another account or machine: the key does not open there, and every
// write must give back the stored blob, so that the key opens again where it was sealed.
TEST_F(ProfileJson, AKeySealedElsewhereSurvivesEveryWriteUntilANewOneIsEntered) {
  const QString key = QStringLiteral("AGE-SECRET-KEY-1ELSEWHERE");
  const FakeDataProtection elsewhere(QStringLiteral("other"));
  const std::string blob = toUtf8(elsewhere.protect(key.toUtf8()));
  Json stored = toJson(Profile::normal(QStringLiteral("sub"), QStringLiteral("https://sub.example.com/s")));
  stored["protectedAgeSecretKey"] = blob;

  const Profile restored = fromJson<Profile>(stored);
  EXPECT_EQ(restored.ageSecretKey, QString());
  EXPECT_TRUE(restored.ageSecretKeyNeedsReentry());
  EXPECT_FALSE(restored.toText().contains(QStringLiteral("locked")));
  EXPECT_FALSE(restored.toText().contains(QStringLiteral("fake1")));

  // Written back unchanged: through edits of other fields, through the stored text and after
  // an empty key was set as a field.
  Profile edited = with(restored, &Profile::label, QStringLiteral("renamed"));
  edited = with(edited, &Profile::ageSecretKey, QString());
  const Json written = toJson(edited);
  EXPECT_EQ(written["protectedAgeSecretKey"], blob);
  EXPECT_EQ(written.size(), stored.size());
  const Profile reread = fromJson<Profile>(Json::parse(written.dump()));
  EXPECT_EQ(reread, edited);
  EXPECT_EQ(toJson(reread)["protectedAgeSecretKey"], blob);

  // Back where it was sealed, the key opens again.
  {
    ScopedDataProtection home(std::make_shared<FakeDataProtection>(QStringLiteral("other")));
    const Profile atHome = fromJson<Profile>(toJson(reread));
    EXPECT_EQ(atHome.ageSecretKey, key);
    EXPECT_FALSE(atHome.ageSecretKeyNeedsReentry());
  }

  // A key entered here replaces the blob; entering none removes it.
  const Profile entered = restored.withAgeSecretKey(QStringLiteral("AGE-SECRET-KEY-1HERE"));
  EXPECT_FALSE(entered.ageSecretKeyNeedsReentry());
  const Json sealedHere = toJson(entered);
  EXPECT_NE(sealedHere["protectedAgeSecretKey"], blob);
  EXPECT_EQ(fromJson<Profile>(sealedHere).ageSecretKey, QStringLiteral("AGE-SECRET-KEY-1HERE"));
  const Profile cleared = restored.withAgeSecretKey(QString());
  EXPECT_FALSE(cleared.ageSecretKeyNeedsReentry());
  EXPECT_EQ(toJson(cleared)["protectedAgeSecretKey"], "");

  // Without any protection installed the blob cannot open and is kept as well; nothing is sealed.
  ScopedDataProtection none(nullptr);
  const Profile unprotected = fromJson<Profile>(stored);
  EXPECT_TRUE(unprotected.ageSecretKeyNeedsReentry());
  EXPECT_EQ(toJson(unprotected)["protectedAgeSecretKey"], blob);
}

TEST_F(ProfileJson, DamagedValuesFailTheRead) {
  const char* cases[] = {
      R"({"autoUpdateDuration": 1})",
      R"({"id": 1})",
      R"({"id": "1", "autoUpdateDuration": 1})",
      R"({"id": 1, "autoUpdateDuration": 1, "type": "remote"})",
      R"({"id": 1, "autoUpdateDuration": 1, "lastUpdateDate": "yesterday"})",
      R"({"id": 1, "autoUpdateDuration": 1, "lastUpdateDate": 5})",
      R"({"id": 1, "autoUpdateDuration": 1, "selectedMap": {"G": 1}})",
      R"({"id": 1, "autoUpdateDuration": 1, "unfoldSet": ["a", 2]})",
      R"({"id": 1, "autoUpdateDuration": 1, "exitTargets": []})",
      R"({"id": 1, "autoUpdateDuration": 1, "label": 3})",
      R"({"id": 1, "autoUpdateDuration": 1, "autoUpdate": "yes"})",
      R"({"id": 1, "autoUpdateDuration": 1, "subscriptionInfo": {"total": "x"}})",
      R"({"id": 1, "autoUpdateDuration": 1, "overrides": []})",
      R"({"id": 1, "autoUpdateDuration": 1, "ageSecretKey": 5})",
  };
  for (const char* c : cases) EXPECT_THROW(fromJson<Profile>(Json::parse(c)), JsonReadError) << c;
}

TEST(ProfileMakers, NormalAndCustom) {
  FakeClock clock(RealClock().nowMicros());
  ScopedAppClock useClock(clock);
  const Profile url = Profile::normal(QStringLiteral("L"), QStringLiteral("https://x/y"), QStringLiteral("k"));
  EXPECT_EQ(url.type, ProfileType::url);
  EXPECT_EQ(url.lastUpdateDate, std::nullopt);
  EXPECT_EQ(url.autoUpdateDuration, std::chrono::seconds(86400));
  EXPECT_TRUE(url.autoUpdate);
  EXPECT_EQ(url.ageSecretKey, QStringLiteral("k"));
  EXPECT_EQ(Profile::normal().type, ProfileType::file);
  EXPECT_NE(Profile::normal().id, Profile::normal().id);

  const Profile custom = Profile::custom(QStringLiteral("Mine"));
  EXPECT_EQ(custom.type, ProfileType::custom);
  EXPECT_FALSE(custom.autoUpdate);
  ASSERT_TRUE(custom.lastUpdateDate);
  EXPECT_EQ(custom.lastUpdateDate->microsecondsSinceEpoch(), clock.nowMicros());
  EXPECT_FALSE(custom.lastUpdateDate->isUtc());
  EXPECT_EQ(custom.updatingKey(), QStringLiteral("profile_") + QString::number(custom.id));
}

TEST(ProfileLabels, ShownExportedAndMadeUnique) {
  Profile p = minimal(77);
  p.url = QStringLiteral("https://Sub.Example.com:8443/path?x=1");
  EXPECT_EQ(p.defaultLabel(), QStringLiteral("sub.example.com"));
  p.label = QStringLiteral("   ");
  EXPECT_EQ(p.realLabel(), QStringLiteral("sub.example.com"));
  p.url = QStringLiteral("not a url");
  EXPECT_EQ(p.realLabel(), QStringLiteral("77"));
  p.label = QStringLiteral("  Home ");
  EXPECT_EQ(p.realLabel(), QStringLiteral("Home"));

  const struct {
    const char* label;
    const char* file;
  } exports[] = {
      {"Home", "Home.yaml"},
      {"Home.YML", "Home.YML"},
      {"home.yaml", "home.yaml"},
      {"a.yaml.bak", "a.yaml.bak.yaml"},
      {"../../etc/cron.d/x", "etccron.dx.yaml"},
      {"..", "77.yaml"},
  };
  for (const auto& e : exports)
    EXPECT_EQ(with(p, &Profile::label, QString::fromUtf8(e.label)).exportFileName(), QString::fromUtf8(e.file)) << e.label;

  const Profile a = with(minimal(1), &Profile::label, QStringLiteral("Home"));
  const Profile b = with(minimal(2), &Profile::label, QStringLiteral("Home(1)"));
  const QList<Profile> list{a, b};
  EXPECT_EQ(optimizeLabel(list, a).label, QStringLiteral("Home"));  // not clashing with itself
  EXPECT_EQ(optimizeLabel(list, with(minimal(3), &Profile::label, QStringLiteral("Home"))).label, QStringLiteral("Home(2)"));
  EXPECT_EQ(optimizeLabel(list, with(minimal(3), &Profile::label, QStringLiteral("Home(1)"))).label, QStringLiteral("Home(2)"));
  EXPECT_EQ(optimizeLabel(list, minimal(3)).label, QStringLiteral("3"));
  EXPECT_EQ(optimizeLabel(list, with(minimal(3), &Profile::label, QString(70, u'x'))).label, QString(64, u'x'));

  EXPECT_EQ(getProfile(list, 2), b);
  EXPECT_EQ(getProfile(list, 5), std::nullopt);
  EXPECT_EQ(getProfile(list, std::nullopt), std::nullopt);
}

// ---- the profile's file ---------------------------------------------------------------------------

struct FakeServer {
  HttpFileResponse response;
  int requests = 0;
  QString lastUrl;

  FileFetch fetch() {
    return [this](QString url) -> QCoro::Task<HttpFileResponse> {
      ++requests;
      lastUrl = url;
      HttpFileResponse copy = response;  // co_return of a member would move it out
      co_return copy;
    };
  }
};

// A check that accepts YAML starting "proxies" and reports what it saw.
struct FakeCheck {
  QList<QString> paths;
  QList<QString> keys;
  QByteArray rewriteTo;

  ProfileCheck check() {
    return [this](QString path, QString key) -> QCoro::Task<std::optional<QString>> {
      paths.append(path);
      keys.append(key);
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) co_return QStringLiteral("missing candidate");
      const QByteArray content = f.readAll();
      f.close();
      if (!content.startsWith("proxies")) co_return QStringLiteral("not a configuration");
      if (!rewriteTo.isEmpty()) writeBytes(path, rewriteTo);
      co_return std::nullopt;
    };
  }
};

template <class T>
T run(QCoro::Task<T> task) {
  Outcome<T> outcome;
  auto watcher = watch(std::move(task), &outcome);
  if (!turnLoopUntilDone(outcome)) throw std::runtime_error("the task did not end in time");
  testing::rethrowIfFailed(outcome);
  return *outcome.value;
}

class ProfileFile : public ::testing::Test {
 protected:
  ScopedAppFolder folder;
  FakeClock clock{RealClock().nowMicros()};
  ScopedAppClock useClock{clock};
  FakeServer server;
  FakeCheck checker;

  QStringList tempFiles() const {
    return QDir(folder.root() + QStringLiteral("/temp")).entryList(QDir::Files | QDir::Hidden);
  }
};

TEST_F(ProfileFile, FileIsCreatedEmptyWhenMissing) {
  const Profile p = minimal(5);
  EXPECT_EQ(p.filePath(), folder.root() + QStringLiteral("/data/profiles/5.yaml"));
  EXPECT_FALSE(QFile::exists(p.filePath()));
  EXPECT_EQ(p.file(), p.filePath());
  EXPECT_EQ(readBytes(p.filePath()), QByteArray());
}

TEST_F(ProfileFile, SaveReplacesTheFileOnlyAfterTheCheckPasses) {
  Profile p = minimal(5);
  p.ageSecretKey = QStringLiteral("key");
  writeBytes(p.filePath(), "proxies: old\n");

  clock.advance(std::chrono::microseconds(3));
  const Profile saved = run(p.saveFile("proxies: new\n", checker.check()));
  EXPECT_EQ(readBytes(p.filePath()), QByteArrayLiteral("proxies: new\n"));
  EXPECT_EQ(saved, with(p, &Profile::lastUpdateDate, std::optional<DateTime>(DateTime::now())));
  EXPECT_EQ(checker.keys, QList<QString>{QStringLiteral("key")});
  EXPECT_NE(checker.paths.first(), p.filePath());
  EXPECT_TRUE(tempFiles().isEmpty());

  try {
    run(p.saveFile("garbage", checker.check()));
    ADD_FAILURE();
  } catch (const MessageException& e) {
    EXPECT_EQ(e.message(), QStringLiteral("not a configuration"));
  }
  EXPECT_EQ(readBytes(p.filePath()), QByteArrayLiteral("proxies: new\n"));
  EXPECT_TRUE(tempFiles().isEmpty());

  // What the check leaves in the candidate (a decrypted text) is what gets stored.
  checker.rewriteTo = "proxies: decrypted\n";
  run(p.saveFile("proxies: armoured\n", checker.check()));
  EXPECT_EQ(readBytes(p.filePath()), QByteArrayLiteral("proxies: decrypted\n"));
}

TEST_F(ProfileFile, UpdateTakesHeadersAndUnlabelledGzip) {
  Profile p = minimal(8);
  p.type = ProfileType::url;
  p.url = QStringLiteral("https://sub.example.com/s?token=1");
  server.response.body = gzip("proxies: []\n");
  server.response.headers.append("Content-Disposition", "attachment; filename*=UTF-8''..%2F%E8%AE%A2%E9%98%85.yaml");
  server.response.headers.append("Subscription-Userinfo", "upload=1; download=2; total=10; expire=99");

  const Profile updated = run(p.update(server.fetch(), checker.check()));
  EXPECT_EQ(server.lastUrl, p.url);
  EXPECT_EQ(updated.label, QStringLiteral("订阅.yaml"));
  EXPECT_EQ(updated.subscriptionInfo, (SubscriptionInfo{1, 2, 10, 99}));
  EXPECT_EQ(readBytes(p.filePath()), QByteArrayLiteral("proxies: []\n"));
  ASSERT_TRUE(updated.lastUpdateDate);

  // A label of the user's own wins; no header gives four zeros and the host as label.
  server.response.headers = HttpHeaders();
  server.response.body = QByteArrayLiteral("proxies: [a]\n");
  EXPECT_EQ(run(with(p, &Profile::label, QStringLiteral(" Mine ")).update(server.fetch(), checker.check())).label,
            QStringLiteral("Mine"));
  const Profile bare = run(p.update(server.fetch(), checker.check()));
  EXPECT_EQ(bare.label, QStringLiteral("sub.example.com"));
  EXPECT_EQ(bare.subscriptionInfo, (SubscriptionInfo{0, 0, 0, 0}));
  EXPECT_EQ(bare.subscriptionInfo->usage(), std::nullopt);
}

TEST_F(ProfileFile, RefusedDownloadsLeaveTheStoredFile) {
  Profile p = minimal(9);
  p.type = ProfileType::url;
  p.url = QStringLiteral("https://sub.example.com/s");
  writeBytes(p.filePath(), "proxies: kept\n");

  const QByteArray full = gzip("proxies: " + QByteArray(4096, 'x') + "\n");
  const struct {
    const char* what;
    std::optional<QByteArray> body;
    QList<std::pair<QByteArray, QByteArray>> headers;
  } cases[] = {
      {"repeated userinfo", QByteArrayLiteral("proxies: []\n"),
       {{"subscription-userinfo", "upload=1"}, {"Subscription-UserInfo", "upload=2"}}},
      {"repeated disposition", QByteArrayLiteral("proxies: []\n"),
       {{"content-disposition", "attachment; filename=a"}, {"content-disposition", "attachment; filename=b"}}},
      {"gzip bomb", gzip(QByteArray(qsizetype(kMaxDecompressedBodyBytes) + 1, 'p')), {}},
      {"past the profile limit", gzip(QByteArray(qsizetype(kMaxProfileBytes) + 1, 'p')), {}},
      {"a web page", QByteArrayLiteral("<!DOCTYPE html><p>Sign in</p>"), {}},
      {"truncated gzip", full.left(full.size() - 20), {}},
      {"no configuration", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    server.response.body = c.body.value_or(QByteArray());
    server.response.headers = HttpHeaders(c.headers);
    EXPECT_THROW(run(p.update(server.fetch(), checker.check())), MessageException) << c.what;
    EXPECT_EQ(readBytes(p.filePath()), QByteArrayLiteral("proxies: kept\n")) << c.what;
    EXPECT_TRUE(tempFiles().isEmpty()) << c.what;
  }

  server.response = HttpFileResponse();
  const FileFetch failing = [](QString) -> QCoro::Task<HttpFileResponse> {
    throw HttpClientException(QNetworkReply::TimeoutError, std::nullopt, QStringLiteral("timed out"));
    co_return HttpFileResponse();
  };
  EXPECT_THROW(run(p.update(failing, checker.check())), HttpClientException);
  EXPECT_EQ(readBytes(p.filePath()), QByteArrayLiteral("proxies: kept\n"));
}

TEST_F(ProfileFile, CheckAndUpdateOnlyFetchesAMissingSubscription) {
  server.response.body = QByteArrayLiteral("proxies: []\n");
  Profile url = minimal(10);
  url.type = ProfileType::url;
  url.url = QStringLiteral("https://sub.example.com/s");
  Profile file = minimal(11);
  Profile custom = minimal(12);
  custom.type = ProfileType::custom;
  for (const Profile& p : {file, custom}) EXPECT_EQ(run(p.checkAndUpdateAndCopy(server.fetch(), checker.check())), std::nullopt);
  EXPECT_EQ(server.requests, 0);
  EXPECT_FALSE(QFile::exists(file.filePath()));

  const auto fetched = run(url.checkAndUpdateAndCopy(server.fetch(), checker.check()));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(server.requests, 1);
  EXPECT_EQ(run(url.checkAndUpdateAndCopy(server.fetch(), checker.check())), std::nullopt);
  EXPECT_EQ(server.requests, 1);
}

}  // namespace
}  // namespace ov
