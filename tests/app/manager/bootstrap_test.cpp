/*
 * Runs Bootstrap against services that record the name of every step, and compares the record with
 * the expected order. main performs the start and returns false when it fails or the data folder
 * belongs to another process; attach then asks its questions, starts the core and opens the in-app
 * log. The later tests also use DesktopStart with the real global container, log and proxy
 * factory. These are process-wide, so each test that changes them has to put them back.
 */
#include "app/manager/bootstrap.h"
#include "tests/app/manager/recording_services.h"

#include "app/models/theme_props.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/common/print.h"
#include "app/manager/desktop_start.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "toolkit/widgets/build_error.h"

namespace ov {
namespace {

using testing::RecordingServices;

// The order is part of the contract: the data lock is taken before the settings are read or
// migrated, and the container exists before profiles are loaded into the app. The list is for
// default settings; a start that corrects them has an additional saveConfig.
const QStringList kStart{"installPreferencesStore", "initNativeLibrary", "initSystem",   "createSingletons",
                         "systemSeedColours",       "systemAccentColour", "acquireDataLock", "packageInfo",
                         "configMap",               "migrate",            "evaluateBootGuard", "platformBrightness",
                         "createContainer",         "setDynamicColours",  "loadProfiles",      "loadLocale",
                         "initWindow",              "trustCoreRoots",     "bindHttp",          "showRootView"};

// This is the order when the window exists, the user agrees to the disclaimer and no port was
// reset. The questions come before the profile update, the update check and the core, and
// attachLog closes the sequence.
const QStringList kAttach{"updateTray",       "autoLaunch off",     "showWindow",             "preferencesOpened",
                          "requestDisclaimerConsent", "recordDisclaimerAccepted", "autoUpdateProfiles",
                          "settleUpdateDownloads", "autoCheckUpdate", "startCore",        "initializeAccount",  "initStatus",             "setInitialised",
                          "autoUpdateResources", "autoUpdateModules", "completeBootGuard", "refreshLocationPermissions",
                          "attachLog"};

// Whether the task failed: waiting on a failing task directly never returns here.
QCoro::Task<bool> failed(QCoro::Task<void> task) {
  // Only runtime_error counts as the expected failure; an exception of another type still leaves
  // this function and fails the test.
  try {
    co_await std::move(task);
  } catch (const std::runtime_error&) {
    co_return true;
  }
  co_return false;
}

// Gives the steps following the first occurrence of name: for a, b, c and the name b it gives c.
// For a name that was never recorded, indexOf is -1 and the whole list comes back, so a comparison
// with a short expected list still fails.
QStringList after(const QStringList& steps, const QString& name) { return steps.mid(steps.indexOf(name) + 1); }

class BootstrapTest : public ::testing::Test {
 protected:
  // The flag and the environment variable outlive a test. Clearing them in the destructor covers
  // tests that an ASSERT ended early.
  ~BootstrapTest() override {
    globalState().isAttached = false;
    qunsetenv("HARBEX_ACCEPT_DISCLAIMER");
  }
  bool start() {
    auto running = bootstrap.main();
    return QCoro::waitFor(running);
  }
  void attach() {
    auto attaching = bootstrap.attach();
    QCoro::waitFor(attaching);
  }
  // Has to be declared before bootstrap, which is built from it: members are constructed in this
  // order and destroyed in reverse, so the services outlive their user.
  RecordingServices s;
  Bootstrap bootstrap{s, s};
};

TEST_F(BootstrapTest, AStartRunsEveryStepInItsOrderAndShowsTheRootView) {
  ASSERT_TRUE(start());
  EXPECT_EQ(s.steps, kStart);
  // Default settings: no port to normalise, a closed controller without a secret.
  EXPECT_TRUE(s.saved.isEmpty());
  EXPECT_FALSE(bootstrap.failure());
  EXPECT_EQ(globalState().packageInfo().appName, QStringLiteral("OstrelVeltra"));
}

TEST_F(BootstrapTest, AnotherOwnerOfTheDataFolderEndsTheProcessWithZeroBeforeAnythingIsRead) {
  s.lockFree = false;
  EXPECT_FALSE(start());
  EXPECT_EQ(s.exitCode, 0);
  // The comparison is with the whole remainder, so neither packageInfo nor configMap may run once
  // the lock is refused.
  EXPECT_EQ(after(s.steps, "acquireDataLock"), QStringList{"exitProcess"});
  EXPECT_FALSE(s.shownFailure);
  // A second instance is a normal end, not an error: main returns false, but no failure is kept or
  // shown.
  EXPECT_FALSE(bootstrap.failure());
}

// A failing step ends the start there: nothing after it runs and the init-error app shows the
// error with a trace that names where the start was.
TEST_F(BootstrapTest, AFailingStepShowsTheInitErrorAppInsteadOfRunningOn) {
  // Each row pairs the step that throws with the name the trace gives to that place, which often
  // differs from the step's name.
  const struct {
    const char* step;
    const char* traced;
  } cases[] = {{"initNativeLibrary", "OrvaneLib.init"}, {"initSystem", "System.init"},
               {"configMap", "stored settings"},      {"migrate", "Migration.run"},
               {"evaluateBootGuard", "BootGuard.evaluate"}, {"createContainer", "state container"},
               {"loadProfiles", "ProfilesDao.query"}, {"loadLocale", "locale"},
               {"initWindow", "Window.init"},         {"bindHttp", "HTTP overrides"},
               {"showRootView", "root view"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // Fresh objects for each row, since the recorded steps and the kept failure would otherwise
    // carry over from the row before.
    RecordingServices services;
    services.failAt = c.step;
    Bootstrap boot(services, services);
    auto running = boot.main();
    EXPECT_FALSE(QCoro::waitFor(running));
    // The failing step itself is in the record, and showInitFailure must be the only thing after
    // it.
    EXPECT_EQ(after(services.steps, c.step), QStringList{"showInitFailure"});
    ASSERT_TRUE(services.shownFailure);
    EXPECT_EQ(services.shownFailure->error, QStringLiteral("broken ") + c.step);
    const QStringList trace = services.shownFailure->stackTrace.split('\n');
    // The first line of the trace is the exception's type, then come the places. For configMap it
    // begins with "std::runtime_error" and "  at stored settings", and it ends with "  at main".
    EXPECT_EQ(trace.value(0), QStringLiteral("std::runtime_error"));
    // Innermost first, the entry point last.
    EXPECT_EQ(trace.value(1), QStringLiteral("  at ") + c.traced);
    EXPECT_EQ(trace.last(), QStringLiteral("  at main"));
    ASSERT_TRUE(boot.failure());
  }
}

TEST_F(BootstrapTest, AnUnusableStoredMixedPortIsNotedOnTheRawDocumentAndSavedOnceAfterTheMigration) {
  const struct {
    // "abc" is not a number and 70000 is above the highest port, 65535, so both are noted. 7891 is
    // usable. The null patch stands for a document with no patch section at all.
    Json patch;
    std::optional<Json> notice;
  } cases[] = {
      {Json{{"mixed-port", "abc"}}, Json("abc")},
      {Json{{"mixed-port", 70000}}, Json(70000)},
      {Json{{"mixed-port", 7891}}, std::nullopt},
      {Json(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.patch.dump());
    RecordingServices services;
    services.rawConfig = c.patch.is_null() ? Json::object() : Json{{"patchClashConfig", c.patch}};
    Bootstrap boot(services, services);
    auto running = boot.main();
    ASSERT_TRUE(QCoro::waitFor(running));
    // The notice keeps the stored value in its own type, text or number, and not the port that
    // replaces it, so the user can be told what was rejected.
    EXPECT_EQ(boot.pendingMixedPort(), c.notice);
    if (c.notice) {
      EXPECT_EQ(services.saved.size(), 1);
      // The save directly follows the migration. Together with the count of one, this shows that
      // the correction is not written before the migration and again after it.
      EXPECT_EQ(after(services.steps, "migrate").value(0), QStringLiteral("saveConfig"));
    } else {
      EXPECT_TRUE(services.saved.isEmpty());
    }
  }
}

TEST_F(BootstrapTest, TheControllerSecretIsCompletedAndSavedOnlyWhenItChanges) {
  Config open = Config::defaultDocument();
  open.patchClashConfig.externalController = ExternalControllerStatus::open;
  Config closedWithSecret = Config::defaultDocument();
  closedWithSecret.patchClashConfig.secret = QStringLiteral("leftover");
  Config openWithSecret = open;
  openWithSecret.patchClashConfig.secret = QStringLiteral("kept");
  // An open controller needs a secret and gets one if it is empty; a closed one must have none, so
  // a leftover is cleared. An open controller that already has a secret keeps it, and nothing is
  // written.
  const struct {
    const char* name;
    Config config;
    std::optional<QString> savedSecret;  // none: nothing saved
  } cases[] = {{"open, empty", open, QString("generated")},
               {"closed, set", closedWithSecret, QString()},
               {"open, set", openWithSecret, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServices services;
    services.migrated = c.config;
    Bootstrap boot(services, services);
    auto running = boot.main();
    ASSERT_TRUE(QCoro::waitFor(running));
    if (!c.savedSecret) {
      EXPECT_TRUE(services.saved.isEmpty());
      continue;
    }
    ASSERT_EQ(services.saved.size(), 1);
    // This save comes one step later than that of a corrected port: after the boot guard, not
    // right after the migration.
    EXPECT_EQ(after(services.steps, "evaluateBootGuard").value(0), QStringLiteral("saveConfig"));
    const QString secret = services.saved[0].patchClashConfig.secret;
    // "generated" is only a marker in the table. The real secret is random, so its form is
    // checked: exactly 16 ASCII letters or digits.
    if (*c.savedSecret == QStringLiteral("generated"))
      EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{16}$").match(secret).hasMatch()) << secret.toStdString();
    else
      EXPECT_EQ(secret, *c.savedSecret);
  }
}

TEST_F(BootstrapTest, TheSystemColoursFallBackToTheDefaultAccentWhenTheSystemGivesNone) {
  // Failing to read the system's seed colours must not end the start, unlike the steps that lead
  // to the init-error app. The seeds stay empty and the accent takes the default.
  s.seedsThrow = true;
  ASSERT_TRUE(start());
  ASSERT_TRUE(s.colours);
  EXPECT_EQ(s.colours->accentColor, kDefaultPrimaryColor);
  EXPECT_FALSE(s.colours->darkSeed);
  EXPECT_FALSE(s.colours->lightSeed);

  RecordingServices given;
  // The dark seed comes first and the light one second. The two values differ, so swapping them
  // would be noticed below.
  given.seeds = SeedColours{0xFF102030, 0xFFA0B0C0};
  given.accent = 0xFF00AA00;
  Bootstrap boot(given, given);
  auto running = boot.main();
  ASSERT_TRUE(QCoro::waitFor(running));
  ASSERT_TRUE(given.colours);
  EXPECT_EQ(given.colours->accentColor, 0xFF00AA00);
  EXPECT_EQ(given.colours->darkSeed, 0xFF102030);
  EXPECT_EQ(given.colours->lightSeed, 0xFFA0B0C0);
}

TEST_F(BootstrapTest, TheAttachRunsEveryStepInItsOrderOnceAndIsMarkedAttachedLast) {
  ASSERT_TRUE(start());
  // Drops the steps of the start, so that the record can be compared with the attach list alone.
  s.steps.clear();
  QList<bool> attachedAt;
  // Samples the flag while the sequence is still running. A check after the attach could not tell
  // whether the flag had turned too early; here only the sample taken at the last step may be
  // true.
  s.onStep = [&](const QString&) { attachedAt.push_back(bootstrap.attached()); };
  attach();
  EXPECT_EQ(s.steps, kAttach);
  // The flag and the in-app log are one switch, turned after every other step.
  EXPECT_EQ(attachedAt.count(true), 1);
  EXPECT_TRUE(attachedAt.last());
  EXPECT_TRUE(bootstrap.attached());
  EXPECT_TRUE(globalState().isAttached);
  // Once per process.
  s.steps.clear();
  attach();
  EXPECT_TRUE(s.steps.isEmpty());
}

TEST_F(BootstrapTest, ASilentLaunchKeepsTheWindowHiddenAndWithoutAWindowNeitherIsAsked) {
  s.settings.silentLaunch = true;
  s.settings.autoLaunch = true;
  // No start has run here: the attach takes its settings from the services and does not depend on
  // main having been called.
  attach();
  EXPECT_TRUE(s.steps.contains("hideWindow"));
  EXPECT_TRUE(s.steps.contains("autoLaunch on"));
  EXPECT_FALSE(s.steps.contains("showWindow"));

  RecordingServices headless;
  // Without a window, neither showing nor hiding is asked for, whatever the settings say, but the
  // rest of the sequence goes on to the core.
  headless.windowExists = false;
  Bootstrap boot(headless, headless);
  auto attaching = boot.attach();
  QCoro::waitFor(attaching);
  EXPECT_FALSE(headless.steps.contains("hideWindow"));
  EXPECT_FALSE(headless.steps.contains("showWindow"));
  EXPECT_TRUE(headless.steps.contains("startCore"));
}

TEST_F(BootstrapTest, TheDisclaimerIsAskedUnlessAcceptedAndARefusalExitsBeforeTheCore) {
  // Of the environment values tried, only the exact text "1" replaces the question, and it is
  // recorded like a given consent. "true", "01", " 1" and an empty text still ask. An accepted
  // version of 1 or 2 needs neither a question nor a new record.
  const struct {
    const char* name;
    qint64 accepted;
    const char* environment;  // null: unset
    bool answer;  // Exit and a page closed without an answer both give false
    bool asked, recorded, coreStarted;
  } cases[] = {
      {"accepted before", 1, nullptr, false, false, false, true},
      {"accepted in a later version", 2, nullptr, false, false, false, true},
      {"environment 1", 0, "1", false, false, true, true},
      {"environment true", 0, "true", true, true, true, true},
      {"environment 01", 0, "01", true, true, true, true},
      {"environment with a blank before 1", 0, " 1", false, true, false, false},
      {"environment empty", 0, "", true, true, true, true},
      {"agreed", 0, nullptr, true, true, true, true},
      {"refused or closed", 0, nullptr, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The variable belongs to the process and would stay set for the next row, so each row sets it
    // or removes it.
    if (c.environment)
      qputenv("HARBEX_ACCEPT_DISCLAIMER", c.environment);
    else
      qunsetenv("HARBEX_ACCEPT_DISCLAIMER");
    RecordingServices services;
    services.settings.acceptedDisclaimerVersion = c.accepted;
    services.disclaimerAnswer = c.answer;
    Bootstrap boot(services, services);
    auto attaching = boot.attach();
    QCoro::waitFor(attaching);
    EXPECT_EQ(services.steps.contains("requestDisclaimerConsent"), c.asked);
    EXPECT_EQ(services.steps.contains("recordDisclaimerAccepted"), c.recorded);
    EXPECT_EQ(services.steps.contains("startCore"), c.coreStarted);
    // What reaches the network waits for consent.
    for (const char* step : {"autoUpdateProfiles", "autoCheckUpdate"}) {
      // The profile update and the update check must run in exactly the rows where the core
      // starts; a refusal holds back all three.
      EXPECT_EQ(services.steps.contains(step), c.coreStarted) << step;
      if (c.recorded) {
        // Where consent is given during this attach, it is also recorded before the first of these
        // steps, not merely at some point in the sequence.
        EXPECT_GT(services.steps.indexOf(step), services.steps.indexOf("recordDisclaimerAccepted")) << step;
      }
    }
    if (!c.coreStarted) {
      // The exit saving the settings; the sequence ended, the app counts as attached.
      EXPECT_EQ(services.exitSaved, true);
      EXPECT_EQ(services.steps.last(), QStringLiteral("attachLog"));
      // After the exit is requested, only the closing attachLog follows. The sequence stops
      // without an exception, which is why the app still counts as attached.
      EXPECT_EQ(after(services.steps, "handleExit"), QStringList{"attachLog"});
    }
    EXPECT_TRUE(boot.attached());
  }
}

TEST_F(BootstrapTest, DamagedPreferencesAskToClearThemAndExitWithoutSavingEitherWay) {
  // The answer decides only whether the file is deleted. The app exits in both cases.
  for (const bool confirmed : {true, false}) {
    SCOPED_TRACE(confirmed);
    RecordingServices services;
    services.preferencesOk = false;
    services.clearCorruptCache = confirmed;
    Bootstrap boot(services, services);
    auto attaching = boot.attach();
    QCoro::waitFor(attaching);
    EXPECT_EQ(services.steps.contains("deletePreferencesFile"), confirmed);
    // Unlike the exit after a refused disclaimer, this one does not save the settings.
    EXPECT_EQ(services.exitSaved, false);
    EXPECT_EQ(after(services.steps, "handleExit"), QStringList{"attachLog"});
  }
}

TEST_F(BootstrapTest, TheMixedPortNoticeComesAfterThePromptsAndBeforeTheCore) {
  // Has to be set before the start: main finds the unusable port and keeps it, and the attach only
  // shows what was kept.
  s.rawConfig = Json{{"patchClashConfig", {{"mixed-port", "abc"}}}};
  ASSERT_TRUE(start());
  s.steps.clear();
  attach();
  ASSERT_TRUE(s.mixedPortNotice);
  // The pair holds the rejected value as it was stored and the port now used in its place.
  EXPECT_EQ(s.mixedPortNotice->first, Json("abc"));
  EXPECT_EQ(s.mixedPortNotice->second, 7890);
  EXPECT_GT(s.steps.indexOf("showMixedPortReset"), s.steps.indexOf("recordDisclaimerAccepted"));
  EXPECT_EQ(after(s.steps, "showMixedPortReset").value(0), QStringLiteral("startCore"));
}

TEST_F(BootstrapTest, AnAwaitedStepsFailureLeavesTheAppUnattachedAndAStartedStepsDoesNot) {
  // The tray update is started without being waited for, so its failure does not reach the
  // sequence and the core still starts.
  s.failAt = "updateTray";
  attach();
  EXPECT_TRUE(bootstrap.attached());
  EXPECT_TRUE(s.steps.contains("startCore"));

  // These steps are awaited, so their exception leaves attach itself. The flag stays false and the
  // in-app log is not opened.
  for (const char* awaited : {"startCore", "initStatus"}) {
    SCOPED_TRACE(awaited);
    RecordingServices services;
    services.failAt = awaited;
    Bootstrap boot(services, services);
    auto attaching = failed(boot.attach());
    EXPECT_TRUE(QCoro::waitFor(attaching));
    EXPECT_FALSE(boot.attached());
    EXPECT_FALSE(services.steps.contains("attachLog"));
  }
  // The account client's failure is dropped; the sequence goes on.
  RecordingServices account;
  account.failAt = "initializeAccount";
  Bootstrap boot(account, account);
  auto attaching = boot.attach();
  QCoro::waitFor(attaching);
  EXPECT_TRUE(boot.attached());
  EXPECT_TRUE(account.steps.contains("initStatus"));
}

// Log lines written during the start and the attach reach the debug output only; the first
// line of the in-app log list is one written after the attach.
TEST_F(BootstrapTest, TheInAppLogFillsOnlyAfterTheAttach) {
  // The log list lives in the container, so one has to exist before DesktopStart can fill it.
  globalState().setContainer(std::make_unique<ProviderContainer>(buildAppStateOverrides(AppState::initial(Brightness::light, 10))));
  DesktopStart desktop(nullptr, {}, {});
  // The recording services only note the step's name; this callback makes the real log attach at
  // that same point of the sequence.
  s.onAttachLog = [&] { desktop.attachLog(); };
  commonPrint().log(QStringLiteral("before the attach"));
  ASSERT_TRUE(start());
  attach();
  EXPECT_EQ(globalState().container().read(logsProvider).size(), 0);
  commonPrint().log(QStringLiteral("after the attach"));
  const auto logs = globalState().container().read(logsProvider).list();
  // Exactly one line shows that what was logged earlier is not added to the list afterwards.
  ASSERT_EQ(logs.size(), 1);
  EXPECT_TRUE(logs[0].payload.endsWith(QStringLiteral("after the attach"))) << logs[0].payload.toStdString();
  // The log is detached before the container is dropped, so that a later line is not sent to a
  // list that no longer exists.
  commonPrint().detach();
  globalState().setContainer(nullptr);
}

// What the toolkit reports after the start (a build that threw) reaches the same hook as an
// escaped failure: a warning line in the log, written on a later turn of the loop.
TEST_F(BootstrapTest, TheToolkitsBuildErrorsReachTheUncaughtErrorHookAfterTheStart) {
  QList<CommonPrint::Entry> lines;
  // The callback holds a reference to lines, so it has to be detached before this test returns.
  commonPrint().attach([&](const CommonPrint::Entry& e) { lines.push_back(e); });
  ASSERT_TRUE(start());
  const qsizetype before = lines.size();
  tk::reportBuildError({QStringLiteral("ProxyCard"), QStringLiteral("no such group")});
  // Reporting only queues the line; processEvents below runs the event loop once, and that is when
  // it is written.
  EXPECT_EQ(lines.size(), before) << "not inside the failed step";
  QCoreApplication::processEvents();
  commonPrint().detach();
  // The handler that the start installed is process-wide and would otherwise receive build errors
  // from later tests.
  tk::setBuildErrorHandler(nullptr);
  // Earlier tests may leave their own reports queued: look for this one.
  const QString expected = QStringLiteral("exception: no such group stack: while building ProxyCard");
  const auto it = std::find_if(lines.begin(), lines.end(), [&](const CommonPrint::Entry& e) { return e.payload.endsWith(expected); });
  ASSERT_NE(it, lines.end());
  EXPECT_EQ(it->level, LogLevel::warning);
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

// Every connection of the process that keeps the default proxy follows the settings: direct
// while the proxy is off, through the mixed port while it runs; the loopback address stays
// direct.
TEST(DesktopStartHttp, TheProcessWideProxyChoiceFollowsTheRunningStateAndThePort) {
  Config config = Config::defaultDocument();
  // A port other than the default 7890 shows that the factory reads the configured one.
  config.patchClashConfig.mixedPort = 7899;
  QList<StateOverride> overrides = buildAppStateOverrides(AppState::initial(Brightness::light, 10));
  overrides += buildConfigOverrides(config);
  globalState().setContainer(std::make_unique<ProviderContainer>(overrides));
  // If the list of proxies were empty, value(0) would give a default-built proxy. Its type is
  // DefaultProxy, which matches neither NoProxy nor HttpProxy, so the test would not pass by
  // accident.
  auto proxyFor = [](const char* url) {
    return QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QString::fromLatin1(url)))).value(0);
  };
  {
    // The inner block destroys desktop before the container is removed below.
    DesktopStart desktop(nullptr, {}, {});
    desktop.bindHttp();
    EXPECT_EQ(proxyFor("https://example.com/sub").type(), QNetworkProxy::NoProxy);
    // A run time that is set means the proxy is running. bindHttp is not called again, so the
    // choice must be made anew for each query.
    globalState().container().notifier(runTimeProvider).setValue(qint64(1000));
    const QNetworkProxy running = proxyFor("https://example.com/sub");
    EXPECT_EQ(running.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(running.hostName(), QStringLiteral("localhost"));
    EXPECT_EQ(running.port(), 7899);
    // Asked while the proxy is running, since with the proxy off every address would be direct and
    // the exception for loopback would not show.
    EXPECT_EQ(proxyFor("http://127.0.0.1:9090/").type(), QNetworkProxy::NoProxy);
  }
  globalState().setContainer(nullptr);
}

}  // namespace
}  // namespace ov
