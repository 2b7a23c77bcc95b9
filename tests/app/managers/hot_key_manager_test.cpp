/*
 * Drives HotKeyManager through fake ports. Changes to the bindings or to the recording flag in the
 * container lead to a setHotKeys call, and the tests compare its argument and canned answer with
 * what lands in the failures provider. Events go the other way: the manager hands over a handler,
 * kept in `fire`, and calling it with an index stands for a pressed hot key. `answer` and
 * `failing` are read at call time, so set them before the bind or mount that triggers the
 * registration.
 */
#include "app/manager/hot_key_manager.h"

#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "tests/app/managers/manager_fixture.h"

namespace ov::testing {
namespace {

class HotKeyManagerTest : public ManagerFixture {
 protected:
  HotKeyManagerTest() {
    ports->setHotKeys = [this](const QList<HotKeySpec>& specs) {
      // Throws before recording, so a failed attempt leaves `registrations` unchanged.
      if (failing) throw std::runtime_error("library not initialised");
      registrations.append(specs);
      return answer;
    };
    ports->hotKeyEvents = [this](std::function<void(quint32)> onItem,
                                 std::function<void(std::exception_ptr)>) -> std::function<void()> {
      fire = std::move(onItem);
      return [this] { fire = {}; };
    };
    ports->updateMode = [this] { calls.append("updateMode"); };
  }
  // Replaces the tree while `fire` still exists. The cancel function handed out above writes to
  // it, and the base destructor's own pump comes after this class's fields are gone.
  ~HotKeyManagerTest() override { tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0)); }
  void mount() { tester.pumpWidget(tk::make<HotKeyManager>(tk::make<tk::SizedBox>(0.0, 0.0))); }
  void bind(QList<HotKeyAction> bindings) { container().notifier(hotKeyActionsProvider).setValue(std::move(bindings)); }
  QList<quint32> actionsOf(const QList<HotKeySpec>& specs) {
    QList<quint32> out;
    for (const HotKeySpec& s : specs) out.append(s.action);
    return out;
  }
  OrderedMap<HotAction, QString> failures() { return container().read(hotKeyFailuresProvider); }

  QList<QList<HotKeySpec>> registrations;
  QList<HotKeyFailure> answer;
  bool failing = false;
  std::function<void(quint32)> fire;
};

const HotKeyAction kView{HotAction::view, 0x70004, {KeyboardModifier::control}};
// Caps Lock as the only modifier still gives a specification; no modifier or no key gives none. Of
// the four bindings here only view (1) and tun (4) are passed on.
const HotKeyAction kCapsOnly{HotAction::tun, 0x70005, {KeyboardModifier::capsLock}};
const HotKeyAction kNoModifier{HotAction::exit, 0x70006, {}};
const HotKeyAction kNoKey{HotAction::mode, std::nullopt, {KeyboardModifier::alt}};

TEST_F(HotKeyManagerTest, RegistersTheBindingsThatGiveASpecificationAndRecordsFailures) {
  mount();
  ASSERT_EQ(registrations.size(), 1);
  EXPECT_TRUE(registrations[0].isEmpty());
  EXPECT_TRUE(failures().isEmpty());

  // Index 12 belongs to no action, so of the two failures only the one for view is recorded.
  answer = {HotKeyFailure{1, "taken"}, HotKeyFailure{12, "ignored"}};
  bind({kView, kCapsOnly, kNoModifier, kNoKey});
  ASSERT_EQ(registrations.size(), 2);
  EXPECT_EQ(actionsOf(registrations[1]), (QList<quint32>{1, 4}));
  EXPECT_EQ(registrations[1][0].modifiers, QList<HotKeyModifier>{HotKeyModifier::control});
  EXPECT_EQ(failures().size(), 1);
  EXPECT_EQ(*failures().find(HotAction::view), QStringLiteral("taken"));

  bind({kView, kCapsOnly, kNoModifier, kNoKey});  // element-wise equal: no update
  EXPECT_EQ(registrations.size(), 2);
}

TEST_F(HotKeyManagerTest, TheRecorderTakesEveryHotKeyOffAndKeepsTheFailures) {
  answer = {HotKeyFailure{1, "taken"}};
  bind({kView});
  mount();
  container().notifier(hotKeyRecordingProvider).setValue(true);
  ASSERT_EQ(registrations.size(), 2);
  EXPECT_TRUE(registrations[1].isEmpty());
  EXPECT_EQ(failures().size(), 1);
  // Failures are replaced by the next real registration: this empty answer clears "taken" once
  // recording ends.
  answer = {};
  container().notifier(hotKeyRecordingProvider).setValue(false);
  EXPECT_EQ(actionsOf(registrations[2]), QList<quint32>{1});
  EXPECT_TRUE(failures().isEmpty());
}

TEST_F(HotKeyManagerTest, AFailedRegistrationMarksEveryRequestedAction) {
  failing = true;
  bind({kView, kCapsOnly});
  mount();
  EXPECT_EQ(failures().size(), 2);
  EXPECT_EQ(*failures().find(HotAction::tun), QStringLiteral("library not initialised"));
}

TEST_F(HotKeyManagerTest, FiredIndexesRunTheirActionsAndUnknownOnesNothing) {
  mount();
  ASSERT_TRUE(fire);
  fire(12);
  EXPECT_TRUE(calls.isEmpty());
  fire(2);
  EXPECT_EQ(calls, QList<QString>{"updateMode"});
}

TEST_F(HotKeyManagerTest, SafeModeRegistersNothingAndHearsNoEvents) {
  // The override must be in place before bind and mount, because both work on the container
  // installed at that moment.
  globalState().setContainer(std::make_unique<ProviderContainer>(
      QList<StateOverride>{safeModeProvider.overrideWithValue(true), managerPortsProvider.overrideWithValue(ports)}));
  bind({kView});
  mount();
  EXPECT_TRUE(registrations.isEmpty());
  EXPECT_FALSE(fire);
}

}  // namespace
}  // namespace ov::testing
