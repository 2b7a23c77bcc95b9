// The requests page's lists at their largest: the connections list over 10,000 live and 2,000
// closed connections whose traffic changes every second, the frame after a poll (the rows taking
// the log's changes, then the frame) and a frame while scrolling; the DNS list over its 3,000
// queries, a frame while scrolling. Rows have no app well (the page adds it); the clock and the
// selection scope are the page's too.

#include <benchmark/benchmark.h>

#include "bench/support/gui_bench_main.h"
#include "bench/support/root_app.h"
#include <QCoreApplication>

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/staggered_notifier.h"
#include "app/features/connection/condition_filters.h"
#include "app/features/connection/connection_rows.h"
#include "app/features/connection/dns_query_feed.h"
#include "app/features/connection/ui/connection_list.h"
#include "app/features/connection/ui/dns_query_list.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace {

constexpr int kLive = 10000, kClosed = 2000, kQueries = 3000;
const QSizeF kSize(392, 720);  // the list beside the detail pane in a 1280 by 720 window
constexpr qint64 kT0 = 1714979289000000;  // µs

ov::TrackerInfo connectionOf(int i) {
  ov::TrackerInfo c;
  c.id = QStringLiteral("c%1").arg(i);
  // 12,000 connections over the last 20 minutes, a few per second.
  c.start = ov::DateTime::fromMicrosecondsSinceEpoch(kT0 + qint64(i) * 100'000, true);
  c.metadata.host = QStringLiteral("host%1.example").arg(i % 700);
  c.metadata.network = QStringLiteral("tcp");
  c.metadata.destinationPort = QStringLiteral("443");
  c.metadata.process = QStringLiteral("app%1").arg(i % 40);
  c.chains = {QStringLiteral("node %1").arg(i % 50), QStringLiteral("Proxy")};
  c.rule = QStringLiteral("MATCH");
  return c;
}

struct ConnectionsHost {
  ConnectionsHost() : tester(kSize) {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    ov::ConnectionRows::Hooks hooks;
    hooks.later = [this](std::function<void()> f) { notifier.schedule(std::move(f)); };
    hooks.prod = [this] { notifier.notify(); };
    hooks.afterFrame = [](std::function<void()> f) {
      tk::Scheduler::instance().addPostFrameCallback([f = std::move(f)](tk::Duration) { f(); });
    };
    rows = std::make_unique<ov::ConnectionRows>(hooks);
    for (int i = 0; i < kLive + kClosed; ++i) live.append(connectionOf(i));
    log = log.open(live);
    QList<QString> closing;
    for (int i = 0; i < kClosed; ++i) closing.append(live[i].id);
    log = log.close(closing, ov::DateTime::fromMicrosecondsSinceEpoch(kT0 + 1'300'000'000, true));
    live.remove(0, kClosed);
    rows->update(log);
    auto list = tk::make<ov::ConnectionList>(*rows, notifier, controller);
    list->row.title = QStringLiteral("Connections");
    list->row.onClose = [](const ov::TrackerInfo&) {};
    list->onFollow = [this] { rows->follow(log); };
    tester.pumpWidget(benchsupport::englishRootApp(list));
    tester.pumpAndSettle();
  }
  ~ConnectionsHost() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    rows.reset();
    notifier.dispose();
    ov::globalState().setContainer(nullptr);
  }
  // One second as a poll brings it: traffic on every live connection, five of the oldest gone
  // and five new ones.
  void nextPoll() {
    ++second;
    for (ov::TrackerInfo& c : live) c.download += 1000 + second;
    live.remove(0, 5);
    for (int i = 0; i < 5; ++i) {
      ov::TrackerInfo c = connectionOf(kLive + kClosed + second * 5 + i);
      c.start = ov::DateTime::fromMicrosecondsSinceEpoch(kT0 + 1'300'000'000 + second * 1'000'000, true);
      live.append(c);
    }
    log = log.sync(live, ov::DateTime::fromMicrosecondsSinceEpoch(kT0 + 1'300'000'000 + second * 1'000'000, true));
  }
  ov::StaggeredNotifier notifier;
  std::unique_ptr<ov::ConnectionRows> rows;
  ov::ConnectionLog log;
  QList<ov::TrackerInfo> live;
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  tk::ViewTester tester;
  int second = 0;
};

void BM_ConnectionsFrameAfterPoll(benchmark::State& state) {
  ConnectionsHost host;
  for (auto _ : state) {
    state.PauseTiming();
    host.nextPoll();
    state.ResumeTiming();
    host.rows->update(host.log);
    host.tester.pump(std::chrono::milliseconds(16));
  }
  state.counters["shown"] = double(host.rows->shownCount());
}
// Fixed iterations: each poll's merge of 10,000 records into the log (untimed) takes longer than
// the frame.
BENCHMARK(BM_ConnectionsFrameAfterPoll)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_ConnectionsScrollFrame(benchmark::State& state) {
  ConnectionsHost host;
  double offset = host.controller->position().maxScrollExtent();
  for (auto _ : state) {
    offset -= 120;  // two rows a frame, toward the older ones
    if (offset < 0) offset = host.controller->position().maxScrollExtent();
    host.controller->jumpTo(offset);
    host.tester.pump(std::chrono::milliseconds(16));
  }
}
BENCHMARK(BM_ConnectionsScrollFrame)->Unit(benchmark::kMillisecond);

struct DnsHost {
  DnsHost() : tester(kSize) {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    QList<ov::DnsQuery> queries;
    for (int i = 0; i < kQueries; ++i) {
      ov::DnsQuery q;
      q.id = i;
      q.domain = QStringLiteral("host%1.example").arg(i % 500);
      q.type = i % 3 == 0 ? QStringLiteral("AAAA") : QStringLiteral("A");
      q.rcode = QStringLiteral("NOERROR");
      q.answers = {QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250)};
      q.cached = i % 4 == 0;
      q.delay = i % 90;
      q.time = ov::DateTime::fromMicrosecondsSinceEpoch(kT0 + qint64(i) * 400'000, true);
      queries.append(q);
    }
    feed.offer(queries);
    auto list = tk::make<ov::DnsQueryList>(feed, *filter, controller, selected, [](const ov::DnsQuery&) {}, [] {});
    tester.pumpWidget(benchsupport::englishRootApp(list));
    tester.pumpAndSettle();
  }
  ~DnsHost() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    ov::globalState().setContainer(nullptr);
  }
  ov::DnsQueryFeed feed;
  std::unique_ptr<ov::DnsFilters> filter = ov::dnsFilters();
  std::shared_ptr<tk::ValueNotifier<std::optional<ov::DnsQuery>>> selected =
      std::make_shared<tk::ValueNotifier<std::optional<ov::DnsQuery>>>();
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  tk::ViewTester tester;
};

void BM_DnsScrollFrame(benchmark::State& state) {
  DnsHost host;
  double offset = host.controller->position().maxScrollExtent();
  for (auto _ : state) {
    offset -= 120;
    if (offset < 0) offset = host.controller->position().maxScrollExtent();
    host.controller->jumpTo(offset);
    host.tester.pump(std::chrono::milliseconds(16));
  }
}
BENCHMARK(BM_DnsScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
