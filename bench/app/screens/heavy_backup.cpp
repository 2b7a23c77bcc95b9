// A backup and a restore of a heavy user's data folder: the subscription of 20,000 proxies in 500
// groups with 100,000 rules (its file and record), the field-by-field profile with 300 groups,
// 10,000 custom proxies and 100,000 rules, and 100,000 global rules. Each round runs the backup
// action as the backup page calls it (database copy, archive written in its worker), or a restore
// of that archive (read in the worker, files and rows put in place), while the page stays on
// screen: every turn of the event loop is followed by one 16 ms frame of the page. Beside the
// round's wall time the counters give the longest frame and the longest turn of the loop (how
// long the page could not draw), both in ms over all rounds.

#include "bench/support/gui_bench_main.h"

#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include "bench/support/backup_page_host.h"
#include "bench/support/heavy_data.h"

namespace {

const QSizeF kHeavyBackupView(420, 800);

// The page over the heavy user's data folder.
struct HeavyBackupHost : benchsupport::BackupPageHost {
  HeavyBackupHost() : BackupPageHost(kHeavyBackupView) {
    ov::bench::writeHeavyDataFolder(*database);
    tester.pumpWidget(app());
    tester.pumpAndSettle();
  }
};

// The archive moved where the round keeps it, not copied on the UI thread.
QCoro::Task<bool> keepHeavyBackup(QString target, QString archive) {
  QFile::remove(target);
  co_return QFile::rename(archive, target);
}

QCoro::Task<std::optional<QString>> heavyBackupSource(QString path) { co_return std::optional(path); }

QCoro::Task<bool> heavyBackup(HeavyBackupHost& host, QString kept) {
  return host.action().backup([kept](QString archive) { return keepHeavyBackup(kept, std::move(archive)); });
}

void reportHeavyFrames(benchmark::State& state, const HeavyBackupHost& host, const QString& archive) {
  state.counters["longest_frame_ms"] = host.longestFrame;
  state.counters["longest_turn_ms"] = host.longestTurn;
  state.counters["archive_mb"] = double(QFileInfo(archive).size()) / (1 << 20);
}

void BM_BackupOfHeavyDataFolder(benchmark::State& state) {
  HeavyBackupHost host;
  const QString kept = host.dir.filePath("kept.zip");
  for (auto _ : state)
    if (!host.run(heavyBackup(host, kept))) state.SkipWithError("the backup was not delivered");
  reportHeavyFrames(state, host, kept);
}
BENCHMARK(BM_BackupOfHeavyDataFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RestoreOfHeavyDataFolder(benchmark::State& state) {
  HeavyBackupHost host;
  const QString kept = host.dir.filePath("kept.zip");
  if (!host.run(heavyBackup(host, kept))) return state.SkipWithError("the backup was not delivered");
  host.longestFrame = host.longestTurn = 0;
  for (auto _ : state)
    if (!host.run(host.action().restore(ov::RestoreOption::all, [kept](QString) { return heavyBackupSource(kept); })))
      state.SkipWithError("the restore did not complete");
  reportHeavyFrames(state, host, kept);
}
BENCHMARK(BM_RestoreOfHeavyDataFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
