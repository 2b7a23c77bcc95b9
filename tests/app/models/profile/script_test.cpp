#include "app/models/clash_provider.h"
#include "app/models/script.h"

#include "app/common/clock.h"
#include "app/common/exception.h"
#include "app/common/task_runner.h"
#include "tests/app/models/profile/app_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace ov {
namespace {

using testing::Outcome;
using testing::ScopedAppFolder;
using testing::turnLoopUntilDone;
using testing::watch;

QString readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

TEST(ScriptRecord, JsonTextFormAndLabels) {
  Script s;
  s.id = 42;
  s.label = QStringLiteral("Main");
  s.lastUpdateTime = *DateTime::local(2024, 5, 6, 7, 8, 9, 123, 456);
  s.url = QStringLiteral("https://x/s.js");
  const Json j = toJson(s);
  EXPECT_EQ(j.dump(),
            R"({"id":42,"label":"Main","lastUpdateTime":"2024-05-06T07:08:09.123456","url":"https://x/s.js","order":null})");
  EXPECT_EQ(fromJson<Script>(j), s);
  EXPECT_EQ(s.toText(),
            QStringLiteral("Script(id: 42, label: Main, lastUpdateTime: 2024-05-06 07:08:09.123456, url: https://x/s.js, order: null)"));
  for (const char* damaged : {R"({"label":"a","lastUpdateTime":"2024-01-01"})", R"({"id":1,"lastUpdateTime":"2024-01-01"})",
                              R"({"id":1,"label":"a"})", R"({"id":1,"label":"a","lastUpdateTime":"yesterday"})"})
    EXPECT_THROW(fromJson<Script>(Json::parse(damaged)), JsonReadError) << damaged;

  Script other = s;
  other.id = 43;
  other.label = QStringLiteral("main");
  const QList<Script> scripts{s, other};
  EXPECT_TRUE(hasLabel(scripts, QStringLiteral("Main")));
  EXPECT_FALSE(hasLabel(scripts, QStringLiteral("Main"), s));
  EXPECT_FALSE(hasLabel(scripts, QStringLiteral("MAIN")));
  EXPECT_EQ(uniqueLabel(scripts, QStringLiteral("Main"), QStringLiteral("x")), QStringLiteral("Main(1)"));
  EXPECT_EQ(uniqueLabel(scripts, QStringLiteral("  "), QStringLiteral("Fresh")), QStringLiteral("Fresh"));
  EXPECT_EQ(s.updatingKey(), QStringLiteral("script_42"));
}

TEST(ScriptFile, SaveContentAndUpdate) {
  ScopedAppFolder folder;
  FakeClock clock(RealClock().nowMicros());
  ScopedAppClock useClock(clock);

  const Script s = Script::create(QStringLiteral("s"), QStringLiteral("https://x/s.js"));
  EXPECT_EQ(s.lastUpdateTime.microsecondsSinceEpoch(), clock.nowMicros());
  EXPECT_EQ(s.path(), folder.root() + QStringLiteral("/data/scripts/") + QString::number(s.id) + QStringLiteral(".js"));

  Outcome<std::optional<QString>> missing;
  auto t0 = watch(s.content(), &missing);
  ASSERT_TRUE(turnLoopUntilDone(missing));
  EXPECT_EQ(missing.value, std::optional<std::optional<QString>>(std::optional<QString>()));

  clock.advance(std::chrono::seconds(5));
  const Script saved = s.save(QStringLiteral("const a = '✓';"));
  EXPECT_EQ(saved, with(s, &Script::lastUpdateTime, DateTime::now()));
  Outcome<std::optional<QString>> content;
  auto t1 = watch(saved.content(), &content);
  ASSERT_TRUE(turnLoopUntilDone(content));
  EXPECT_EQ(content.value, std::optional<std::optional<QString>>(QStringLiteral("const a = '✓';")));

  // A failed download leaves the file as it was; an empty body empties it.
  Outcome<Script> failed;
  auto t2 = watch(saved.update([](QString) -> QCoro::Task<std::optional<QString>> {
                    throw MessageException(QStringLiteral("offline"));
                    co_return std::nullopt;
                  }),
                  &failed);
  ASSERT_TRUE(turnLoopUntilDone(failed));
  EXPECT_THROW(testing::rethrowIfFailed(failed), MessageException);
  EXPECT_EQ(readFile(saved.path()), QStringLiteral("const a = '✓';"));

  Outcome<Script> updated;
  QString asked;
  auto t3 = watch(saved.update([&asked](QString url) -> QCoro::Task<std::optional<QString>> {
                    asked = url;
                    co_return std::nullopt;
                  }),
                  &updated);
  ASSERT_TRUE(turnLoopUntilDone(updated));
  EXPECT_EQ(asked, QStringLiteral("https://x/s.js"));
  EXPECT_EQ(readFile(saved.path()), QString());
}

TEST(ClashProviderFile, PathsUnderTheProvidersRulesFolder) {
  ScopedAppFolder folder;
  ClashProvider p;
  p.id = 1;
  p.url = QStringLiteral("https://x/rules.yaml");
  p.behavior = RuleProviderBehavior::domain;
  const QString source = folder.root() + QStringLiteral("/data/providers/rules/") + p.fileName();
  EXPECT_EQ(p.path(), source);
  EXPECT_EQ(p.compiledPath(), source + QStringLiteral(".mrs"));
  EXPECT_EQ(p.corePath(), source + QStringLiteral(".mrs"));
  EXPECT_EQ(with(p, &ClashProvider::behavior, RuleProviderBehavior::classical).corePath(), source);
  EXPECT_EQ(p.fileInfo(), std::nullopt);
  QDir().mkpath(QFileInfo(source).absolutePath());
  QFile f(source);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("payload: []\n");
  f.close();
  ASSERT_TRUE(p.fileInfo());
  EXPECT_EQ(p.fileInfo()->size, 12);
}

}  // namespace
}  // namespace ov
