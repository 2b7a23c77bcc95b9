// The requests page with 10,000 live and 2,000 closed connections, at 1280 × 720 (the list
// beside the detail pane) and at 700 wide (the list alone): opening it (build, layout and paint
// of the first frame, with the text, glyph and painter caches emptied, as a first open meets
// them), the first poll of the page just opened, the frame after a poll in which every live
// connection's traffic moved, and a frame while scrolling. The core decodes its list on a worker
// as the pipe client decodes a large reply; the polls' CPU column is the UI thread's (the log's
// update, the throttled refresh of the rows and the frame).

#include <benchmark/benchmark.h>

#include "bench/support/connection_json.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/requests_page_host.h"
#include "bench/support/screen_caches.h"
#include "bench/support/worker_list_core.h"
#include <QCoreApplication>
#include <QDateTime>

#include <chrono>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/connection/ui/requests_view.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/state/container.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace {

using namespace std::chrono_literals;

constexpr int kLive = benchsupport::kRequestsLive;
constexpr int kClosed = benchsupport::kRequestsClosed;

enum class Form { wide, narrow };
Form formOf(const benchmark::State& state) { return Form(state.range(0)); }
QSizeF sizeOf(Form f) { return f == Form::wide ? QSizeF(1280, 720) : QSizeF(700, 900); }
const char* nameOf(Form f) { return f == Form::wide ? "1280 wide, list and pane" : "700 wide, list alone"; }

ov::Json connectionJson(int i, qint64 download) { return benchsupport::requestsBenchConnection(i, download); }

// The core's next answer: every live connection's download at `round` kilobytes.
void setTraffic(benchsupport::WorkerListCore& core, qint64 round) {
  ov::Json list = ov::Json::array();
  for (int i = kClosed; i < kLive + kClosed; ++i) list.push_back(connectionJson(i, round * 1024 + i));
  core.setConnections(std::move(list));
}

struct Host : benchsupport::RequestsPageHost<benchsupport::WorkerListCore> {
  explicit Host(Form form) : RequestsPageHost(sizeOf(form)), form(form) { setTraffic(*core, 1); }
  // A list still decoding when the page closes is handed back first: none lands in the next timing.
  void close() {
    benchsupport::awaitAllLists(*core);
    ov::bench::closeScreen(tester);
  }
  // The page open, its first poll applied and shown.
  void show() {
    close();
    tester.pumpWidget(app());
    settle();
    benchsupport::awaitAllLists(*core);
    clock.advance(300ms);
    settle();
  }
  void settle() {
    tester.pumpAndSettle();
    QCoreApplication::processEvents();
    tester.pumpAndSettle();
  }

  Form form;
};

void formArgs(benchmark::internal::Benchmark* b) {
  for (const Form f : {Form::wide, Form::narrow}) b->Arg(int(f));
}

void BM_OpenRequests(benchmark::State& state) {
  Host host(formOf(state));
  ov::bench::timeOpening(state, host);
  state.SetLabel(nameOf(host.form));
  state.counters["live"] = kLive;
  state.counters["closed"] = kClosed;
}
BENCHMARK(BM_OpenRequests)->Apply(formArgs)->Unit(benchmark::kMillisecond);

// The first poll of a page opened again, every live connection's traffic moved since the last
// poll: its answer back from the worker, the refresh 300 ms later and the frame. The opening
// itself stays outside the timing.
void BM_FirstPollAfterOpening(benchmark::State& state) {
  Host host(formOf(state));
  qint64 round = 1;
  for (auto _ : state) {
    state.PauseTiming();
    host.close();
    setTraffic(*host.core, ++round);
    host.tester.pumpWidget(host.app());
    const int before = host.core->answers;
    state.ResumeTiming();
    if (host.core->calls == before) return state.SkipWithError("the opening asked for no list");
    if (!benchsupport::awaitList(*host.core, before)) return state.SkipWithError("the connections poll never answered");
    host.clock.advance(300ms);
    host.tester.pump(16ms);
  }
  state.SetLabel(nameOf(host.form));
}
BENCHMARK(BM_FirstPollAfterOpening)->Apply(formArgs)->Unit(benchmark::kMillisecond);

// One iteration: the poll one second after the last, its answer back from the worker, the
// refresh 300 ms later and the frame. The CPU column is the UI thread's.
void BM_FrameAfterPoll(benchmark::State& state) {
  Host host(formOf(state));
  host.show();
  qint64 round = 1;
  for (auto _ : state) {
    state.PauseTiming();
    setTraffic(*host.core, ++round);
    const int before = host.core->answers;
    state.ResumeTiming();
    host.clock.advance(1s);
    if (!benchsupport::awaitList(*host.core, before)) return state.SkipWithError("the connections poll never answered");
    host.clock.advance(300ms);
    host.tester.pump(16ms);
  }
  state.SetLabel(nameOf(host.form));
}
BENCHMARK(BM_FrameAfterPoll)->Apply(formArgs)->Unit(benchmark::kMillisecond);

void BM_ScrollFrame(benchmark::State& state) {
  Host host(formOf(state));
  host.show();
  double offset = 0;
  for (auto _ : state) {
    const double max = host.controller->position().maxScrollExtent();
    offset = offset + 120 > max ? 0 : offset + 120;
    host.controller->jumpTo(offset);
    host.tester.pump(16ms);
  }
  state.SetLabel(nameOf(host.form));
}
BENCHMARK(BM_ScrollFrame)->Apply(formArgs)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
