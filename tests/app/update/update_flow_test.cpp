/*
 * Drives the update flow from the offer through download and verification to installation, against
 * a loopback release server. The fixture swaps prompts, process exit, package queries and
 * elevation for recorders with preset answers, so nothing is really installed and the test process
 * lives on. Tests start a step on the shared CommonAction, then compare the download state, the
 * update folder and the recorded lists with what that step should leave. The progress test at the
 * end needs no fixture and feeds byte counts straight to the thinning.
 */
#include "app/providers/actions/common.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "app/common/exception.h"
#include "app/features/dashboard/live_status_actions.h"
#include "app/common/task_runner.h"
#include "app/providers/actions/system.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/models/config.h"
#include "app/providers/global_state.h"
#include "release_fixture.h"

namespace ov {
namespace {

using test::ReleaseFixture;
using testing::await;
using testing::turnLoopUntil;

class NoSettingsStore final : public SettingsStore {
 public:
  QCoro::Task<void> saveConfig(const Config&) override { co_return; }
};

// Records what the flow shows and answers its questions as told.
class RecordingPrompts final : public UpdatePrompts {
 public:
  QCoro::Task<std::optional<bool>> announce(QString tag, std::optional<QString>, bool hasAsset, bool isUser) override {
    announced.append(QStringLiteral("%1 asset=%2 user=%3").arg(tag).arg(hasAsset).arg(isUser));
    co_return announceAnswer;
  }
  QCoro::Task<std::optional<bool>> showFailure(QString text) override {
    failures.append(text);
    co_return failureAnswer;
  }
  void showBanner(QString text, Banner, std::function<void()> onTap) override {
    banners.append(text);
    // Only the newest banner's tap is kept; a banner shown without one leaves this empty.
    lastTap = std::move(onTap);
  }
  void showAlert(QString text, QString title) override { alerts.append(title + ": " + text); }

  // Three outcomes: true accepts, false declines, and empty, the default, is a prompt dismissed
  // without an answer.
  std::optional<bool> announceAnswer;
  std::optional<bool> failureAnswer;
  QStringList announced, failures, banners, alerts;
  std::function<void()> lastTap;
};

// Tests change the answer members between calls. The hooks read them through `this` at each call,
// so a change takes effect on the next step without setting the hooks again.
class UpdateFlowTest : public ReleaseFixture {
 protected:
  UpdateFlowTest() {
    ports->exitProcess = [this](int code) { exitCodes.append(code); };
    ports->settingsStore = std::make_shared<NoSettingsStore>();
    container = std::make_unique<ProviderContainer>(QList<StateOverride>{
        updatePromptsProvider.overrideWithValue(std::shared_ptr<UpdatePrompts>(prompts)),
        systemPortsProvider.overrideWithValue(ports)});
    globalState().setFeedback(std::make_shared<LoggedRunFeedback>());
    globalState().setPackageInfo(PackageInfo{"OstrelVeltra", "1.2.2", "1"});
    setInstalledPackageQuery([this](const QString&) { return installed; });
    setInstalledVersionQuery([this] { return installedVersion; });
    // An empty result is a refused elevation; 0 is the exit code of an installer that ran. The
    // command is recorded in both cases, so `elevated` counts attempts, not successes.
    setUpdateElevation([this](QString program, QStringList arguments) -> QCoro::Task<std::optional<int>> {
      elevated.append(QStringList{program} + arguments);
      co_return elevationAnswer ? std::optional<int>(0) : std::nullopt;
    });
    // The callback ignores its arguments and reads the provider again, so `states` holds the value
    // current at each notification.
    keep.push_back(container->listen(updateDownloadStateProvider, [this](const auto&, const auto&) {
      states.append(container->read(updateDownloadStateProvider));
    }));
  }
  // The listener and the hooks capture `this`, so they are removed while the members they use
  // still exist. An empty function takes a hook out; one left behind would point into a destroyed
  // fixture.
  ~UpdateFlowTest() override {
    for (auto& k : keep) k.close();
    setInstalledPackageQuery({});
    setInstalledVersionQuery({});
    setUpdateElevation({});
  }

