// The custom profile page of a profile with 100,000 rules: the frame in which the page is left
// (its last rule was replaced while the page was open, so the leave decision compares the inputs
// with the snapshot taken at loading rule by rule to the end, and the profile is touched after);
// and the page's frames while a file of 20,000 proxies and 100,000 rules is read in its worker.

#include <QTemporaryDir>
#include <QThreadPool>

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/database.h"
#include "app/features/custom_profile/ui/custom_profile_view.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/providers/actions/custom_profile_import.h"
#include "app/providers/actions/import.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/custom_profile_page_host.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const QSizeF kSize(1280, 800);
constexpr int kRules = 100'000;
constexpr qint64 kProfile = 1;

// Ids given here: under the frozen fake clock the id generator would wait for the next millisecond.
QList<ov::Rule> customRules(int count) {
  QList<ov::Rule> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) out.append(ov::Rule::parse(QStringLiteral("DOMAIN-SUFFIX,site%1.example,Proxy").arg(i), 1 + i));
  return out;
}

// The page of the profile "Big".
struct Host : benchsupport::CustomProfilePageHost {
  Host() : CustomProfilePageHost(kProfile, QStringLiteral("Big"), kSize) {}
};

// Each round opens the page on the 100,000 rules, replaces the last rule and times the frame in
// which the page leaves the tree (its leave decision).
void BM_LeaveComparing100kRuleSnapshot(benchmark::State& state) {
  Host host;
  const QList<ov::Rule> rules = customRules(kRules);
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    host.setRules(rules);
    host.tester.pumpWidget(host.app());
    host.tester.pumpAndSettle();
    QList<ov::Rule> edited = rules;
    edited.last() = ov::Rule::parse(QStringLiteral("MATCH,REJECT"), kRules);
    host.setRules(std::move(edited));
    host.tester.pumpAndSettle();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    host.tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    // The comparison's worker and the touch after it: later events, not the leaving frame.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ov::bench::emptyFirstFrameCaches();
    state.ResumeTiming();
  }
  state.counters["rules"] = kRules;
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_LeaveComparing100kRuleSnapshot)->Unit(benchmark::kMillisecond)->Iterations(10);

QByteArray bigConfig(int proxies, int rules) {
  QByteArray out = "proxies:\n";
  for (int i = 0; i < proxies; ++i)
    out += QStringLiteral("  - {name: p%1, type: ss, server: 10.%2.%3.1, port: %4, cipher: aes-128-gcm, password: pw%1}\n")
               .arg(i).arg(i / 256 % 256).arg(i % 256).arg(1000 + i % 5000).toUtf8();
  out += "proxy-groups:\n  - {name: Proxy, type: select, proxies: [p0, p1, p2]}\nrules:\n";
  for (int i = 0; i < rules; ++i) out += QStringLiteral("  - DOMAIN-SUFFIX,site%1.example,Proxy\n").arg(i).toUtf8();
  return out;
}

// Each round reads the file into a plan through the profile action (the reader in its worker)
// while the open page draws a frame every 16 ms; the worst frame is the figure that matters.
void BM_ImportReadFramesWith20kProxies100kRules(benchmark::State& state) {
  Host host;
  host.setRules({});
  host.tester.pumpWidget(host.app());
  host.tester.pumpAndSettle();
  const QByteArray bytes = bigConfig(20'000, kRules);
  auto imports = ov::globalState().container().read(ov::profileImportActionProvider);
  double worst = 0;
  qint64 frames = 0;
  for (auto _ : state) {
    bool done = false;
    auto reading = [](std::shared_ptr<ov::ProfileImportAction> action, QByteArray bytes, bool& done) -> QCoro::Task<void> {
      auto plan = action->readCustomImport(kProfile, std::move(bytes), ov::readCustomProfileImport);
      const ov::CustomProfileImport read = co_await std::move(plan);
      benchmark::DoNotOptimize(read.rules.size());
      done = true;
    }(imports, bytes, done);
    while (!done) {
      const auto start = std::chrono::steady_clock::now();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      host.clock.advance(std::chrono::milliseconds(16));
      host.tester.pump(std::chrono::milliseconds(16));
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      ++frames;
    }
  }
  state.counters["worst_frame_ms"] = worst;
  state.counters["frames"] = double(frames);
}
BENCHMARK(BM_ImportReadFramesWith20kProxies100kRules)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
