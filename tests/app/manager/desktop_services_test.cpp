#include "app/manager/app_icons.h"
#include "app/manager/auto_launch.h"
#include "app/manager/system_fonts.h"
#include "app/manager/wifi_ssid.h"

#include "app/common/clock.h"
#include "app/common/print.h"
#include "app/common/task_runner.h"
#include "app/providers/config.h"
#include "platform/native/desktop_integration.h"
#include "platform/os/systemd_service_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ov {
namespace {

using namespace std::chrono_literals;
using testing::await;

// Collects the app log's lines for the life of the scope.
struct Logged {
  Logged() {
    commonPrint().attach([this](const CommonPrint::Entry& e) { lines.append({e.level, e.payload}); });
  }
  // The attached callback writes into this object, so it has to go before lines does; a
  // destructor's body runs before the members are destroyed.
  ~Logged() { commonPrint().detach(); }
  // The level must match exactly, the text may stand anywhere in the line.
  bool has(LogLevel level, const QString& text) const {
    for (const auto& [l, payload] : lines)
      if (l == level && payload.contains(text)) return true;
    return false;
  }
  QList<std::pair<LogLevel, QString>> lines;
};

// ---- autostart -------------------------------------------------------------------------------

// The desktop's real autostart entries in a fresh config home; every change is counted.
class AutostartTest : public ::testing::Test {
 protected:
  // Commands get a default-made output as their answer. The paths must be filled in before the
  // desktop object is built from them, which is why that member is an optional emplaced last.
  AutostartTest() : commands([](const std::vector<std::string>&) { return ovplat::CommandOutput{}; }) {
    paths.configHome = QFile::encodeName(home.path() + "/config").toStdString();
    paths.dataHome = QFile::encodeName(home.path() + "/data").toStdString();
    desktop.emplace(commands, paths);
  }
  // Both callbacks hold this, so an AutoLaunch made from the entry must not outlive the fixture. A
  // change is noted before it is tried, so changes counts failed attempts too.
  AutostartEntry entry() {
    return AutostartEntry{
        [this]() -> QCoro::Task<bool> { co_return desktop->isAutostartEnabled("OstrelVeltra", kExe); },
        [this](bool enabled) -> QCoro::Task<bool> {
          changes.append(enabled);
          co_return desktop->setAutostart("OstrelVeltra", "OstrelVeltra", kExe, enabled);
        },
    };
  }
  QString entryFile() const { return home.path() + "/config/autostart/OstrelVeltra.desktop"; }

  // The space in the folder name is deliberate input: the Exec line has to put such a path in
  // quotes.
  static constexpr const char* kExe = "/opt/Ostrel Veltra/OstrelVeltra";
  QTemporaryDir home;
  ovplat::FakeCommandRunner commands;
  ovplat::native::DesktopPaths paths;
  // Declared after the runner and the paths it is built from, so it is destroyed before them.
  std::optional<ovplat::native::DesktopIntegration> desktop;
  QList<bool> changes;
};

TEST_F(AutostartTest, TheEntryIsWrittenOnceAndRemovedAgain) {
  AutoLaunch autoLaunch(entry());
  EXPECT_FALSE(await(autoLaunch.isEnable()));
  await(autoLaunch.updateStatus(true));
  // The entry already exists, so this call must not reach the setter: changes stays at one true.
  await(autoLaunch.updateStatus(true));
  EXPECT_EQ(changes, QList<bool>{true});
  EXPECT_TRUE(await(autoLaunch.isEnable()));
  QFile file(entryFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Exec=\"/opt/Ostrel Veltra/OstrelVeltra\"\n"));
  file.close();

  await(autoLaunch.updateStatus(false));
  // The same holds for switching off: with the entry gone, a second false adds nothing to changes.
  await(autoLaunch.updateStatus(false));
  EXPECT_EQ(changes, (QList<bool>{true, false}));
  EXPECT_FALSE(QFile::exists(entryFile()));
}

