// The external providers' file kinds from their first bytes, strict UTF-8 reading, which rows
// can be updated, and a row's menu and tap by kind, subscription and update state.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/common/exception.h"
#include "app/features/providers/provider_file.h"
#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

using E = ProviderMenuEntry;
using K = ProviderFileKind;

TEST(ProviderFile, TheKindComesFromTheFirst512Bytes) {
  QTemporaryDir dir;
  // Returns the path with the bytes already on disk: `f` closes when the lambda returns, which
  // flushes it before any case is probed. The files live only as long as `dir`, so it has to
  // outlast the loop below.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  };
  // The cases fix both the order and the reach of the checks. The zstd frame carries eight zero
  // bytes yet is a rule set, so its leading bytes must win over the zero-byte rule. 511 letters
  // put the zero at index 511, the last byte looked at, so the file is binary; 512 letters put it
  // at index 512, out of reach, so the file stays text. A named file that does not exist counts as
  // text, while an absent or empty path counts as binary.
  struct Case {
    const char* name;
    std::optional<QString> path;
    K kind;
  } cases[] = {
      {"no path", std::nullopt, K::binary},
      {"empty path", QString(), K::binary},
      {"missing file", dir.filePath(QStringLiteral("absent.yaml")), K::text},
      {"yaml", write(QStringLiteral("a.yaml"), "proxies:\n  - {name: a}\n"), K::text},
      {"empty file", write(QStringLiteral("empty"), ""), K::text},
      {"zstd frame", write(QStringLiteral("set.mrs"), QByteArray::fromHex("28b52ffd") + QByteArray(8, '\0')), K::ruleSet},
      {"zero byte early", write(QStringLiteral("z1"), QByteArray("abc") + '\0' + "def"), K::binary},
      {"zero byte at 511", write(QStringLiteral("z2"), QByteArray(511, 'a') + '\0'), K::binary},
      {"zero byte past 512", write(QStringLiteral("z3"), QByteArray(512, 'a') + '\0'), K::text},
      {"invalid UTF-8 without zero", write(QStringLiteral("latin1"), "caf\xe9\n"), K::text},  // only the upload decodes
      {"a folder", dir.path(), K::binary},  // exists but cannot be read as a file
  };
  for (const Case& c : cases) EXPECT_EQ(probeProviderFile(c.path), c.kind) << c.name;
}

TEST(ProviderFile, OnlyWellFormedUtf8Decodes) {
  EXPECT_EQ(decodeProviderFile("a: 1\n"), "a: 1\n");
  EXPECT_EQ(decodeProviderFile("名前: é\n"), QStringLiteral("名前: é\n"));
  EXPECT_EQ(decodeProviderFile(""), "");
  // Four ways to be malformed: a lead byte with nothing after it, bytes that UTF-8 never uses, a
  // three-byte sequence cut after two, and an overlong form of a slash. Each has to throw rather
  // than decode to replacement characters.
  for (const QByteArray bad : {QByteArray("caf\xe9"), QByteArray("\xff\xfe"), QByteArray("ab\xe2\x82"), QByteArray("\xc0\xaf")}) {
    try {
      decodeProviderFile(bad);
      ADD_FAILURE() << bad.toHex().constData();
    } catch (const MessageException& e) {
      EXPECT_EQ(e.message(), "This external resource is not a text file");
    }
  }
}

// `total` has three outcomes: left out, there is no subscription info; zero, the info exists but
// counts as no traffic; positive, it counts as traffic.
ExternalProvider providerOf(const QString& vehicle, std::optional<qint64> total = std::nullopt) {
  ExternalProvider p;
  p.name = QStringLiteral("p");
  p.type = QStringLiteral("Proxy");
  p.vehicleType = vehicle;
  if (total) p.subscriptionInfo = SubscriptionInfo{10, 20, *total, 0};
  return p;
}

TEST(ProviderFile, TheMenuFollowsKindSyncSubscriptionAndUpdating) {
  struct Case {
    const char* name;
    ExternalProvider provider;
    K kind;
    bool appManaged, updating;
    QList<E> menu;
    bool tapPreviews;
  } cases[] = {
      {"http text with traffic", providerOf("HTTP", 1000), K::text, false, false, {E::edit, E::upload, E::sync, E::subscriptionInfo}, true},
      {"file text", providerOf("File"), K::text, false, false, {E::edit, E::upload}, true},
      {"rule set", providerOf("File"), K::ruleSet, false, false, {E::preview, E::upload}, true},
      {"app-managed rule set", providerOf("File"), K::ruleSet, true, false, {E::preview, E::upload, E::sync}, true},
      {"no path (binary), http", providerOf("HTTP"), K::binary, false, false, {E::upload, E::sync}, false},
      {"total 0: no subscription entry", providerOf("HTTP", 0), K::text, false, false, {E::edit, E::upload, E::sync}, true},
      {"updating", providerOf("HTTP", 1000), K::text, false, true, {}, false},
  };
  for (const Case& c : cases) {
    // `appManaged` acts only through the sync flag: HTTP syncs without it, a file provider only
    // with it. The lists compare in order, so a moved entry fails too.
    EXPECT_EQ(providerMenuOf(c.provider, c.kind, isSyncableProvider(c.provider, c.appManaged), c.updating), c.menu) << c.name;
    EXPECT_EQ(providerTapPreviews(c.kind, c.updating), c.tapPreviews) << c.name;
  }
  EXPECT_TRUE(hasProviderTraffic(providerOf("HTTP", 1)));
  EXPECT_FALSE(hasProviderTraffic(providerOf("HTTP", 0)));
  EXPECT_FALSE(hasProviderTraffic(providerOf("HTTP")));
}

}  // namespace
}  // namespace ov
