/*
 * Follows the tray from state to screen: buildTraySpec turns a TrayState into icon, title and
 * menu, AppTray passes specs to its show and hide operations, and TrayManager decides when an
 * update is due. Menu choices and icon clicks come back through ManagerPorts, which the tests
 * replace with recorders. The texts of key bindings used in the menu are checked here too.
 */
#include "app/manager/app_tray.h"
#include "app/manager/key_labels.h"
#include "app/manager/tray_manager.h"

#include "app/common/future.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "tests/app/managers/manager_fixture.h"

namespace ov::testing {
namespace {

// Flattens the menu to one text per item, so a single comparison covers order, labels and check
// marks: a checked box ends in "*", and an item that is neither action nor checkbox becomes "-".
QList<QString> labelsOf(const TraySpec& spec) {
  QList<QString> out;
  for (const TrayMenuItem& item : spec.menu) {
    if (const auto* a = std::get_if<TrayMenuAction>(&item)) out.append(a->label);
    else if (const auto* c = std::get_if<TrayMenuCheckbox>(&item)) out.append(c->label + (c->checked ? "*" : ""));
    else out.append(QStringLiteral("-"));
  }
  return out;
}

TEST(TrayMenu, TheMenuAndIconFollowTheRunningStateTunAndSafeMode) {
  struct Case {
    bool isStart, suspended, tun, safeMode;
    QString icon;
    qsizetype items;
  };
  // Safe mode decides the icon whether running or not, giving status_4. Suspending brings back
  // status_1 even with TUN on. The item count follows isStart alone: 14 when started, suspended or
  // not, and 11 when stopped.
  for (const Case& c : {Case{false, false, false, false, "status_1", 11}, Case{true, false, false, false, "status_2", 14},
                        Case{true, false, true, false, "status_3", 14}, Case{true, true, true, false, "status_1", 14},
                        Case{true, false, false, true, "status_4", 14}, Case{false, false, false, true, "status_4", 11}}) {
    TrayState state;
    state.isStart = c.isStart;
    state.suspended = c.suspended;
    state.tunEnable = c.tun;
    state.safeMode = c.safeMode;
    const TraySpec spec = buildTraySpec(state, std::make_shared<ManagerPorts>());
    EXPECT_EQ(spec.icon.path, QStringLiteral("assets/images/tray/linux/") + c.icon + QStringLiteral(".svg"));
    EXPECT_EQ(spec.icon.size, 16u);
    EXPECT_EQ(spec.menu.size(), c.items);
    EXPECT_EQ(spec.title, c.safeMode ? QStringLiteral("Ostrel Veltra (Safe mode)") : QStringLiteral("Ostrel Veltra"));
  }
}

// Being suspended does not turn the label back to a start label, because the run is still on.
TEST(TrayMenu, ItemsInOrderWithTheModeCheckedAndTheStopLabelWhileSuspended) {
  TrayState state;
  state.isStart = true;
  state.suspended = true;
  state.mode = Mode::global;
  state.systemProxy = true;
  EXPECT_EQ(labelsOf(buildTraySpec(state, std::make_shared<ManagerPorts>())),
            (QList<QString>{"Show", "Stop", "-", "Rule", "Global*", "Direct", "-", "TUN", "System proxy*", "-",
                            "Auto launch", "Copy environment variables", "-", "Exit"}));
}

// The exit binding has only Caps Lock as modifier, so shownHotKeys leaves it out and its item has
// no shortcut. The view binding lists Shift first, yet its text starts with Ctrl: the label has
// its own fixed order.
TEST(TrayMenu, ShortcutsShowOnlyForBindingsTheStateCarries) {
  TrayState state;
  HotKeyAction view{HotAction::view, 0x70004, {KeyboardModifier::shift, KeyboardModifier::control}};
  HotKeyAction exit{HotAction::exit, 0x70014, {KeyboardModifier::capsLock}};
  state.hotKeys = TrayState::shownHotKeys({view, exit}, {});
  const TraySpec spec = buildTraySpec(state, std::make_shared<ManagerPorts>());
  EXPECT_EQ(std::get<TrayMenuAction>(spec.menu[0]).shortcut, QStringLiteral("Ctrl+Shift+A"));
  EXPECT_EQ(std::get<TrayMenuAction>(spec.menu.last()).shortcut, std::nullopt);
}

TEST(TrayMenu, ChoicesCallTheirActions) {
  auto ports = std::make_shared<ManagerPorts>();
  QList<QString> calls;
  ports->toggleRunning = [&] { calls.append("toggle"); };
  ports->changeMode = [&](Mode m) { calls.append(QStringLiteral("mode %1").arg(int(m))); };
  ports->handleExit = [&] { calls.append("exit"); };
  const TraySpec spec = buildTraySpec(TrayState{}, ports);
  // std::get throws on another kind of item, so these positions also check which items are
  // checkboxes. Item 5 of the stopped menu is the last mode, hence "mode 2".
  std::get<TrayMenuCheckbox>(spec.menu[1]).onChanged();
  std::get<TrayMenuCheckbox>(spec.menu[5]).onChanged();
  std::get<TrayMenuAction>(spec.menu.last()).onTap();
  EXPECT_EQ(calls, (QList<QString>{"toggle", "mode 2", "exit"}));
}

// Both operations count before they could suspend, so the totals are final when each call returns.
// The second update adds no show, which would bring the icon back during the exit.
TEST(AppTrayTest, NothingReachesTheTrayAfterShutdown) {
  int shows = 0, hides = 0;
  AppTray tray({[&](TraySpec) -> QCoro::Task<void> {
                  ++shows;
                  co_return;
                },
                [&]() -> QCoro::Task<void> {
                  ++hides;
                  co_return;
                }});
  tray.update(TrayState{}, std::make_shared<ManagerPorts>());
  tray.shutdown();
  tray.update(TrayState{}, std::make_shared<ManagerPorts>());
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(hides, 1);
}

TEST(KeyLabels, TextsOfBindings) {
  struct Case {
    OrderedSet<KeyboardModifier> modifiers;
    qint64 key;
    QString text;
  };
  // Digits do not follow their codes: 0x70026 is "9" and 0x70027 is "0", and the number pad has
  // its zero after its nine as well. F13 does not continue the run of codes that starts with F1. A
  // code without a name, such as 0x70064, is shown as its hex number.
  for (const Case& c : {Case{{KeyboardModifier::shift, KeyboardModifier::control}, 0x70004, "Ctrl+Shift+A"},
                        Case{{KeyboardModifier::meta, KeyboardModifier::fn}, 0x7003A, "Fn+Win+F1"},
                        Case{{}, 0x70064, "0x70064"}, Case{{KeyboardModifier::alt}, 0x70027, "Alt+0"},
                        Case{{}, 0x70068, "F13"}, Case{{}, 0x70062, "Num 0"}, Case{{}, 0x70059, "Num 1"},
                        Case{{}, 0x70052, "↑"}, Case{{}, 0xC00CD, "Play/Pause"}, Case{{}, 0x70026, "9"}})
    EXPECT_EQ(ShortcutLabels::text(c.modifiers, c.key), c.text);
  // Caps Lock and Fn do not count as modifiers that make a binding valid, and a modifier without a
  // key is not enough.
  EXPECT_FALSE(isValidHotKey({KeyboardModifier::capsLock, KeyboardModifier::fn}, 0x70004));
  EXPECT_FALSE(isValidHotKey({KeyboardModifier::control}, std::nullopt));
  EXPECT_TRUE(isValidHotKey({KeyboardModifier::meta}, 0x70004));
  EXPECT_TRUE(isModifierKey(0x700E4));
  EXPECT_FALSE(isModifierKey(0x70004));
}

// Stands in for the tray with an update that each test can hold or fail, and keeps the layer's
// event handler so that a test can send clicks itself.
class TrayManagerTest : public ManagerFixture {
 protected:
  TrayManagerTest() {
    ports->updateTray = [this]() -> QCoro::Task<void> {
      ++updates;
      // Resets itself, so one update fails and the following one goes on to the gate.
      if (failNext) {
        failNext = false;
        throw std::runtime_error("refused");
      }
      // The future is taken before the wait, so this update stays tied to the gate it met even
      // after release() puts in a new one.
      auto waiting = gate.future();
      co_await waiting;
    };
    ports->trayEvents = [this](std::function<void(TrayEvent)> onEvent) -> std::function<void()> {
      events = std::move(onEvent);
      // The layer calls this to unsubscribe; an empty handler is how a test sees that it did.
      return [this] { events = {}; };
    };
    ports->showWindow = [this]() -> QCoro::Task<void> {
      calls.append("showWindow");
      co_return;
    };
  }
  // The layer goes before the members its callbacks write.
  ~TrayManagerTest() override { tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0)); }
  void mount() { tester.pumpWidget(tk::make<TrayManager>(tk::make<tk::SizedBox>(0.0, 0.0))); }
  // Ends the held update. The new gate is in place before the old one completes, because
  // completion can start the next update, which must be held in its turn.
  void release() {
    auto done = std::move(gate);
    gate = Completer<void>();
    done.complete();
    clock.flush();
  }
  // Flips the value, so each call is a real change of the state the tray follows.
  void toggleTun() {
    container().notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
      p.tun.enable = !p.tun.enable;
      return p;
    });
  }

  int updates = 0;
  bool failNext = false;
  Completer<void> gate;
  std::function<void(TrayEvent)> events;
};