TEST_F(AutostartTest, AFailedChangeFailsItsCallerOnlyAndTheNextOneRuns) {
  AutoLaunch autoLaunch(entry());
  // A file where the autostart folder belongs: the entry cannot be written.
  QDir().mkpath(home.path() + "/config");
  QFile blocker(home.path() + "/config/autostart");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THROW(await(autoLaunch.updateStatus(true)), std::runtime_error);
  // With the blocking file gone the folder can be made, so the same AutoLaunch must now succeed; a
  // queue left stuck by the earlier exception would show here.
  ASSERT_TRUE(QFile::remove(home.path() + "/config/autostart"));
  await(autoLaunch.updateStatus(true));
  EXPECT_TRUE(QFile::exists(entryFile()));
  // Two trues: the failed attempt was noted before it threw, and the second one was not skipped as
  // already done.
  EXPECT_EQ(changes, (QList<bool>{true, true}));
}

// Each update reads the present state and then changes it if needed, so reads must not overlap. If
// all three read false at the start, the switch-off would find nothing to do and changes would
// lack its false.
TEST(AutoLaunchQueue, ChangesRunOneAtATimeInCallOrder) {
  bool present = false;
  QList<bool> changes;
  int reading = 0;
  int overlapping = 0;
  Completer<void> gate;
  AutoLaunch autoLaunch(AutostartEntry{
      [&]() -> QCoro::Task<bool> {
        // A count above one means a second read began while an earlier one was still waiting at
        // the gate.
        if (++reading > 1) ++overlapping;
        co_await gate.future();
        --reading;
        co_return present;
      },
      [&](bool enabled) -> QCoro::Task<bool> {
        changes.append(enabled);
        present = enabled;
        co_return true;
      },
  });
  testing::Outcome<void> first, second, third;
  // The calls are made left to right, and that order is the one the changes must keep.
  auto on = autoLaunch.updateStatus(true), off = autoLaunch.updateStatus(false), onAgain = autoLaunch.updateStatus(true);
  auto a = testing::watch(std::move(on), &first);
  auto b = testing::watch(std::move(off), &second);
  auto c = testing::watch(std::move(onAgain), &third);
  // The first read is still held at the gate, so no change may have been made yet.
  EXPECT_TRUE(changes.isEmpty());
  gate.complete();
  // The test runs no event loop between opening the gate and this check, so the whole queue has to
  // finish within complete().
  EXPECT_TRUE(first.done && second.done && third.done);
  EXPECT_EQ(changes, (QList<bool>{true, false, true}));
  EXPECT_EQ(overlapping, 0);
}

// ---- app icons -------------------------------------------------------------------------------

// Icons from image files in a folder: a program whose file is missing has no icon; a program
// named in `failing` fails to extract. Every extraction is counted and may be held at a gate.
class FolderIconSource final : public AppIconSource {
 public:
  explicit FolderIconSource(QString folder) : _folder(std::move(folder)) {}
  // The running count goes up before the gate and down after it, ahead of the throw, so a failing
  // extraction leaves it balanced too. Without a gate nothing waits.
  QCoro::Task<std::optional<QString>> loadIconFile(QString id) override {
    extractions.append(id);
    maxRunning = std::max(maxRunning, ++running);
    if (gate) co_await gate->future();
    --running;
    if (failing.contains(id)) throw std::runtime_error("icon extraction failed");
    // The empty id stands for the default icon. Other ids are looked up by file name alone:
    // /usr/bin/firefox becomes firefox.png in the folder.
    const QString file = _folder + "/" + (id.isEmpty() ? QStringLiteral("default") : QFileInfo(id).fileName()) + ".png";
    if (!QFile::exists(file)) co_return std::nullopt;
    co_return file;
  }
  QList<QString> extractions;
  QList<QString> failing;
  std::optional<Completer<void>> gate;
  int running = 0;
  int maxRunning = 0;

 private:
  QString _folder;
};

class AppIconTest : public ::testing::Test {
 protected:
  AppIconTest() {
    for (const char* name : {"default", "firefox", "curl"}) {
      QImage image(4, 4, QImage::Format_ARGB32);
      // The red channel holds the name's first letter, so one pixel tells which file an icon came
      // from: 102 for firefox, 100 for default, 99 for curl. PNG keeps the value exactly.
      image.fill(qRgb(name[0], 10, 20));
      image.save(dir.path() + "/" + name + ".png");
    }
  }
  QTemporaryDir dir;
  FolderIconSource source{dir.path()};
};

