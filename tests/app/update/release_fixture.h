#pragma once

// The pieces of a release for the update tests: a signing key made for the test (installed as the
// release key for the fixture's life), a tiny Debian package built with dpkg-deb from a control
// file, the checksum list and its signature, served by a ReleaseServer installed as the update
// service. The app's folders live in a temporary directory.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "app/common/app_update.h"
#include "app/common/path.h"
#include "release_server.h"

namespace ov::test {

// An Ed25519 key pair made for one test.
class TestSigningKey {
 public:
  TestSigningKey() {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &_key);
    EVP_PKEY_CTX_free(context);
  }
  ~TestSigningKey() { EVP_PKEY_free(_key); }
  TestSigningKey(const TestSigningKey&) = delete;
  TestSigningKey& operator=(const TestSigningKey&) = delete;

  QByteArray publicKey() const {
    QByteArray raw(32, '\0');
    size_t size = 32;
    EVP_PKEY_get_raw_public_key(_key, reinterpret_cast<unsigned char*>(raw.data()), &size);
    return raw;
  }
  QByteArray sign(const QByteArray& message) const {
    QByteArray signature(64, '\0');
    size_t size = 64;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, _key);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(context);
    return signature;
  }

 private:
  EVP_PKEY* _key = nullptr;
};

// A package of `name` at `version`, built with dpkg-deb in `dir`; its bytes.
inline QByteArray buildTestDeb(const QString& dir, const QString& name, const QString& version) {
  const QString root = dir + QStringLiteral("/pkg-") + name + u'-' + version;
  QDir().mkpath(root + QStringLiteral("/DEBIAN"));
  QDir().mkpath(root + QStringLiteral("/usr/share/doc/") + name);
  QFile control(root + QStringLiteral("/DEBIAN/control"));
  EXPECT_TRUE(control.open(QIODevice::WriteOnly));
  control.write(("Package: " + name + "\nVersion: " + version +
                 "\nArchitecture: amd64\nMaintainer: Test <test@localhost>\nDescription: test package\n")
                    .toUtf8());
  control.close();
  QFile readme(root + QStringLiteral("/usr/share/doc/") + name + QStringLiteral("/README"));
  EXPECT_TRUE(readme.open(QIODevice::WriteOnly));
  QByteArray noise(200000, Qt::Uninitialized);
  QRandomGenerator seeded(7);
  for (char& c : noise) c = char(seeded.bounded(256));
  readme.write(noise);  // incompressible: the download spans many reads
  readme.close();
  const QString out = root + QStringLiteral(".deb");
  QProcess build;
  build.start(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("--build"), root, out});
  EXPECT_TRUE(build.waitForFinished(60000));
  EXPECT_EQ(build.exitCode(), 0) << build.readAllStandardError().toStdString();
  QFile made(out);
  EXPECT_TRUE(made.open(QIODevice::ReadOnly));
  return made.readAll();
}

inline QByteArray sha256Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class ReleaseFixture : public ::testing::Test {
 protected:
  static constexpr const char* kTag = "v1.2.3";
  static constexpr const char* kDeb = "OstrelVeltra-1.2.3-linux-amd64.deb";
  static constexpr const char* kList = "OstrelVeltra-1.2.3-SHA256SUMS";
  static constexpr const char* kSignature = "OstrelVeltra-1.2.3-SHA256SUMS.sig";

  static void SetUpTestSuite() {
    _debDir = std::make_unique<QTemporaryDir>();
    _deb = buildTestDeb(_debDir->path(), QString::fromLatin1(kLinuxPackageName), QStringLiteral("1.2.3"));
    _foreignDeb = buildTestDeb(_debDir->path(), QStringLiteral("not-this-program"), QStringLiteral("1.2.3"));
  }
  static void TearDownTestSuite() { _debDir.reset(); }

  ReleaseFixture() {
    setUpdateServiceOrigin(server.origin());
    setReleaseSigningKey(key.publicKey());
    setReleasePageLauncher([this](const QUrl& url) { openedPages.append(url); });
    _previousPaths = setAppPath(std::make_shared<AppPath>(
        AppDirectories{[d = dir.filePath("data")] { return d; }, [] { return QString(); },
                       [t = dir.filePath("tmp")] { return t; }, [c = dir.filePath("cache")] { return c; }}));
  }
  ~ReleaseFixture() override {
    setUpdateServiceOrigin(std::nullopt);
    setReleaseSigningKey(std::nullopt);
    setReleasePageLauncher({});
    setAppPath(_previousPaths);
  }

  // Serves `deb` under the package's name with a list naming `listed` (its digest) and a
  // signature of `signer`.
  void publish(const QByteArray& deb, const QByteArray& listed, const TestSigningKey& signer) {
    const QByteArray list = sha256Hex(QByteArray("other")) + "  OstrelVeltra-1.2.3-source.zip\n" + sha256Hex(listed) +
                            " *" + kDeb + "\n";
    server.routes[kList] = ReleaseRoute{200, "text/plain", list};
    server.routes[kSignature] = ReleaseRoute{200, "application/octet-stream", signer.sign(list)};
    server.routes[kDeb] = ReleaseRoute{200, "application/vnd.debian.binary-package", deb};
  }
  void publish(const QByteArray& deb) { publish(deb, deb, key); }
  // A signed list that names other files only.
  void publishWithoutPackage() {
    publish(deb());
    const QByteArray list = sha256Hex("x") + "  OstrelVeltra-1.2.3-source.zip\n";
    server.routes[kList].body = list;
    server.routes[kSignature].body = key.sign(list);
  }
  // The package cut off halfway, its full length announced.
  void publishTruncated() {
    publish(deb());
    server.routes[kDeb].cutAfter = deb().size() / 2;
  }

  static const QByteArray& deb() { return _deb; }
  static const QByteArray& foreignDeb() { return _foreignDeb; }

  QTemporaryDir dir;
  TestSigningKey key;
  ReleaseServer server;
  QList<QUrl> openedPages;

 private:
  static inline std::unique_ptr<QTemporaryDir> _debDir;
  static inline QByteArray _deb;
  static inline QByteArray _foreignDeb;
  std::shared_ptr<AppPath> _previousPaths;
};

}  // namespace ov::test
