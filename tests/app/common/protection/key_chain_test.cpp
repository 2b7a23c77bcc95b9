// The protection key and the desktop's key chain: kept there where it answers, moved there once
// from the key file (blobs sealed before still open), the file used where it does not answer.
#include "app/common/data_protection.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace ov {
namespace {

class FakeKeyChain final : public ProtectionKeyStore {
 public:
  Read readKey() override {
    ++reads;
    return {answers, kept};
  }
  bool writeKey(const QByteArray& key) override {
    ++writes;
    if (!answers || refusesWrites) return false;
    kept = key;
    return true;
  }
  bool answers = true;
  bool refusesWrites = false;
  std::optional<QByteArray> kept;
  int reads = 0;
  int writes = 0;
};

class KeyChainTest : public ::testing::Test {
 protected:
  QString keyPath() const { return _dir.filePath(QStringLiteral("protection.key")); }
  FileKeyDataProtection protection(std::shared_ptr<ProtectionKeyStore> chain) const {
    return FileKeyDataProtection(keyPath(), scope, std::move(chain));
  }
  ProtectionScope scope{1000, "machine-a"};
  std::shared_ptr<FakeKeyChain> chain = std::make_shared<FakeKeyChain>();
  QTemporaryDir _dir{QStringLiteral(OV_TEST_BINARY_DIR "/key-chain-XXXXXX")};
};

TEST_F(KeyChainTest, AFileKeyMovesIntoTheKeyChainOnceAndOldBlobsStillOpen) {
  const QString before = FileKeyDataProtection(keyPath(), scope).protect("webdav password");
  ASSERT_TRUE(QFile::exists(keyPath()));

  auto moved = protection(chain);
  EXPECT_EQ(moved.unprotect(before), QByteArray("webdav password"));
  EXPECT_FALSE(QFile::exists(keyPath()));
  ASSERT_TRUE(chain->kept.has_value());
  EXPECT_EQ(chain->writes, 1);

  // Later runs take the key from the key chain alone.
  auto later = protection(chain);
  EXPECT_EQ(later.unprotect(before), QByteArray("webdav password"));
  EXPECT_EQ(later.unprotect(later.protect("new")), QByteArray("new"));
  EXPECT_EQ(chain->writes, 1);
  EXPECT_FALSE(QFile::exists(keyPath()));
}

TEST_F(KeyChainTest, WithoutAKeyChainThatAnswersTheKeyStaysInItsFile) {
  chain->answers = false;
  auto fileOnly = protection(chain);
  const QString sealed = fileOnly.protect("secret");
  EXPECT_TRUE(QFile::exists(keyPath()));
  EXPECT_FALSE(chain->kept.has_value());
  EXPECT_EQ(FileKeyDataProtection(keyPath(), scope).unprotect(sealed), QByteArray("secret"));

  // A key chain that answers but cannot keep the key leaves the file in place too.
  chain->answers = true;
  chain->refusesWrites = true;
  EXPECT_EQ(protection(chain).unprotect(sealed), QByteArray("secret"));
  EXPECT_TRUE(QFile::exists(keyPath()));
}

TEST_F(KeyChainTest, AFreshKeyIsMadeInTheKeyChainWithoutAFile) {
  auto fresh = protection(chain);
  const QString sealed = fresh.protect("secret");
  EXPECT_FALSE(QFile::exists(keyPath()));
  ASSERT_TRUE(chain->kept.has_value());
  EXPECT_EQ(chain->kept->size(), 32);
  EXPECT_EQ(protection(chain).unprotect(sealed), QByteArray("secret"));
  // Another key chain's key does not open it.
  auto other = std::make_shared<FakeKeyChain>();
  EXPECT_EQ(protection(other).unprotect(sealed), std::nullopt);
}

}  // namespace
}  // namespace ov
