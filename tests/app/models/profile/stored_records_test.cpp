#include "app/models/clash_provider.h"
#include "app/models/file_info.h"
#include "app/models/mitm_module.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utime.h>

namespace ov {
namespace {

TEST(ClashProviderRecord, FileNamesFollowIdAndUrl) {
  ClashProvider a;
  a.id = 1;
  a.label = QStringLiteral("cn");
  a.url = QStringLiteral("https://x/rules.yaml");
  ClashProvider b = a;
  b.id = 2;
  EXPECT_NE(a.fileName(), b.fileName());
  EXPECT_NE(a.fileName(), with(a, &ClashProvider::url, QStringLiteral("https://y/rules.yaml")).fileName());
  // MD5 of "1@https://x/rules.yaml".
  EXPECT_EQ(a.fileName(), QStringLiteral("d1c11804be098dbab7e8f14f9fa9aad5"));
  EXPECT_TRUE(a.isRemote());
  EXPECT_FALSE(with(a, &ClashProvider::url, QString()).isRemote());
}

TEST(ClashProviderRecord, CompiledSetsPointTheCoreAtTheMrsForm) {
  const struct {
    RuleProviderBehavior behavior;
    RuleProviderFormat format;
    bool compiled;
    const char* coreFormat;
  } cases[] = {
      {RuleProviderBehavior::classical, RuleProviderFormat::yaml, false, "yaml"},
      {RuleProviderBehavior::classical, RuleProviderFormat::text, false, "text"},
      {RuleProviderBehavior::domain, RuleProviderFormat::mrs, false, "mrs"},
      {RuleProviderBehavior::domain, RuleProviderFormat::yaml, true, "mrs"},
      {RuleProviderBehavior::ipcidr, RuleProviderFormat::text, true, "mrs"},
  };
  for (const auto& c : cases) {
    ClashProvider p;
    p.behavior = c.behavior;
    p.format = c.format;
    EXPECT_EQ(p.isCompiled(), c.compiled);
    const Json d = p.definition(QStringLiteral("/data/p"));
    EXPECT_EQ(d.dump(), Json::parse(std::string(R"({"type":"file","path":"/data/p","behavior":")") +
                                    enumWire(c.behavior).toStdString() + R"(","format":")" + c.coreFormat + "\"}")
                            .dump());
  }
  const ClashProvider fresh = ClashProvider::create(QStringLiteral("set"));
  EXPECT_EQ(fresh.url, QString());
  EXPECT_EQ(fresh.behavior, RuleProviderBehavior::classical);
  EXPECT_EQ(fresh.format, RuleProviderFormat::yaml);
  EXPECT_EQ(fresh.order, std::nullopt);
  EXPECT_EQ(fresh.updatingKey(), QStringLiteral("rule_provider_") + QString::number(fresh.id));
}

MitmModule module(bool enabled, qint64 scripts, bool asks, std::optional<bool> accepted) {
  MitmModule m;
  m.id = 7;
  m.enabled = enabled;
  m.scripts = scripts;
  m.asksConsent = asks;
  m.accepted = accepted;
  return m;
}

TEST(MitmModuleRecord, AwaitsConsentUntilTheUserAcceptsThisContent) {
  const struct {
    MitmModule m;
    bool awaits;
  } cases[] = {
      {module(false, 2, false, std::nullopt), true},
      {module(false, 0, true, std::nullopt), true},
      {module(false, 0, false, std::nullopt), false},
      // A refusal keeps the question open: enabling must ask again.
      {module(false, 2, false, false), true},
      {module(false, 2, true, true), false},
      {module(true, 1, false, true), false},
      {module(true, 1, false, std::nullopt), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.m.awaitsConsent(), c.awaits) << c.m.toText().toStdString();
  EXPECT_EQ(module(false, 0, false, {}).fileName(), QStringLiteral("7.txt"));
}

TEST(MitmModuleRecord, NewContentFollowsTheConsentTable) {
  // {module before, content's scripts, content asks consent, module after}, one row a line of
  // the consent table.
  struct Case {
    MitmModule before;
    qint64 scripts;
    bool asks;
    MitmModule after;
  };
  const std::vector<Case> cases{
      // Content needing no consent leaves the switch and the answer as they were.
      {module(true, 1, false, false), 0, false, module(true, 0, false, false)},
      {module(false, 0, false, std::nullopt), 0, false, module(false, 0, false, std::nullopt)},
      // Enabled without an agreement: new scripts or edits switch it off to be asked.
      {module(true, 0, false, std::nullopt), 0, true, module(false, 0, true, std::nullopt)},
      {module(true, 0, false, false), 2, false, module(false, 2, false, std::nullopt)},
      // Agreed: any new text keeps it on ("its updates take effect without asking again").
      {module(true, 1, false, true), 3, false, module(true, 3, false, true)},
      {module(true, 1, false, true), 1, true, module(true, 1, true, true)},
      // Disabled: the switch and the answer stay, whatever the text.
      {module(false, 0, false, false), 2, false, module(false, 2, false, false)},
      {module(false, 1, false, true), 4, true, module(false, 4, true, true)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.before.withContent(c.scripts, c.asks), c.after) << c.before.toText().toStdString();
}

TEST(FileInfoOfFile, SizeAndValidModificationTime) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.txt"));
  EXPECT_EQ(getFileInfo(path), std::nullopt);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
  }
  const auto info = getFileInfo(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 5);
  ASSERT_TRUE(info->lastModified);
  EXPECT_GE(info->lastModified->year(), 2024);

  const struct utimbuf epoch{0, 0};
  ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &epoch), 0);
  const auto stamped = getFileInfo(path);
  ASSERT_TRUE(stamped);
  EXPECT_EQ(stamped->size, 5);
  EXPECT_EQ(stamped->lastModified, std::nullopt);
  EXPECT_EQ(getFileInfo(dir.path()), std::nullopt);  // a folder is no file
}

}  // namespace
}  // namespace ov
