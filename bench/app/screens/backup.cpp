// The backup and restore page's work on a heavy user's data: 200 profiles of 500 KB each (about
// 100 MB). Each round runs a backup (database copy, archive written in the background worker)
// or a restore of that archive (read in the worker, files and rows put in place) through the
// backup action as the page calls it, while the page stays on screen: every turn of the event
// loop is followed by one 16 ms frame of the page (build, layout, paint, pixels). Besides the
// round's time the counters give the longest frame and the longest turn of the loop, which is
// how long the page could not draw (both in ms, the longest of all rounds); opening the page
// is timed on its own.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/data_protection.h"
#include "app/common/path.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/database/database.h"
#include "app/database/restore.h"
#include "app/features/backup/ui/backup_and_restore_view.h"
#include "app/manager/manager_ports.h"
#include "app/models/profile.h"
#include "app/providers/actions/backup.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/backup_page_host.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kBackupBenchProfiles = 200;
constexpr qsizetype kBackupBenchProfileBytes = 500 * 1024;

// A profile text of YAML-like lines with random names, so that it compresses as real ones do.
QByteArray backupBenchProfileText(QRandomGenerator& random) {
  QByteArray text = "proxies:\n";
  while (text.size() < kBackupBenchProfileBytes) {
    text += "  - {name: node-" + QByteArray::number(random.generate(), 36) + ", type: ss, server: " +
            QByteArray::number(random.generate(), 36) + ".example.test, port: " +
            QByteArray::number(random.bounded(1024, 65535)) + ", cipher: aes-128-gcm, password: " +
            QByteArray::number(random.generate64(), 36) + "}\n";
  }
  return text;
}

// The page over 200 profiles of 500 KB each.
struct BackupHost : benchsupport::BackupPageHost {
  explicit BackupHost(QSizeF size) : BackupPageHost(size) {
    QRandomGenerator random(7);
    ov::RestoreData rows;
    QDir().mkpath(home() + "/profiles");
    for (int id = 1; id <= kBackupBenchProfiles; ++id) {
      ov::Profile p = ov::Profile::normal(QStringLiteral("profile %1").arg(id));
      p.id = id;
      rows.profiles.append(p);
      QFile file(home() + QStringLiteral("/profiles/%1.yaml").arg(id));
      if (file.open(QIODevice::WriteOnly)) file.write(backupBenchProfileText(random));
    }
    run(ov::restore(*database, rows));
  }
};

constexpr QSizeF kBackupBenchView(420, 800);

// Moved, not copied: the round measures the action, not a copy of the archive on the UI thread.
QCoro::Task<bool> keepBackupAs(QString target, QString archive) {
  QFile::remove(target);
  co_return QFile::rename(archive, target);
}

QCoro::Task<std::optional<QString>> backupBenchArchive(QString path) { co_return std::optional(path); }

void reportFrames(benchmark::State& state, BackupHost& host) {
  state.counters["longest_frame_ms"] = host.longestFrame;
  state.counters["longest_turn_ms"] = host.longestTurn;
}

void BM_BackupOf200Profiles(benchmark::State& state) {
  BackupHost host(kBackupBenchView);
  host.tester.pumpWidget(host.app());
  host.tester.pumpAndSettle();
  host.longestFrame = host.longestTurn = 0;
  const QString kept = host.dir.filePath("kept.zip");
  for (auto _ : state) {
    const bool done = host.run(host.action().backup([kept](QString archive) { return keepBackupAs(kept, std::move(archive)); }));
    if (!done) state.SkipWithError("the backup was not delivered");
  }
  state.counters["archive_mb"] = double(QFileInfo(kept).size()) / (1 << 20);
  reportFrames(state, host);
}
BENCHMARK(BM_BackupOf200Profiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreOf200Profiles(benchmark::State& state) {
  BackupHost host(kBackupBenchView);
  host.tester.pumpWidget(host.app());
  host.tester.pumpAndSettle();
  const QString kept = host.dir.filePath("kept.zip");
  host.run(host.action().backup([kept](QString archive) { return keepBackupAs(kept, std::move(archive)); }));
  host.longestFrame = host.longestTurn = 0;
  for (auto _ : state) {
    const bool done = host.run(host.action().restore(ov::RestoreOption::all, [kept](QString) { return backupBenchArchive(kept); }));
    if (!done) state.SkipWithError("the restore did not complete");
  }
  reportFrames(state, host);
}
BENCHMARK(BM_RestoreOf200Profiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenBackupPage(benchmark::State& state) {
  BackupHost host(kBackupBenchView);
  ov::bench::timeOpening(state, host);
}
BENCHMARK(BM_OpenBackupPage)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
