/*
 * Checks how PortManagedProfiles turns subscriptions into local profiles, through ports that are
 * lambdas over the fixture's own fields. A test sets those fields, awaits a call such as save or
 * remove, and then reads what the lambdas recorded. The save port keeps the bytes in memory; the
 * temporary folder matters to the reuse test, which writes profile files there itself.
 */
#include "app/features/ostrel/providers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "account_stub.h"
#include "app/common/exception.h"
#include "app/common/task_runner.h"

namespace ov::test {
namespace {

class ManagedProfilesTest : public ::testing::Test {
 protected:
  ManagedProfilesTest() {
    ports.profiles = [this] { return stored; };
    ports.currentProfileId = [this] { return current; };
    ports.setCurrentProfileId = [this](qint64 id) { current = id; };
    ports.saveFile = [this](Profile profile, QByteArray bytes) -> QCoro::Task<Profile> {
      // The hook runs before the refusal and before the bytes are recorded, so a test can edit
      // `stored` while a save is under way. A refusal leaves `files` as it was, and the exception
      // reaches whoever awaits the task.
      if (duringSave) duringSave();
      if (refuse) throw MessageException(QStringLiteral("the core refuses"));
      files.insert(profile.id, bytes);
      profile.lastUpdateDate = DateTime::now();
      co_return profile;
    };
    ports.putProfile = [this](const Profile& profile) {
      // Replaces by id, so saving an existing profile again leaves one entry; an unknown id is
      // appended.
      for (Profile& p : stored)
        if (p.id == profile.id) {
          p = profile;
          return;
        }
      stored.append(profile);
    };
    ports.deleteProfile = [this](qint64 id) -> QCoro::Task<void> {
      deleted.append(id);
      co_return;
    };
    ports.stopProxy = [this]() -> QCoro::Task<bool> {
      ++stops;
      co_return stopWorks;
    };
    ports.applyProfileDebounce = [this] { ++applies; };
    ports.profilePath = [this](qint64 id) { return QDir(dir.path()).filePath(QString::number(id) + QStringLiteral(".yaml")); };
  }

  OstrelSubscription subscription(bool unlimited = false, std::optional<qint64> expires = std::nullopt) {
    Json json = stubSubscription(4, "Premium");
    json["upload_bytes"] = 30;
    json["unlimited"] = unlimited;
    json["expires_at"] = expires ? Json(*expires) : Json(nullptr);
    return OstrelSubscription::fromJson(json);
  }

  QTemporaryDir dir;
  QList<Profile> stored;
  std::optional<qint64> current;
  QMap<qint64, QByteArray> files;
  QList<qint64> deleted;
  int stops = 0;
  int applies = 0;
  bool stopWorks = true;
  bool refuse = false;
  std::function<void()> duringSave;
  OstrelProfilePorts ports;
  // Made on first use, once the ports are filled.
  PortManagedProfiles& managed() {
    if (!_managed) _managed = std::make_unique<PortManagedProfiles>(ports);
    return *_managed;
  }
  // Declared last, so it is destroyed before the ports and the fields their lambdas write to.
  std::unique_ptr<PortManagedProfiles> _managed;
};

TEST_F(ManagedProfilesTest, ASaveMakesAFileProfileOfTheSubscription) {
  const Json config = {{"rules", Json::array({"MATCH,DIRECT"})}};
  const qint64 id = ov::testing::await(managed().save(std::nullopt, subscription(), config));
  ASSERT_EQ(stored.size(), 1);
  const Profile& p = stored[0];
  EXPECT_EQ(p.id, id);
  EXPECT_EQ(p.type, ProfileType::file);
  EXPECT_EQ(p.label, QStringLiteral("Premium"));
  EXPECT_FALSE(p.autoUpdate);
  EXPECT_TRUE(p.lastUpdateDate.has_value());
  EXPECT_EQ(p.subscriptionInfo, (SubscriptionInfo{30, 70, 1000, 0}));
  EXPECT_EQ(files.value(id), QByteArray::fromStdString(config.dump()));
  EXPECT_EQ(applies, 0);  // not the current profile

  // With `unlimited` set the third value drops from 1000 to 0, and a given expiry takes the place
  // of the 0 used for none.
  EXPECT_EQ(ostrelSubscriptionInfo(subscription(true, 1800000000)), (SubscriptionInfo{30, 70, 0, 1800000000}));
}

TEST_F(ManagedProfilesTest, ASaveKeepsWhatTheUserChangedMeanwhileButNotTheLabel) {
  const qint64 id = ov::testing::await(managed().save(std::nullopt, subscription(), {{"rules", Json::array()}}));
  current = id;
  stored[0].label = QStringLiteral("Renamed");
  // The edit lands after the save has begun, so save has to work from the list as it is after the
  // file is stored; putting back an earlier copy would lose "HK 1". The label comes from the
  // subscription instead, so "Renamed" turns back into "Premium".
  duringSave = [this] { stored[0].selectedMap.insert(QStringLiteral("Auto"), QStringLiteral("HK 1")); };
  EXPECT_EQ(ov::testing::await(managed().save(id, subscription(), {{"rules", Json::array()}})), id);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].label, QStringLiteral("Premium"));
  EXPECT_EQ(stored[0].selectedMap.value(QStringLiteral("Auto")), QStringLiteral("HK 1"));
  EXPECT_EQ(applies, 1);  // the current profile follows its new text

  // A configuration the core refuses changes nothing.
  refuse = true;
  // `duringSave` is still set and runs before the throw, but it puts the same value under the same
  // key, so the two lists can still compare equal.
  const QList<Profile> before = stored;
  EXPECT_THROW(ov::testing::await(managed().save(id, subscription(), {{"rules", Json::array()}})), MessageException);
  EXPECT_EQ(stored, before);
}

TEST_F(ManagedProfilesTest, RemovalStopsTheProxyOnlyForTheCurrentProfile) {
  current = 5;
  ov::testing::await(managed().remove({1, 2}));
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(deleted, (QList<qint64>{1, 2}));

  ov::testing::await(managed().remove({3, 5}));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(deleted, (QList<qint64>{1, 2, 3, 5}));

  // 7 is not the current profile, yet purge asks for the stop and gives up when it fails. The list
  // of deleted ids stays at the four from before.
  stopWorks = false;
  try {
    ov::testing::await(managed().purge({7}));
    ADD_FAILURE() << "purge went on";
  } catch (const OstrelApiException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("network_stop_failed"));
  }
  EXPECT_EQ(deleted.size(), 4);
}

TEST_F(ManagedProfilesTest, OnlyAListedProfileWithAFileOfSomeLengthCanBeReused) {
  stored = {Profile::normal(QStringLiteral("a")), Profile::normal(QStringLiteral("b"))};
  const qint64 withFile = stored[0].id;
  const qint64 empty = stored[1].id;
  QFile full(ports.profilePath(withFile));
  ASSERT_TRUE(full.open(QIODevice::WriteOnly));
  full.write("rules: []\n");
  // Closing flushes the buffered text, so the file has a length on disk when canReuse looks at it.
  full.close();
  QFile blank(ports.profilePath(empty));
  ASSERT_TRUE(blank.open(QIODevice::WriteOnly));
  blank.close();
  EXPECT_TRUE(managed().canReuse(withFile));
  EXPECT_FALSE(managed().canReuse(empty));
  EXPECT_FALSE(managed().canReuse(withFile + empty));  // not listed
  // Activating does not ask for a usable file: the profile canReuse has just turned down becomes
  // the current one.
  managed().activate(empty);
  EXPECT_EQ(current, empty);
}

}  // namespace
}  // namespace ov::test
