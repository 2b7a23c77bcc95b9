#include <QDateTime>
#include <QFile>

#include <vector>

#include "app/common/function.h"
#include "app/providers/actions/store.h"
#include "app/providers/actions/system.h"
#include "app/providers/actions/theme.h"
#include "tests/app/providers/resources/resources_fixture.h"

namespace ov::test {
namespace {

// Keeps the configs in the order they were saved, so the length of the list counts the writes and
// its entries show what each write contained.
class RecordingSettingsStore final : public SettingsStore {
 public:
  QCoro::Task<void> saveConfig(const Config& config) override {
    saved << config;
    co_return;
  }
  QList<Config> saved;
};

// Parent folders are created first because QFile::open does not make them. The ASSERT returns only
// from this helper, so a caller goes on after a failed open.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

// The store action in the profiles environment, with the desktop's exit recorded.
class StoreActionTest : public ResourcesTest {
 protected:
  StoreActionTest() {
    // The environment is read from the old container because the new one, made below, is
    // overridden with this same value.
    const auto environment = container().read(profilesEnvironmentProvider);
    // Both subscriptions belong to the container about to be replaced, so they are dropped before
    // the swap and taken again on the new container.
    profilesBinding = ProviderSubscription();
    currentIdWatch = ProviderSubscription();
    ports->settingsStore = settings;
    ports->closeCore = []() -> QCoro::Task<void> { co_return; };
    // Recording the code instead of exiting keeps the test process alive to check what the clear
    // left behind.
    ports->exitProcess = [this](int code) { exitCodes << code; };
    globalState().setContainer(std::make_unique<ProviderContainer>(
        QList<StateOverride>{profilesEnvironmentProvider.overrideWithValue(environment),
                             systemPortsProvider.overrideWithValue(ports)}));
    currentIdWatch = container().listen(currentProfileIdProvider, [](const auto&, const auto&) {});
    profilesBinding = bindProfilesCopy(container(), *profiles);
  }
  StoreAction& store() { return *container().read(storeActionProvider); }
  // The caller's id replaces the one the profile was made with, so a test can build the matching
  // file and folder names.
  void addProfile(qint64 id) {
    Profile p = Profile::normal(QStringLiteral("p%1").arg(id));
    p.id = id;
    profiles->put(p);
    settle();
  }

