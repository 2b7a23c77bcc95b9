#include "app/providers/actions/common.h"

#include <array>

#include "app/common/exception.h"
#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/providers/actions/core.h"
#include "app/providers/actions/setup.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/core_options.h"
#include "app/providers/global_state.h"

namespace ov {

const ActionProvider<CommonAction> commonActionProvider = actionProvider<CommonAction>("commonActionProvider");

void CommonAction::toggleRunning() {
  const bool start = !container().read(isStartProvider);
  const CoreStatus status = container().read(coreStatusProvider);
  const std::shared_ptr<CoreAction> core = container().read(coreActionProvider);
  // A restart reports the core connected before it is initialised, and a configuration sent
  // before "core.init" is refused, which would switch the proxy off again: a start asked for
  // then joins the restart (one more pass of its setup, no second process restart).
  if (start && (status == CoreStatus::disconnected || core->isRestarting())) {
    container().read(setupActionProvider)->resumeOnRestart();
    globalState().safeRun([core]() { return core->restartCore(); });
    return;
  }
  // The first start of the core is still under way: it switches on once the core is initialised.
  if (start && status == CoreStatus::connecting) {
    container().read(setupActionProvider)->resumeOnRestart();
    return;
  }
  const bool initialize = start && !container().read(initProvider);
  globalState().safeRun([setup = container().read(setupActionProvider), start, initialize]() {
    return setup->setRunning(start, initialize);
  });
}

void CommonAction::updateMode() {
  static constexpr std::array<Mode, 3> kCycle{Mode::rule, Mode::global, Mode::direct};
  auto& patch = container().notifier(patchClashConfigProvider);
  const auto* found = std::find(kCycle.begin(), kCycle.end(), patch.value().mode);
  if (found == kCycle.end()) return;
  const Mode next = (found + 1 == kCycle.end()) ? kCycle.front() : *(found + 1);
  patch.update([next](PatchClashConfig p) {
    p.mode = next;
    return p;
  });
}

QCoro::Task<std::optional<Traffic>> CommonAction::_readTraffic(QCoro::Task<Traffic> read) {
  std::optional<Traffic> traffic;
  std::exception_ptr failure;
  try {
    traffic = co_await std::move(read);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    commonPrint().log(QStringLiteral("updateTraffic error: ") + compactError(failure), coreFailureLogLevel(failure));
    co_return std::nullopt;
  }
  co_return traffic;
}

QCoro::Task<void> CommonAction::updateTraffic() {
  if (_sampling) co_return;
  _sampling = true;
  std::exception_ptr failure;
  try {
    const bool onlyProxy = container().read(appSettingProvider).onlyStatisticsProxy;
    const std::shared_ptr<CoreHandlerInterface> handler = container().read(coreHandlerProvider);
    // Both reads are in flight together; one failing never hides the other.
    const auto current = share(_readTraffic(handler->getTraffic(onlyProxy)));
    const auto total = share(_readTraffic(handler->getTotalTraffic(onlyProxy)));
    const std::optional<Traffic> now = co_await current;
    const std::optional<Traffic> totals = co_await total;
    if (now && container().exists(trafficsProvider)) container().notifier(trafficsProvider).addTraffic(*now);
    if (totals) container().notifier(totalTrafficProvider).setValue(*totals);
  } catch (...) {
    failure = std::current_exception();
  }
  _sampling = false;
  if (failure) std::rethrow_exception(failure);
}

void CommonAction::cancelUpdateDownload() {
  if (_cancelUpdateDownload) _cancelUpdateDownload();
}

void CommonAction::declineUpdateOffers() {
  container().notifier(appSettingProvider).update([](AppSettingProps s) {
    s.autoCheckUpdate = false;
    return s;
  });
}

}  // namespace ov
