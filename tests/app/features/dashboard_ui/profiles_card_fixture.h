#pragma once

// The profile card's and detail sheet's views on the fake clock: profiles written straight into
// the state, the applied configuration's counts from the fixture's fields or its file, counting
// the file's reads, and the custom profile page recorded.

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>

#include "app/common/clock.h"
#include "app/common/ui/openers.h"
#include "app/features/dashboard/configuration_counts.h"
#include "app/providers/app_state.h"
#include "app/providers/profile_state.h"
#include "tests/app/features/dashboard_ui/dashboard_kit_fixture.h"
#include "tests/app/providers/log_capture.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/widgets/semantics.h"

namespace ov {

class ProfilesCardFixture : public DashboardViewFixture {
 protected:
  // Seconds since the epoch of the fake clock's start (2024-01-01 00:00 UTC).
  static constexpr qint64 kNowSeconds = 1'704'067'200;

  void SetUp() override {
    DashboardViewFixture::SetUp();
    configPath = dir.filePath(QStringLiteral("config.yaml"));
    auto source = std::make_shared<ConfigCountsSource>();
    source->appliedMd5 = [this] { return md5; };
    source->appliedCounts = [this] { return applied; };
    source->configFilePath = [this] { return configPath; };
    source->countFile = [reads = reads, done = readsDone](QString path) {
      ++*reads;
      struct Done {
        std::atomic<int>& n;
        ~Done() { ++n; }
      } ended{*done};
      return countConfigFile(path);
    };
    previousSource = replaceConfigCountsSource(source);
    auto openers = std::make_shared<ScreenOpeners>(screenOpeners());
    openers->customProfilePage = [this](qint64 id, bool) -> tk::WidgetRef {
      customPageOpened = id;
      tk::SemanticsProperties p;
      p.label = QStringLiteral("Custom page");
      return tk::make<tk::Semantics>(p, tk::make<tk::SizedBox>(100.0, 100.0));
    };
    previousOpeners = replaceScreenOpeners(openers);
  }
  void TearDown() override {
    // A read still on its way would end in the next test, whose fixture may take this one's place.
    settleReads();
    DashboardViewFixture::TearDown();
    replaceConfigCountsSource(previousSource);
    replaceScreenOpeners(previousOpeners);
  }

  void setProfiles(QList<Profile> profiles, std::optional<qint64> current) {
    globalState().container().notifier(profilesProvider).setValue(std::move(profiles));
    globalState().container().notifier(currentProfileIdProvider).setValue(current);
  }
  static Profile profileOf(qint64 id, ProfileType type, const QString& label, std::optional<SubscriptionInfo> info = std::nullopt) {
    Profile p = Profile::normal(label, type == ProfileType::url ? QStringLiteral("http://127.0.0.1/sub") : QString());
    p.id = id;
    p.type = type;
    p.subscriptionInfo = info;
    p.lastUpdateDate = DateTime::fromMillisecondsSinceEpoch((kNowSeconds - 3 * 86'400) * 1000);
    return p;
  }
  void writeConfig(const QByteArray& bytes) {
    QFile file(configPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  // Turns the real loop until every file read has ended and its result has had time to arrive;
  // with `atLeast`, first until that many reads have started (a loaded machine can start one
  // later than a few quiet turns of the loop).
  void settleReads(int atLeast = 0) {
    QDeadlineTimer deadline(10000);
    int quiet = 0;
    while ((quiet < 5 || *reads < atLeast) && !deadline.hasExpired()) {
      QThread::msleep(2);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      clock.flush();
      tester.pumpAndSettle();
      // A read counts itself only once a worker runs it: one still queued keeps a pool thread taken.
      const bool idle = *readsDone == *reads && QThreadPool::globalInstance()->activeThreadCount() == 0;
      quiet = idle ? quiet + 1 : 0;
    }
  }
  // How many lines of the tree read exactly `text`.
  int linesReading(const QString& text) {
    int n = 0;
    std::function<void(const tk::SemanticsNode&)> visit = [&](const tk::SemanticsNode& node) {
      n += int(node.label.split(u'\n').count(text));
      for (const auto& c : node.children) visit(c);
    };
    visit(tree());
    return n;
  }
  void setGroups(int count) {
    QList<Group> groups;
    for (int i = 0; i < count; ++i) groups.append(Group{.name = QStringLiteral("G%1").arg(i)});
    globalState().container().notifier(groupsProvider).setValue(groups);
    tester.pumpAndSettle();
  }

  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  QTemporaryDir dir;
  QString configPath;
  std::optional<QString> md5;
  std::optional<AppliedConfigCounts> applied;
  std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> readsDone = std::make_shared<std::atomic<int>>(0);
  std::optional<qint64> customPageOpened;
  testing::LogCapture log;
  testing::SemanticsProbe probe{tester, pointer};

 private:
  std::shared_ptr<ConfigCountsSource> previousSource;
  std::shared_ptr<ScreenOpeners> previousOpeners;
};

}  // namespace ov