  CommonAction& action() { return *container->read(commonActionProvider); }
  std::optional<UpdateDownload> state() { return container->read(updateDownloadStateProvider); }
  // The state is empty when no update is held; otherwise it is a download in progress or a ready
  // one.
  bool isReady() { return state() && std::holds_alternative<UpdateReady>(*state()); }
  // Goes straight to the download, past the offer, and returns once the task has ended, whether it
  // succeeded or failed.
  void download() { await(action()._downloadUpdate(kTag, kDeb)); }
  QStringList updateFolder() { return QDir(appPath().updateDirPath()).entryList(QDir::Files); }

  std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
  std::shared_ptr<SystemPorts> ports = std::make_shared<SystemPorts>();
  std::unique_ptr<ProviderContainer> container;
  std::vector<ProviderSubscription> keep;
  QList<std::optional<UpdateDownload>> states;
  QList<QStringList> elevated;
  QList<int> exitCodes;
  bool installed = true;
  bool elevationAnswer = true;
  std::optional<QString> installedVersion = QStringLiteral("1.2.2");  // what dpkg reports after apt-get
};

TEST_F(UpdateFlowTest, AVerifiedDownloadBecomesReadyAndARefusedPromptKeepsIt) {
  publish(deb());
  download();
  ASSERT_TRUE(isReady()) << prompts->failures.join('\n').toStdString();
  ASSERT_FALSE(states.isEmpty());
  const auto* first = std::get_if<UpdateDownloading>(&*states.first());
  ASSERT_TRUE(first);
  // The first state comes before any size is known, hence 0 of 0.
  EXPECT_EQ(std::make_pair(first->received, first->total), std::make_pair(qint64(0), qint64(0)));
  EXPECT_EQ(prompts->banners, (QStringList{"Downloading the update. Follow its progress on the dashboard.",
                                           "The update has downloaded. Tap to install it."}));
  // entryList sorts by name, so this is not the order of the downloads.
  EXPECT_EQ(updateFolder(), (QStringList{kDeb, kList, kSignature}));

  // A second download while one is ready does nothing.
  const qsizetype asked = server.requested.size();
  download();
  EXPECT_EQ(server.requested.size(), asked);

  elevationAnswer = false;
  await(action().installUpdate());
  EXPECT_TRUE(isReady());
  EXPECT_EQ(prompts->failures,
            QStringList{"The update could not be installed. You can download it from the release page instead."});
  EXPECT_TRUE(exitCodes.isEmpty());

  // apt-get ran but the package stayed at the old version: not installed, still ready.
  elevationAnswer = true;
  await(action().installUpdate());
  EXPECT_TRUE(isReady());
  EXPECT_EQ(prompts->failures.size(), 2);
  EXPECT_TRUE(exitCodes.isEmpty());

  // Installed: the app ends.
  installedVersion = QStringLiteral("1.2.3");
  prompts->lastTap();  // the ready banner's tap installs
  // The tap returns nothing to await, so the loop is turned until the exit code arrives.
  ASSERT_TRUE(turnLoopUntil([&] { return !exitCodes.isEmpty(); }, 20000));
  // One attempt was refused, one ran but left 1.2.2 in place, and the tap's attempt succeeded.
  ASSERT_EQ(elevated.size(), 3);
  EXPECT_EQ(elevated.last(), (QStringList{updateInstallerProgram(), "install", "1.2.3",
                                          QDir(appPath().updateDirPath()).absolutePath()}));
}

TEST_F(UpdateFlowTest, FailedChecksEndWithNothingInstalled) {
  const test::TestSigningKey stranger;
  struct Case {
    const char* what;
    // Runs inside the loop, after the routes are cleared, so no case is served the files of the
    // one before it.
    std::function<void()> arrange;
    bool releasePage;  // the missing file sends the user to the release page
    QString said = {};  // what the failure says, when the case fixes it
  };
  const Case cases[] = {
      {"list without the package", [&] { publishWithoutPackage(); }, true},
      {"bad signature", [&] { publish(deb(), deb(), stranger); }, false},
      {"swapped package", [&] { publish(foreignDeb()); }, false},
      {"truncated download", [&] { publishTruncated(); }, false},
      // The user typed no address: nothing asks them to check one. (A 404 is a file missing from
      // the release, which sends the user to the release page, as the first case.)
      {"package gone from the server", [&] { publish(deb()); server.routes[kDeb].status = 410; }, false,
       QStringLiteral("The update was not found on the update server (HTTP 410). Try again later")},
  };
  for (const Case& c : cases) {
    server.routes.clear();
    server.requested.clear();
    openedPages.clear();
    prompts->failures.clear();
    prompts->banners.clear();
    c.arrange();
    download();
    EXPECT_FALSE(state()) << c.what;
    EXPECT_TRUE(updateFolder().isEmpty()) << c.what;
    EXPECT_EQ(openedPages.size(), c.releasePage ? 1 : 0) << c.what;
    if (c.releasePage) {
      // A package that its list does not name is never requested.
      EXPECT_EQ(server.count(kDeb), 0) << c.what;
      EXPECT_TRUE(prompts->failures.isEmpty()) << c.what;
      EXPECT_EQ(prompts->banners.last(),
                "The update file is not in the release. Download it from the release page.") << c.what;
    } else {
      EXPECT_EQ(prompts->failures.size(), 1) << c.what;
      // The EXPECT above does not stop the test, so first() must be kept off an empty list.
      if (!c.said.isEmpty() && !prompts->failures.isEmpty()) {
        EXPECT_EQ(prompts->failures.first(), c.said) << c.what;
      }
    }
    await(action().installUpdate());  // nothing is ready: nothing runs
  }
  // `elevated` is not cleared between cases, so this covers the install attempt of every one of
  // them.
  EXPECT_TRUE(elevated.isEmpty());
}

TEST_F(UpdateFlowTest, CancellingEndsSilentlyAndDiscardEmptiesTheFolder) {
  publish(deb());
  testing::Outcome<void> running;
  // watch starts the task without waiting for its end, which leaves a download in progress for the
  // cancel below to meet.
  auto watcher = testing::watch(action()._downloadUpdate(kTag, kDeb), &running);
  ASSERT_TRUE(state());
  // The dashboard's deck reaches the flow through its actions.
  const std::shared_ptr<LiveStatusActions> deck = makeLiveStatusActions(*container);
  deck->cancelUpdateDownload();
  // The cancelled task still has to finish, so the loop turns until it does before its traces are
  // checked.
  ASSERT_TRUE(testing::turnLoopUntilDone(running, 20000));
  EXPECT_FALSE(state());
  EXPECT_TRUE(prompts->failures.isEmpty());
  EXPECT_TRUE(updateFolder().isEmpty());

  // A cancelled download must not block a new one, though a ready one would.
  download();
  ASSERT_TRUE(isReady());
  deck->discardUpdate();
  // Checked without turning the loop: discarding takes effect before the call returns.
  EXPECT_FALSE(state());
  EXPECT_TRUE(updateFolder().isEmpty());
}

TEST_F(UpdateFlowTest, AnswersToTheOfferDecideWhatHappens) {
  const Json feed = Json::parse(R"({"tag_name": "v1.2.3", "body": "- fix"})");
  publish(deb());
  struct Case {
    const char* what;
    bool isUser;
    std::optional<bool> answer;
    bool installedCopy;
    bool autoCheckAfter;
    int pagesOpened;
    bool downloads;
  };
  // The same answer means different things. False turns the automatic check off only if that check
  // made the offer; from a user's own check it merely cancels. True downloads for an installed
  // copy and opens the release page for any other.
  const Case cases[] = {
      {"automatic, don't remind", false, false, true, false, 0, false},
      {"automatic, dismissed", false, std::nullopt, true, true, 0, false},
      {"user, cancelled", true, false, true, true, 0, false},
      {"not installed, download", true, true, false, true, 1, false},
      {"installed, update", false, true, true, true, 0, true},
  };
  for (const Case& c : cases) {
    // The first row switches the setting off, so each row starts by switching it on again.
    container->notifier(appSettingProvider).update([](AppSettingProps s) {
      s.autoCheckUpdate = true;
      return s;
    });
    openedPages.clear();
    server.requested.clear();
    prompts->announceAnswer = c.answer;
    installed = c.installedCopy;
    await(action().checkUpdateResultHandle(feed, c.isUser));
    // The feed is the same for each row, so the asset flag follows `installed`: the fourth row
    // gives "v1.2.3 asset=0 user=1".
    EXPECT_EQ(prompts->announced.last(),
              QStringLiteral("v1.2.3 asset=%1 user=%2").arg(c.installedCopy).arg(c.isUser)) << c.what;
    EXPECT_EQ(container->read(appSettingProvider).autoCheckUpdate, c.autoCheckAfter) << c.what;
    // Rows without a download pass at once; the last one waits for its download to be ready or
    // dropped.
    ASSERT_TRUE(turnLoopUntil([&] { return !state() || isReady(); }, 20000)) << c.what;
    EXPECT_EQ(openedPages.size(), c.pagesOpened) << c.what;
    EXPECT_EQ(!server.requested.isEmpty(), c.downloads) << c.what;
    EXPECT_EQ(isReady(), c.downloads) << c.what;
    // A ready update left here would turn a later row's download into a no-op.
    container->notifier(updateDownloadStateProvider).setValue(std::nullopt);
  }

  await(action().checkUpdateResultHandle(std::nullopt, true));
  await(action().checkUpdateResultHandle(std::nullopt, false));
  // Two empty results, one alert: only the user's own check reports that there is nothing new.
  EXPECT_EQ(prompts->alerts, QStringList{"Check for updates: The app is already up to date"});
}

TEST_F(UpdateFlowTest, TheAutomaticCheckIsQuietOnFailureAndOffOnRequest) {
  server.routes["/native-client-release.php"] = test::ReleaseRoute{500, "text/plain", "down"};
  EXPECT_FALSE(await(action().autoCheckUpdate()));
  EXPECT_TRUE(prompts->failures.isEmpty());
  EXPECT_TRUE(prompts->alerts.isEmpty());
  container->notifier(appSettingProvider).update([](AppSettingProps s) {
    s.autoCheckUpdate = false;
    return s;
  });
  // Drops the failed request from above, so an empty list afterwards proves that the disabled
  // check never reached the server.
  server.requested.clear();
  EXPECT_FALSE(await(action().autoCheckUpdate()));
  EXPECT_TRUE(server.requested.isEmpty());
}

TEST(UpdateProgress, AboutAHundredReportsAndAlwaysTheLastByte) {
  struct Case {
    qint64 size;
    qint64 chunk;
    bool totalKnown;
    int published;
  };
  // With a known total the step is a hundredth of it: 10,000,000 bytes in chunks of 10,000 make
  // 1000 reports, of which every tenth is published. Without a total it is one per MiB, so 160
  // chunks of 65536 bytes publish 10.
  const Case cases[] = {
      {10'000'000, 10'000, true, 100},
      {10'000'001, 10'000, true, 101},  // the last byte is never skipped
      {10 * 1048576, 65536, false, 10},
      {150, 1, true, 150},  // a step of one byte publishes every report
  };
  for (const Case& c : cases) {
    UpdateProgressThinning thinning;
    int published = 0;
    // Runs while a chunk still starts before the end, and min() clips the last one. For 10,000,001
    // bytes, report 1001 starts at 10,000,000 and carries the single byte left.
    for (qint64 received = c.chunk; received - c.chunk < c.size; received += c.chunk) {
      const qint64 at = std::min(received, c.size);
      // accept returns whether to publish, added as 0 or 1; a total of 0 means unknown.
      published += thinning.accept(at, c.totalKnown ? c.size : 0);
    }
    EXPECT_EQ(published, c.published) << c.size << " in " << c.chunk;
  }
}

}  // namespace
}  // namespace ov
