#include "app/features/dashboard/memory_snapshot.h"

#include "app/common/num.h"
#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/l10n/l10n.h"
#include "app/models/common/traffic.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"

namespace ov {

MemorySnapshot MemorySnapshot::resolve(std::optional<CoreMemoryStats> stats, qint64 app) {
  if (!stats) return {app, 0, std::nullopt};
  return {app, stats->rss, stats};
}

qint64 MemorySnapshot::coreOther() const {
  if (!stats) return 0;
  const qint64 other = core - (stats->heapInuse + stats->heapIdle + stats->stackInuse + stats->runtimeOther);
  return other > 0 ? other : 0;
}

bool drawnAlike(const MemorySnapshot& a, const MemorySnapshot& b) {
  const auto shown = [](qint64 bytes) {
    const TrafficShow t = traffic(double(bytes));
    return t.value + u' ' + t.unit;
  };
  const auto permille = [](const MemorySnapshot& s) { return s.total() > 0 ? qRound64(1000.0 * double(s.app) / double(s.total())) : -1; };
  return shown(a.total()) == shown(b.total()) && shown(a.app) == shown(b.app) && shown(a.core) == shown(b.core) &&
         permille(a) == permille(b);
}

QString memoryShareText(qint64 bytes, qint64 total) {
  if (total == 0) return QStringLiteral("0%");
  return fixed(double(bytes) * 100.0 / double(total)) + u'%';
}

qint64 memoryReleasedBytes(const MemorySnapshot& before, const MemorySnapshot& after) {
  const qint64 released = before.total() - after.total();
  return released > 0 ? released : 0;
}

QString memoryReleasedText(const AppLocalizations& t, qint64 released) {
  return released > 0 ? t.memoryReleasedSize(show(traffic(double(released)))) : t.memoryReleased();
}

QCoro::Task<std::optional<MemorySnapshot>> readMemorySnapshot(ProviderContainer& container, std::function<qint64()> appBytes) {
  std::exception_ptr failure;
  try {
    const qint64 app = appBytes();
    std::optional<CoreMemoryStats> stats;
    if (container.read(coreStatusProvider) == CoreStatus::connected) {
      const std::shared_ptr<CoreHandlerInterface> handler = container.read(coreHandlerProvider);
      stats = co_await handler->getMemoryStats();
    }
    co_return MemorySnapshot::resolve(stats, app);
  } catch (...) {
    failure = std::current_exception();
  }
  commonPrint().log(QStringLiteral("updateMemory error: ") + compactError(failure), coreFailureLogLevel(failure));
  co_return std::nullopt;
}

}  // namespace ov
