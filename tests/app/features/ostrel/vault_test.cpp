/*
 * Runs SecureOstrelVault over a file storage in a temporary folder, sealed by a fake data
 * protection. Documents normally go in and out through the vault; some checks go round it, to
 * plant a raw entry or to look at the bytes on disk. Bad content and an entry that cannot be
 * unsealed must surface as different exception types.
 */
#include "app/features/ostrel/vault.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/common/clock.h"
#include "app/common/data_protection.h"
#include "app/common/task_runner.h"

namespace ov::test {
namespace {

class OstrelVaultTest : public ::testing::Test {
 protected:
  QString entryPath() const { return QDir(folder()).filePath(QString::fromLatin1(kOstrelVaultKey)); }
  QString folder() const { return QDir(dir.path()).filePath(QStringLiteral("secure")); }
  // Writes under the vault's key through the storage, so the text is sealed as usual but skips the
  // vault.
  void store(const QByteArray& text) {
    ov::testing::await(storage->write(QString::fromLatin1(kOstrelVaultKey), QString::fromUtf8(text)));
  }

  // `storage` builds its path from `dir`, so `dir` has to be declared before it.
  QTemporaryDir dir;
  ScopedDataProtection protection{std::make_shared<FakeDataProtection>()};
  std::shared_ptr<FileSecureStorage> storage = std::make_shared<FileSecureStorage>(folder());
  SecureOstrelVault vault{storage};
};

TEST_F(OstrelVaultTest, KeepsTheDocumentSealedInAPrivateFile) {
  EXPECT_EQ(ov::testing::await(vault.read()), std::nullopt);

  const Json document = {{"version", 1}, {"session", {{"access_token", std::string(64, 'f')}}}, {"profiles", {{"3", 9}}}};
  ov::testing::await(vault.write(document));
  EXPECT_EQ(ov::testing::await(vault.read()), document);

  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(entryPath()).constData(), &info), 0);
  // The mask drops the file type bits; 0600 is read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  QFile file(entryPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  EXPECT_TRUE(stored.startsWith("fake1:"));
  EXPECT_FALSE(stored.contains(QByteArray(64, 'f')));

  // A session of null reads back as it is; the controller decides what it means.
  const Json dropping = {{"version", 1}, {"session", nullptr}, {"profiles", {{"3", 9}}}};
  ov::testing::await(vault.write(dropping));
  EXPECT_EQ(ov::testing::await(vault.read()), dropping);

  ov::testing::await(vault.remove());
  EXPECT_FALSE(QFile::exists(entryPath()));
  EXPECT_EQ(ov::testing::await(vault.read()), std::nullopt);
  ov::testing::await(vault.remove());  // nothing to remove is no failure
}

TEST_F(OstrelVaultTest, RefusesOtherVersionsAndValuesThatAreNoObject) {
  // All four are valid JSON: a wrong version, none at all, a version that is a string, and an
  // array.
  for (const QByteArray& text : {QByteArray(R"({"version":2})"), QByteArray(R"({"session":null})"),
                                 QByteArray(R"({"version":"1"})"), QByteArray("[1]")}) {
    store(text);
    try {
      ov::testing::await(vault.read());
      ADD_FAILURE() << text.toStdString();
    } catch (const OstrelVaultFormatException& e) {
      EXPECT_STREQ(e.what(), "Invalid secure session") << text.toStdString();
    }
  }
  store("not json");
  EXPECT_THROW(ov::testing::await(vault.read()), OstrelVaultFormatException);
}

TEST_F(OstrelVaultTest, AnEntrySealedForSomeoneElseIsAStorageFailure) {
  {
    ScopedDataProtection other(std::make_shared<FakeDataProtection>(QStringLiteral("someone else")));
    ov::testing::await(vault.write({{"version", 1}}));
  }
  // The inner scope has ended, so the fixture's own protection meets an entry sealed under another
  // identity.
  EXPECT_THROW(ov::testing::await(vault.read()), SecureStorageException);
}

}  // namespace
}  // namespace ov::test