TEST_F(AppIconTest, TwentyRowsAskingForOneProgramExtractItOnce) {
  source.gate.emplace();
  // Sized once and not grown afterwards, because each watcher keeps a pointer to its element.
  std::vector<testing::Outcome<AppIcon>> outcomes(20);
  std::vector<QCoro::Task<void>> rows;
  const QString firefox = "/usr/bin/firefox";
  for (auto& outcome : outcomes) {
    auto icon = source.getPackageIcon(firefox);
    rows.push_back(testing::watch(std::move(icon), &outcome));
  }
  // The gate opens after all twenty have asked, so the later nineteen had to join an extraction
  // still under way rather than find a finished icon.
  source.gate->complete();
  EXPECT_EQ(source.extractions, QList<QString>{"/usr/bin/firefox"});
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome.done && *outcome.value);
    EXPECT_EQ(*outcome.value, *outcomes[0].value);
  }
  EXPECT_EQ(qRed((*outcomes[0].value)->pixel(0, 0)), 'f');
}

TEST_F(AppIconTest, AProgramWithoutAnIconGetsTheDefaultButNoOwnIcon) {
  // An empty optional means the program has not been looked up yet; further down, an optional
  // holding null means it was looked up and has no icon of its own.
  EXPECT_EQ(source.getCachedOwnPackageIcon("/usr/bin/noicon"), std::nullopt);
  const AppIcon icon = await(source.getPackageIcon("/usr/bin/noicon"));
  const AppIcon standard = await(source.getPackageIcon(""));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon, standard);
  EXPECT_EQ(await(source.getOwnPackageIcon("/usr/bin/noicon")), nullptr);
  EXPECT_EQ(source.getCachedOwnPackageIcon("/usr/bin/noicon"), std::optional<AppIcon>(nullptr));
  // A program with an icon has it as its own; the empty id never has one.
  const AppIcon curl = await(source.getOwnPackageIcon("/usr/bin/curl"));
  ASSERT_TRUE(curl);
  EXPECT_NE(curl, standard);
  EXPECT_EQ(source.getCachedOwnPackageIcon("/usr/bin/curl"), std::optional<AppIcon>(curl));
  EXPECT_EQ(await(source.getOwnPackageIcon("")), nullptr);
  // Three extractions serve all the calls above: the missing program's, the default's it fell back
  // to, and curl's. Asking for the own icon of noicon or of the empty id adds none.
  EXPECT_EQ(source.extractions, (QList<QString>{"/usr/bin/noicon", "", "/usr/bin/curl"}));
}

TEST_F(AppIconTest, AFailedExtractionGivesTheDefaultIconAndIsNotRetried) {
  Logged logged;
  source.failing = {"/usr/bin/broken"};
  const AppIcon icon = await(source.getPackageIcon("/usr/bin/broken"));
  EXPECT_EQ(icon, await(source.getPackageIcon("")));
  // The second request gets the same default icon, and the count below stays at one: a failure is
  // remembered like a result.
  EXPECT_EQ(await(source.getPackageIcon("/usr/bin/broken")), icon);
  EXPECT_EQ(source.extractions.count("/usr/bin/broken"), 1);
  EXPECT_TRUE(logged.has(LogLevel::info, "app icon /usr/bin/broken: "));
}

TEST_F(AppIconTest, AtMostEightExtractionsRunAtOnce) {
  source.gate.emplace();
  std::vector<testing::Outcome<AppIcon>> outcomes(12);
  std::vector<QCoro::Task<void>> rows;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    // None of these programs has a file in the folder, so each request ends with the default icon.
    const QString program = QStringLiteral("/opt/p%1").arg(qulonglong(i));
    auto icon = source.getPackageIcon(program);
    rows.push_back(testing::watch(std::move(icon), &outcomes[i]));
  }
  // Twelve were asked for and the gate is shut, so eight are inside an extraction and four wait
  // for a place.
  EXPECT_EQ(source.running, 8);
  source.gate->complete();
  // The four that waited, and the fallback to the default, must not push the peak above the bound
  // once places come free.
  EXPECT_EQ(source.maxRunning, 8);
  for (const auto& outcome : outcomes) EXPECT_TRUE(outcome.done && *outcome.value);  // all fell back to the default
}

