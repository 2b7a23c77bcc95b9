#pragma once

// The memory card's and sheet's views on the fake clock against a fake core.

#include <optional>

#include "app/common/clock.h"
#include "app/core/core_handler_interface.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "tests/app/features/dashboard_ui/dashboard_kit_fixture.h"
#include "tests/app/providers/log_capture.h"

namespace ov {

inline constexpr qint64 kMemoryMiB = 1024 * 1024;

// "core.memory" answers `stats`, or fails while `memoryFails` is set; "core.gc" fails while
// `gcFails` is set, else sets the rss to `rssAfterGc` when given. Counts the calls of each.
class MemoryFakeCore final : public CoreHandlerInterface {
 public:
  Json stats = {{"rss", 80 * kMemoryMiB}, {"heap-inuse", 30 * kMemoryMiB}, {"heap-idle", 10 * kMemoryMiB},
                {"stack-inuse", kMemoryMiB}, {"runtime-other", 4 * kMemoryMiB}};
  bool memoryFails = false, gcFails = false;
  std::optional<qint64> rssAfterGc;
  int memoryCalls = 0, gcCalls = 0;

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json, std::optional<CoreResultModel>, std::optional<std::chrono::milliseconds>) override {
    const bool gc = method == CoreMethod::coreGc;
    ++(gc ? gcCalls : memoryCalls);
    if (gc ? gcFails : memoryFails) throw CoreMethodException(QStringLiteral("internal"), QStringLiteral("refused"));
    if (gc && rssAfterGc) stats["rss"] = *rssAfterGc;
    co_return std::any(gc ? Json() : stats);
  }
};

class MemoryViewFixture : public DashboardViewFixture {
 protected:
  QList<StateOverride> overrides() override {
    return {coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(core))};
  }
  void connect() { globalState().container().notifier(coreStatusProvider).setValue(CoreStatus::connected); }
  // The view shown, and its first poll run.
  void showPolled(tk::WidgetRef view, DashboardDensity density, QSizeF size, tk::Brightness brightness = tk::Brightness::light) {
    show(std::move(view), density, size, brightness);
    advance(std::chrono::milliseconds(0));
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    tester.pump(by);
    tester.pumpAndSettle();
  }

  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<MemoryFakeCore> core = std::make_shared<MemoryFakeCore>();
  qint64 app = 9 * kMemoryMiB;
  testing::LogCapture log;
};

}  // namespace ov
