/*
 * Gives manager tests a private app environment and removes it afterwards. Managers under test
 * read the container, call ports that append to `calls`, `banners` or `precached`, and start
 * timers that run only when the test moves the fake clock. Derived fixtures add or replace ports
 * in their constructors, before they mount a widget. Teardown depends on its order, because
 * unmounting and pending timers may still need the container.
 */
#pragma once

// A state container installed as the app's, the app clock faked, the process-wide debouncer and
// throttler cleared, and ports that record which action a manager called.

#include <QList>
#include <QString>

#include <memory>

#include "app/common/clock.h"
#include "app/common/function.h"
#include "app/core/core_handler_interface.h"
#include "app/manager/manager_ports.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov::testing {

// Answers "provider.get" with `provider` (null: none) and records every method sent.
class FakeCore final : public CoreHandlerInterface {
 public:
  Json provider;
  bool failing = false;
  QList<QString> methods;

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json, std::optional<CoreResultModel>,
                              std::optional<std::chrono::milliseconds>) override {
    // Recorded before the failure check, so a test can also see the calls that failed.
    methods.append(coreMethodWireName(method));
    // Thrown inside a coroutine, so the exception reaches the code that awaits the task, not the
    // plain call.
    if (failing) throw CoreMethodException(QStringLiteral("core_unavailable"), coreMethodWireName(method));
    co_return std::any(method == CoreMethod::providerGet ? provider : Json());
  }
};

class ManagerFixture : public ::testing::Test {
 protected:
  ManagerFixture() {
    // The fields are already built here, so the fake clock is in place when the leftovers of an
    // earlier test are cancelled.
    for (FunctionTag tag : kTags) {
      throttler().cancel(tag);
      debouncer().cancel(tag);
    }
    auto* raw = new ProviderContainer({coreHandlerProvider.overrideWithValue(std::static_pointer_cast<CoreHandlerInterface>(core)),
                                       managerPortsProvider.overrideWithValue(ports)});
    globalState().setContainer(std::unique_ptr<ProviderContainer>(raw));
    // The container shares this ManagerPorts object, so functions assigned after its creation are
    // still the ones managers call.
    ports->showErrorBanner = [this](const QString& text) { banners.append(text); };
    // The inner lambda keeps the pointer, not a copy of the text, so pass string literals only.
    auto record = [this](const char* name) { return [this, name] { calls.append(QString::fromLatin1(name)); }; };
    ports->updateGroupsDebounce = record("updateGroupsDebounce");
    ports->syncSuspend = record("syncSuspend");
    ports->onCoreLost = record("onCoreLost");
    ports->mitmAutoUpdate = record("mitmAutoUpdate");
    ports->savePreferencesDebounce = record("savePreferencesDebounce");
    ports->updateConfigDebounce = record("updateConfigDebounce");
    ports->applyProfileDebounce = record("applyProfileDebounce");
    ports->updateBrightness = record("updateBrightness");
    ports->fullSetup = [this]() -> QCoro::Task<void> {
      calls.append(QStringLiteral("fullSetup"));
      co_return;
    };
    ports->precacheIcons = [this](const QList<QString>& icons) { precached.append(icons); };
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
  }
  ~ManagerFixture() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    // Runs what unmounting left on the clock while the container still exists; it is removed only
    // after the tags are cancelled.
    clock.flush();
    for (FunctionTag tag : kTags) {
      throttler().cancel(tag);
      debouncer().cancel(tag);
    }
    globalState().setContainer(nullptr);
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
  }

  ProviderContainer& container() { return globalState().container(); }
  int count(const QString& call) const { return int(calls.count(call)); }

  // Only these tags are cancelled between tests. A test that uses another one has to cancel it
  // itself.
  static constexpr FunctionTag kTags[] = {FunctionTag::coreErrorNotifier, FunctionTag::dialerLoopNotifier,
                                          FunctionTag::updateDelay, FunctionTag::loadedProvider,
                                          FunctionTag::autoLaunch};

  // Order matters: `scopedClock` refers to `clock`, and as fields are destroyed in reverse, the
  // tester goes first and the clock last.
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
  std::shared_ptr<ManagerPorts> ports = std::make_shared<ManagerPorts>();
  QList<QString> calls;
  QList<QString> banners;
  QList<QList<QString>> precached;
  tk::ViewTester tester{QSizeF(400, 300)};
};

}  // namespace ov::testing