TEST(AppIconIds, TheProcessPathElseTheProcessName) {
  Metadata m;
  m.process = "curl";
  // The bare name serves as the id just as long as no path is known; once the path is set it wins.
  EXPECT_EQ(appIconIdOf(m), "curl");
  m.processPath = "/usr/bin/curl";
  EXPECT_EQ(appIconIdOf(m), "/usr/bin/curl");
}

TEST(AppIconIds, TheEdgeFollowsTheLargestPixelRatioRoundedUp) {
  // The edge is 52 times the ratio, rounded up, with ratios below 1 counted as 1: 0.5 gives 52,
  // 1.5 gives 78, and 1.01 gives 52.52 and so 53.
  for (const auto& [ratio, edge] : {std::pair{0.5, 52u}, {1.0, 52u}, {1.5, 78u}, {2.25, 117u}, {1.01, 53u}})
    EXPECT_EQ(appIconEdge(ratio), edge) << ratio;
}

TEST(DesktopAppIcons, TheNativeExtractionGetsTheCacheFolderAndTheEdge) {
  QList<std::tuple<QString, quint32, QString>> calls;
  DesktopAppIconSource source(
      [&](QString program, quint32 size, QString folder) -> QCoro::Task<std::optional<QString>> {
        calls.append({program, size, folder});
        co_return std::nullopt;
      },
      [] { return QStringLiteral("/home/u/.cache/OstrelVeltra"); }, [] { return 2.0; });
  const QString curl = "/usr/bin/curl";
  EXPECT_EQ(await(source.loadIconFile(curl)), std::nullopt);
  ASSERT_EQ(calls.size(), 1);
  // The ratio of 2.0 makes the edge 104, and the source adds its own app_icons folder to the cache
  // folder it was given.
  EXPECT_EQ(calls[0], std::make_tuple(QString("/usr/bin/curl"), 104u, QString("/home/u/.cache/OstrelVeltra/app_icons")));
}

// ---- Wi-Fi name and fonts --------------------------------------------------------------------

TEST(WifiSsid, TheNameOrNoneWhenItCannotBeRead) {
  Logged logged;
  WifiSsidManager home([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("Home"); });
  EXPECT_EQ(await(home.getSsid()), std::optional<QString>("Home"));
  WifiSsidManager failing([]() -> QCoro::Task<std::optional<QString>> {
    throw std::runtime_error("nmcli failed: not running");
    // Not reached, but a co_return is what makes the lambda a coroutine: the exception is then
    // kept in the task and comes out when it is awaited, not at the call.
    co_return std::nullopt;
  });
  EXPECT_EQ(await(failing.getSsid()), std::nullopt);
  EXPECT_TRUE(logged.has(LogLevel::warning, "Unable to read the Wi-Fi SSID: nmcli failed: not running"));
}

TEST(SystemFonts, TheFamiliesOrAnEmptyListWithAWarning) {
  Logged logged;
  EXPECT_EQ(await(loadSystemFontFamilies([]() -> QCoro::Task<QList<QString>> { co_return QList<QString>{"Noto Sans", "Noto Serif"}; })),
            (QList<QString>{"Noto Sans", "Noto Serif"}));
  // A failure to list the fonts must not reach the caller; it gets an empty list and the reason
  // goes to the log.
  EXPECT_TRUE(await(loadSystemFontFamilies([]() -> QCoro::Task<QList<QString>> {
                throw std::runtime_error("fontconfig's fc-list is not installed");
                co_return QList<QString>{};
              })).isEmpty());
  EXPECT_TRUE(logged.has(LogLevel::warning, "loadSystemFontFamilies: fontconfig's fc-list is not installed"));
}

}  // namespace
}  // namespace ov