  std::shared_ptr<RecordingSettingsStore> settings = std::make_shared<RecordingSettingsStore>();
  std::shared_ptr<SystemPorts> ports = std::make_shared<SystemPorts>();
  QList<int> exitCodes;
};

// The calls come at 0, 100, 200, 300 and 400 ms. At 500 ms nothing may be saved yet; at 1100 ms,
// 700 ms after the last call, there must be exactly one save, holding 5000.
TEST_F(StoreActionTest, ABurstOfChangesIsSavedOnceWithTheLastState) {
  FakeClock clock;
  ScopedAppClock scope(clock);
  for (int i = 1; i <= 5; ++i) {
    container().notifier(appSettingProvider).update([i](AppSettingProps p) {
      p.delayTestTimeout = 1000 * i;  // any field; the last value must reach the file
      return p;
    });
    store().savePreferencesDebounce();
    clock.advance(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(settings->saved.isEmpty());
  clock.advance(std::chrono::milliseconds(600));
  ASSERT_EQ(settings->saved.size(), 1);
  EXPECT_EQ(settings->saved[0].appSettingProps.delayTestTimeout, 5000);
}

TEST_F(StoreActionTest, ClearingForgetsEveryProfileOnTheCoreDropsAWaitingSaveAndExits) {
  FakeClock clock(QDateTime::currentMSecsSinceEpoch() * 1000);  // ids are made from the wall clock
  ScopedAppClock scope(clock);
  addProfile(3);
  const QString root = appPath().getProvidersRootPath();
  // Only positive numbers count as ids: "abc" and "0" are left out, "12" is found by its folder
  // alone, and "3" is both a folder and a listed profile but must appear once.
  for (const char* name : {"12", "abc", "0", "3"}) QDir().mkpath(root + u'/' + QString::fromLatin1(name));
  touch(root + QStringLiteral("/44"));  // a file, not a profile's folder
  touch(appPath().getProfilePath(3));
  // Leaves a save pending when the clear starts; the last check shows that it never ran.
  store().savePreferencesDebounce();

  EXPECT_EQ(store()._profileIdsToClear(), (QList<qint64>{3, 12}));
  ov::testing::Outcome<void> clearing;
  auto running = ov::testing::watch(store().handleClear(), &clearing);
  // The deadline runs on real time, unlike the fake clock. Each round runs the work due on the
  // fake clock and then Qt's own events, as the clear may wait for either; one that never finishes
  // fails the assertion below instead of hanging.
  QDeadlineTimer deadline(30000);
  while (!clearing.done && !deadline.hasExpired()) {
    clock.flush();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ASSERT_TRUE(clearing.done);
  ov::testing::rethrowIfFailed(clearing);
  // Compared as sets, so the order in which the core is told does not matter.
  EXPECT_EQ(QSet<qint64>(core->cleared.begin(), core->cleared.end()), (QSet<qint64>{3, 12}));
  EXPECT_FALSE(QFileInfo::exists(appPath().profilesPath()));
  EXPECT_EQ(exitCodes, QList<int>{0});
  // Five seconds is well past the debounce, which the burst test sees fire within 700 ms.
  clock.advance(std::chrono::seconds(5));
  EXPECT_TRUE(settings->saved.isEmpty()) << "nothing is written after the data is gone";
}

TEST_F(StoreActionTest, WithoutAProvidersFolderOnlyTheListedProfilesAreCleared) {
  addProfile(8);
  addProfile(9);
  ASSERT_FALSE(QFileInfo::exists(appPath().getProvidersRootPath()));
  EXPECT_EQ(store()._profileIdsToClear(), (QList<qint64>{8, 9}));
}

TEST_F(StoreActionTest, TheSweepDeletesOnlyFilesNoRecordOwns) {
  addProfile(5);
  Script owned = Script::create(u"owned"_qs);
  storeScript(owned);
  const AppPath& paths = appPath();
  // One file for each kind of owner: profile 5, its providers folder, and the stored script.
  const QStringList kept = {paths.getProfilePath(5), paths.getProvidersRootPath() + QStringLiteral("/5/rules/x"),
                            paths.getScriptPath(QString::number(owned.id))};
  // The same kinds of path under ids without a record (6 and 77), plus a provider cache file that
  // nothing refers to.
  const QStringList orphans = {paths.getProfilePath(6), paths.getProvidersRootPath() + QStringLiteral("/6/rules/x"),
                               paths.getScriptPath(QStringLiteral("77")),
                               paths.getProviderCachePath(QStringLiteral("0123abcd"))};
  for (const QString& path : kept + orphans) touch(path);

  await(store().shakingStore());
  for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  for (const QString& path : orphans) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  // The folder itself must go, not just the file inside it.
  EXPECT_FALSE(QFileInfo::exists(paths.getProvidersRootPath() + QStringLiteral("/6")));
  // Nothing left to sweep: ends normally and deletes nothing.
  await(store().shakingStore());
  for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

// ---------------------------------------------------------------------------------------------

class FakeFrames final : public FrameSource {
 public:
  bool framesEnabled() const override { return true; }
  void addPostFrameCallback(std::function<void()> callback) override { callbacks << std::move(callback); }
  void requestFrame() override { ++requested; }
  void drawFrame() {
    // The list is moved out before the callbacks run, so one that registers another callback adds
    // it to the next frame and does not change the list being walked.
    const auto pending = std::move(callbacks);
    callbacks.clear();
    for (const auto& callback : pending) callback();
  }
  QList<std::function<void()>> callbacks;
  int requested = 0;
};

class ThemeActionTest : public ::testing::Test {
 protected:
  // The reader looks at the field each time it is called, so a test can change the platform's
  // brightness after the container is built.
  ThemeActionTest()
      : container({platformBrightnessReaderProvider.overrideWithValue(
            std::function<Brightness()>([this] { return platform; }))}) {
    watches.push_back(container.listen(viewSizeProvider, [](const auto&, const auto&) {}));
    watches.push_back(container.listen(systemBrightnessProvider, [](const auto&, const auto&) {}));
  }
  ThemeAction& theme() { return *container.read(themeActionProvider); }

  // The order of these members matters: the clock and the brightness exist before the container is
  // built, and the watches, declared last, are released before it is destroyed.
  FakeClock clock;
  ScopedAppClock scope{clock};
  Brightness platform = Brightness::light;
  ProviderContainer container;
  std::vector<ProviderSubscription> watches;
};

TEST_F(ThemeActionTest, TheLastViewSizeOfAFrameIsStoredAfterIt) {
  FakeFrames frames;
  // The global now points at a local object, so it must be restored before this test returns. An
  // ASSERT in between could return early and leave it dangling.
  FrameSource* previous = setFrameSource(&frames);
  theme().updateViewSize(QSizeF(800, 600));
  theme().updateViewSize(QSizeF(1024, 700));
  EXPECT_EQ(container.read(viewSizeProvider), QSizeF(0, 0)) << "not during the frame";
  EXPECT_EQ(frames.requested, 0) << "no frame is asked for";
  frames.drawFrame();
  EXPECT_EQ(container.read(viewSizeProvider), QSizeF(1024, 700));
  setFrameSource(previous);
}

TEST_F(ThemeActionTest, TheBrightnessIsReadWhenTheWriteRunsAlsoBeforeFramesAreReady) {
  FrameSource* previous = setFrameSource(nullptr);
  platform = Brightness::dark;
  theme().updateBrightness();
  platform = Brightness::light;  // changed before the write runs: the write reads this one
  EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::dark) << "not written yet (the initial value)";
  // Without a frame source the write waits for the clock instead of a frame. A brightness captured
  // at the call would give dark here.
  clock.flush();
  EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::light);
  setFrameSource(previous);
}

}  // namespace
}  // namespace ov::test
