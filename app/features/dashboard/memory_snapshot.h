#pragma once

// One reading of the memory of both processes, the UI program's own and the core's, and the
// figures the memory card and sheet show of it.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

#include "app/core/rpc_records.h"
#include "app/l10n/l10n.h"

namespace ov {

class ProviderContainer;

struct MemorySnapshot {
  qint64 app = 0;   // bytes resident in the UI program's process
  qint64 core = 0;  // the core's rss; 0 without statistics
  std::optional<CoreMemoryStats> stats;  // none when the core was not connected

  static MemorySnapshot resolve(std::optional<CoreMemoryStats> stats, qint64 app);
  qint64 total() const { return app + core; }
  // The core's memory outside its four reported parts; 0 when they cover it or without stats.
  qint64 coreOther() const;
  bool operator==(const MemorySnapshot&) const = default;
};

// Whether the card would draw `a` as it draws `b`: the same total, app and core texts and the
// bar's shares within a thousandth (under a pixel). A poll that changes nothing drawn is skipped.
bool drawnAlike(const MemorySnapshot& a, const MemorySnapshot& b);

// `bytes` as a share of `total`: "37.5%", "100%"; "0%" for a total of 0.
QString memoryShareText(qint64 bytes, qint64 total);

// How far the total went down from `before` to `after`; 0 when it went up.
qint64 memoryReleasedBytes(const MemorySnapshot& before, const MemorySnapshot& after);

// The banner after a release: "Released 50MB", or "Memory released" when nothing went down.
QString memoryReleasedText(const AppLocalizations& t, qint64 released);

// A reading: the app's figure, and the core's statistics when the core is connected (it is not
// asked otherwise). A failed core call is logged as "updateMemory error: …" and gives none.
// `appBytes` gives the app's resident bytes.
QCoro::Task<std::optional<MemorySnapshot>> readMemorySnapshot(ProviderContainer& container, std::function<qint64()> appBytes);

}  // namespace ov
