// The dashboard's connections table card with 10,000 live connections, 760 × 400 in the standard
// density (its place beside the groups card in a 1280-wide window): the one-second update, in
// which the card's poll reads the list (the reader, the log's merge, the newest-first open list),
// rebuilds its table and draws the frame; unsorted, and sorted by download (every key sorted
// again each second before the cut to 100 rows).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>

#include <chrono>

#include "app/core/core_handler_interface.h"
#include "app/features/dashboard/ui/connections_table_card.h"
#include "app/providers/app_state.h"
#include "bench/app/screens/dashboard_cards_host.h"
#include "bench/support/gui_bench_main.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/pointer_tester.h"

namespace {

using namespace std::chrono_literals;

constexpr int kLive = 10000;
const QDateTime kTableStart = QDateTime::fromString(QStringLiteral("2024-05-06T07:00:00Z"), Qt::ISODate);

ov::Json tableConnectionJson(int i, qint64 download) {
  return ov::Json{{"id", "c" + std::to_string(i)},
                  {"download", download},
                  {"upload", download / 8},
                  {"start", kTableStart.addMSecs(qint64(i) * 60).toString(Qt::ISODateWithMs).toStdString()},
                  {"metadata",
                   {{"host", "host" + std::to_string(i % 700) + ".example"},
                    {"destinationPort", "443"},
                    {"network", i % 5 ? "tcp" : "udp"},
                    {"process", "app" + std::to_string(i % 40)}}},
                  {"chains", {"node " + std::to_string(i % 30), "Proxy"}},
                  {"rule", "DOMAIN-SUFFIX"},
                  {"rulePayload", "example"}};
}

// Answers "connection.list" as reply text, as the pipe client hands a large result to its model.
class TableListCore final : public ov::CoreHandlerInterface {
 public:
  std::string list = R"({"connections":[]})";
  void setRound(qint64 round) {
    ov::Json l = ov::Json::array();
    // Downloads in a shuffled order, so that a sort has work to do.
    for (int i = 0; i < kLive; ++i) l.push_back(tableConnectionJson(i, round * 1024 + (qint64(i) * 7919) % kLive));
    list = ov::Json{{"connections", std::move(l)}}.dump();
  }

 protected:
  QCoro::Task<std::any> _call(ov::CoreMethod method, ov::Json, std::optional<ov::CoreResultModel> model,
                              std::optional<std::chrono::milliseconds>) override {
    if (method != ov::CoreMethod::connectionList || !model) co_return std::any(ov::Json(qint64(kLive)));
    if (model->fromText) co_return model->fromText(list);
    co_return model->fromJson(ov::Json::parse(list));
  }
};

void settleTable(tk::ViewTester& tester) {
  tester.pumpAndSettle();
  QCoreApplication::processEvents();
  tester.pumpAndSettle();
}

// Arg 0: unsorted; 1: sorted by download (one tap on its header).
void BM_TableCardOneSecondUpdate(benchmark::State& state) {
  tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
  auto core = std::make_shared<TableListCore>();
  core->setRound(1);
  benchsupport::DashboardCardsHost host(QSizeF(800, 440));
  host.clock.setWallMicros(kTableStart.addSecs(660).toMSecsSinceEpoch() * 1000);
  ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(
      QList<ov::StateOverride>{ov::coreHandlerProvider.overrideWithValue(std::shared_ptr<ov::CoreHandlerInterface>(core))}, nullptr,
      &host.clock));
  host.container().notifier(ov::coreStatusProvider).setValue(ov::CoreStatus::connected);
  auto card = tk::make<tk::Center>(tk::make<tk::SizedBox>(760.0, 400.0, tk::make<tk::RepaintBoundary>(tk::make<ov::ConnectionsTableCard>())));
  host.tester->pumpWidget(benchsupport::DashboardCardsHost::page(card, ov::DashboardDensity::standard));
  settleTable(*host.tester);
  if (state.range(0) == 1) {
    const tk::SemanticsNode tree = tk::buildSemanticsTree(host.tester->view().renderView());
    const tk::SemanticsNode* header = tree.find([](const tk::SemanticsNode& n) { return n.label == u"Download"; });
    if (!header) {
      state.SkipWithError("no Download header");
      return;
    }
    tk::PointerTester pointer(*host.tester);
    pointer.tap(header->rect.center());
    settleTable(*host.tester);
  }
  qint64 round = 1;
  for (auto _ : state) {
    state.PauseTiming();
    core->setRound(++round);
    state.ResumeTiming();
    host.clock.advance(1s);
    QCoreApplication::processEvents();
    host.tester->pump(16ms);
    benchmark::DoNotOptimize(host.tester->render().constBits());
  }
  state.SetLabel(state.range(0) == 1 ? "sorted by download" : "unsorted");
  state.counters["live"] = kLive;
}
BENCHMARK(BM_TableCardOneSecondUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
