// The editor page opening a heavy user's subscription file (20,000 proxies in 500 groups with
// 100,000 rules, about 6 MB in 120,000 lines) as the profile editor opens it: a fresh page each
// round, text and fill caches emptied; the native read, the line count in the background, the
// page's build, layout and first paint, in wall time since part of it runs off the event loop.
// And one frame while scrolling the open file, and the two halves of the open that run off the
// event loop side by side: the native read into the rope, and the count of the file's lines; and
// the text read back out of the rope.

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/editor/editor_documents.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/code_area/code_area.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_area_painter.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/heavy_data.h"
#include "bench/support/kit_frames.h"
#include "bench/support/editor_page_host.h"
#include "bench/support/orvane_bench.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

namespace {

// The subscription's file, written once.
const QString& heavyProfilePath() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath(QStringLiteral("heavy.yaml"));
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) f.write(ov::bench::heavySubscriptionYaml());
    return p;
  }();
  return path;
}

struct HeavyEditorHost : benchsupport::EditorPageHost {
  HeavyEditorHost() : EditorPageHost(heavyProfilePath(), QStringLiteral("Heavy subscription")) {}
};

void BM_OpenHeavySubscriptionInEditor(benchmark::State& state) {
  heavyProfilePath();
  double lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ov::bench::emptyFirstFrameCaches();
    auto host = std::make_unique<HeavyEditorHost>();
    state.ResumeTiming();
    if (!host->open()) state.SkipWithError("the document never reached the area");
    state.PauseTiming();
    if (host->state()->controller()) lines = double(host->state()->controller()->document().lineCount());
    host.reset();
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
  state.counters["MB"] = double(QFileInfo(heavyProfilePath()).size()) / 1e6;
}
BENCHMARK(BM_OpenHeavySubscriptionInEditor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file read into a rope by the native library, and the handle released.
void BM_NativeOpenHeavySubscription(benchmark::State& state) {
  const QString path = heavyProfilePath();
  for (auto _ : state) {
    auto rope = benchsupport::runTask(ov::RopeBridge::openFile(path));
    state.PauseTiming();
    rope->release();
    state.ResumeTiming();
  }
  state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_NativeOpenHeavySubscription)->Unit(benchmark::kMillisecond)->UseRealTime();

// The open file's text back as UTF-8 bytes, as saving and the area's readers read it.
void BM_Utf8BytesHeavySubscription(benchmark::State& state) {
  auto rope = benchsupport::runTask(ov::RopeBridge::openFile(heavyProfilePath()));
  for (auto _ : state) benchmark::DoNotOptimize(benchsupport::runTask(rope->utf8Bytes()).size());
  rope->release();
}
BENCHMARK(BM_Utf8BytesHeavySubscription)->Unit(benchmark::kMillisecond)->UseRealTime();

// The line lengths the layout starts from, counted from the file as the open's worker does.
void BM_LineLengthsHeavySubscription(benchmark::State& state) {
  QFile file(heavyProfilePath());
  if (!file.open(QIODevice::ReadOnly)) return state.SkipWithError("the file was not written");
  const QByteArray bytes = file.readAll();
  for (auto _ : state) benchmark::DoNotOptimize(ov::utf16LineLengths(bytes).size());
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LineLengthsHeavySubscription)->Unit(benchmark::kMillisecond);

// The open file moved by a screen's height per frame, turning at either end.
void BM_ScrollFrameHeavySubscriptionInEditor(benchmark::State& state) {
  HeavyEditorHost host;
  if (!host.open()) return state.SkipWithError("the document never reached the area");
  benchsupport::timedScrollFrames(state, *host.tester, 800);
  // How many of the rows kept at the end were set token by token (the rest shaped whole).
  if (auto* area = host.tester->findState<tavik::CodeAreaState>(); area && area->painter()) {
    state.counters["rows_kept"] = double(area->painter()->cachedRows());
    state.counters["rows_by_token"] = double(area->painter()->cachedRowsByToken());
  }
}
BENCHMARK(BM_ScrollFrameHeavySubscriptionInEditor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchsupport::runTask(ov::OrvaneLib::instance().init());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