// The first change starts update 1, which stays held. Ten more changes are only remembered, and
// the release turns them into update 2, although ten flips bring TUN back to the value it had. The
// second release finds nothing waiting.
TEST_F(TrayManagerTest, ABurstOfChangesDuringAnUpdateCausesExactlyOneMore) {
  mount();
  toggleTun();
  EXPECT_EQ(updates, 1);
  for (int i = 0; i < 10; ++i) toggleTun();
  EXPECT_EQ(updates, 1);
  release();
  EXPECT_EQ(updates, 2);
  release();
  EXPECT_EQ(updates, 2);
}

// The first locale arrives where none was loaded and causes no update; going from "en" to "fr"
// does.
TEST_F(TrayManagerTest, OnlyALocaleChangeBetweenKnownLocalesRebuildsTheMenu) {
  mount();
  container().notifier(loadedLocaleProvider).setValue(QStringLiteral("en"));
  EXPECT_EQ(updates, 0);
  container().notifier(loadedLocaleProvider).setValue(QStringLiteral("fr"));
  EXPECT_EQ(updates, 1);
}

TEST_F(TrayManagerTest, AFailedUpdateIsLoggedAndTheNextChangeTriesAgain) {
  failNext = true;
  mount();
  toggleTun();
  // Lets the failure be handled first: a failed update must not leave the manager believing one is
  // still running, or the next change would only wait.
  clock.flush();
  EXPECT_EQ(updates, 1);
  toggleTun();
  EXPECT_EQ(updates, 2);
  release();
}

TEST_F(TrayManagerTest, AClickOnTheIconShowsTheWindowUntilTheLayerGoes) {
  mount();
  // Calling an empty std::function throws, so the test stops here if the layer did not subscribe.
  ASSERT_TRUE(events);
  events(TrayEvent::iconActivated);
  clock.flush();
  EXPECT_EQ(count("showWindow"), 1);
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  EXPECT_FALSE(events);
}

}  // namespace
}  // namespace ov::testing
