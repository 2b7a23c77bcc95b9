/*
 * Tests sealing of small secrets with a key kept in a file, and the process-wide protection that
 * sealText and openText use. Sealing creates the key on first use; opening succeeds only with the
 * same key, account and machine. The two directions fail differently: protect throws
 * DataProtectionError when it has no usable key, while unprotect answers std::nullopt for whatever
 * it cannot open. The fixture gives each test its own temporary folder, so key files never carry
 * over from one test to the next.
 */
#include "app/common/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

namespace ov {
namespace {

class FileKeyTest : public ::testing::Test {
 protected:
  // The "data" folder does not exist at first, so the first seal has to create it along with the
  // key.
  QString keyPath() const { return _dir.filePath(QStringLiteral("data/protection.key")); }
  ProtectionScope alice{1000, "machine-a"};
  QTemporaryDir _dir{QStringLiteral(OV_TEST_BINARY_DIR "/protection-XXXXXX")};
};

TEST_F(FileKeyTest, SealsAndOpensForTheSameAccountOnTheSameMachine) {
  FileKeyDataProtection protection(keyPath(), alice);
  const QByteArray plain = QStringLiteral("pässwörd ✓").toUtf8();
  const QString sealed = protection.protect(plain);
  EXPECT_TRUE(sealed.startsWith(QLatin1StringView("ovdp1:")));
  EXPECT_FALSE(sealed.contains(QLatin1StringView("pässwörd")));
  EXPECT_EQ(protection.unprotect(sealed), plain);
  // Equal secrets give different blobs, so comparing blobs says nothing about whether the secrets
  // match.
  EXPECT_NE(protection.protect(plain), sealed) << "every seal takes a fresh nonce";
  // An empty secret opens as an empty array, which is distinct from the std::nullopt of a failure.
  EXPECT_EQ(protection.unprotect(protection.protect({})), QByteArray());
}

TEST_F(FileKeyTest, KeyFileIsPrivateAndKeptAcrossInstances) {
  // The instance ends with this statement, so the one that opens the blob further down has to get
  // the key from the file.
  const QString sealed = FileKeyDataProtection(keyPath(), alice).protect("secret");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(keyPath()).constData(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(QFileInfo(keyPath()).size(), 32);
  EXPECT_EQ(FileKeyDataProtection(keyPath(), alice).unprotect(sealed), QByteArray("secret"));
  EXPECT_EQ(QDir(QFileInfo(keyPath()).absolutePath()).entryList(QDir::Files).size(), 1)
      << "no temporary file is left behind";
}

TEST_F(FileKeyTest, BlobsDoNotOpenElsewhereOrWhenAltered) {
  const QString sealed = FileKeyDataProtection(keyPath(), alice).protect("secret");
  QString altered = sealed;
  // Index 10 is the fifth character after the six of "ovdp1:". Switching between A and B always
  // changes it and keeps the text valid base64, so the refusal must come from the later check of
  // the content.
  altered[10] = altered[10] == u'A' ? u'B' : u'A';  // inside the nonce
  QTemporaryDir other(QStringLiteral(OV_TEST_BINARY_DIR "/protection-XXXXXX"));

  struct Case {
    const char* what;
    ProtectionScope scope;
    QString keyFile;
    QString blob;
  };
  // Each row departs from the working combination in one point: account, machine, key file or
  // blob.
  const Case cases[] = {
      {"another account", {1001, "machine-a"}, keyPath(), sealed},
      {"another machine", {1000, "machine-b"}, keyPath(), sealed},
      {"another key", alice, other.filePath("k"), sealed},
      {"altered blob", alice, keyPath(), altered},
      {"cut blob", alice, keyPath(), sealed.left(20)},
      {"not base64", alice, keyPath(), QStringLiteral("ovdp1:***")},
      {"foreign form", alice, keyPath(),
       QString(sealed).replace("ovdp1:", "AQAAANCMnd8BFdERjHoAwE")},
      {"empty", alice, keyPath(), QString()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileKeyDataProtection(c.keyFile, c.scope).unprotect(c.blob), std::nullopt) << c.what;
}

TEST_F(FileKeyTest, DamagedKeyFileRefusesToSealAndNeverReplacesTheKey) {
  // QFile::open creates no folders, and here the file is written before any seal could make one.
  QDir().mkpath(QFileInfo(keyPath()).absolutePath());
  QFile file(keyPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("short");
  file.close();
  ::chmod(QFile::encodeName(keyPath()).constData(), 0600);
  FileKeyDataProtection protection(keyPath(), alice);
  EXPECT_THROW(protection.protect("x"), DataProtectionError);
  EXPECT_EQ(protection.unprotect(QStringLiteral("ovdp1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")),
            std::nullopt);
  // Still the five bytes of "short". Writing a new key over a damaged one would give up every blob
  // sealed with the old key, so the file is left for someone to restore.
  EXPECT_EQ(QFileInfo(keyPath()).size(), 5);
}

TEST_F(FileKeyTest, OpenKeyFileIsRestrictedAndForeignOneRefused) {
  FileKeyDataProtection(keyPath(), alice).protect("x");
  const QByteArray path = QFile::encodeName(keyPath());
  ::chmod(path.constData(), 0644);
  // Permissions that are too wide are narrowed to 0600 and sealing goes on; a wrong owner, tested
  // below, is an error instead.
  EXPECT_NO_THROW(FileKeyDataProtection(keyPath(), alice).protect("x"));
  struct stat st {};
  ::stat(path.constData(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Giving a file to another user normally takes root. Without it the test is skipped from here
  // on, after the permission checks have run.
  if (::chown(path.constData(), ::getuid() + 1, ::getgid()) != 0)
    GTEST_SKIP() << "cannot change the owner here";
  EXPECT_THROW(FileKeyDataProtection(keyPath(), alice).protect("x"), DataProtectionError);
}

TEST_F(FileKeyTest, ConcurrentFirstUseAgreesOnOneKey) {
  // Two instances with no key file yet, so both threads may try to create it. Each then opens the
  // other's blob, which fails if one of them kept a key that lost the race.
  FileKeyDataProtection a(keyPath(), alice);
  FileKeyDataProtection b(keyPath(), alice);
  QString sa, sb;
  std::thread ta([&] { sa = a.protect("one"); });
  std::thread tb([&] { sb = b.protect("two"); });
  ta.join();
  tb.join();
  EXPECT_EQ(b.unprotect(sa), QByteArray("one"));
  EXPECT_EQ(a.unprotect(sb), QByteArray("two"));
}

TEST_F(FileKeyTest, AppProtectionKeepsItsKeyInTheDataFolder) {
  const QString data = _dir.filePath(QStringLiteral("app"));
  const auto protection = dataProtectionIn(data);
  EXPECT_EQ(protection->unprotect(protection->protect("x")), QByteArray("x"));
  EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath(QStringLiteral("protection.key"))));
}

TEST(InstalledProtection, UnsetSealsNothingAndOpensNothing) {
  ScopedDataProtection none(nullptr);
  EXPECT_THROW(sealText(QStringLiteral("x")), DataProtectionError);
  // The blob comes from a working fake, so the refusal is due to no protection being installed.
  EXPECT_EQ(openText(FakeDataProtection().protect("x")), std::nullopt);
}

TEST(InstalledProtection, TextsRoundTripAndInvalidUtf8DoesNotOpen) {
  auto fake = std::make_shared<FakeDataProtection>(QStringLiteral("alice"));
  ScopedDataProtection guard(fake);
  // The leading U+FEFF must survive: a decoder that takes it for a byte order mark and strips it
  // would fail the round trip.
  const QString text = QStringLiteral("\uFEFFschlüssel 🔑");
  EXPECT_EQ(openText(sealText(text)), text);
  // The bytes FF FE never occur in valid UTF-8. They are sealed by the installed fake itself, so
  // it is the conversion to text that has to refuse them.
  EXPECT_EQ(openText(fake->protect(QByteArray("\xff\xfe", 2))), std::nullopt);
  EXPECT_EQ(openText(FakeDataProtection(QStringLiteral("bob")).protect("x")), std::nullopt);
}

}  // namespace
}  // namespace ov
