// Part of the dashboard cards program: the live status deck on its route over a wide window, with the stopped core, a download in
// progress, modules waiting and a ready update's turn: one frame of dragging the stack, and one
// frame of a reflow (a status coming or going every eight frames, so every timed frame moves).

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/live_status.h"
#include "app/features/dashboard/ui/live_status_button.h"
#include "app/features/dashboard/ui/live_status_deck.h"
#include "app/models/mitm_module.h"
#include "app/providers/app_state.h"
#include "app/providers/global_state.h"
#include "app/providers/mitm.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/kit_frames.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

class Waiting final : public ov::ValueNotifier<QList<ov::MitmModule>> {};
const ov::NotifierProvider<Waiting> waitingProvider("waitingProvider");

ov::MitmModule module(qint64 id, const char* name) {
  ov::MitmModule m;
  m.id = id;
  m.name = QString::fromUtf8(name);
  m.scripts = 1;
  return m;
}

struct Host {
  Host() {
    ov::globalState().setPackageInfo(ov::PackageInfo{QStringLiteral("OstrelVeltra"), QStringLiteral("1.4.0"), QStringLiteral("1")});
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(QList<ov::StateOverride>{
        ov::mitmModulesToAgreeProvider.overrideWith([](ov::Ref& ref) { return ref.watch(waitingProvider); })}));
    auto& c = ov::globalState().container();
    c.notifier(ov::coreStatusProvider).setValue(ov::CoreStatus::disconnected);
    c.notifier(ov::updateDownloadStateProvider).setValue(ov::UpdateDownloading{QStringLiteral("v9.9.9"), 18 << 20, 43 << 20});
    c.notifier(waitingProvider).setValue({module(1, "Ads"), module(2, "Scripts"), module(3, "Maps")});
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    // At the top right as in the page's bar: 40 px high.
    app->home = tk::make<tk::Align>(tk::Alignment::topRight(),
                                    tk::make<tk::Padding>(tk::EdgeInsets::all(8), tk::make<tk::SizedBox>(std::nullopt, 40.0, tk::make<ov::LiveStatusButton>())));
    tester->pumpWidget(tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; }));
    tester->pumpAndSettle();
    // Open the deck from the button.
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester->view().renderView());
    if (const tk::SemanticsNode* pill = tree.find([](const tk::SemanticsNode& n) { return n.label.startsWith(QStringLiteral("Core stopped")); })) {
      pointer.tap(pill->rect.center());
      tester->pumpAndSettle();
    }
  }
  ~Host() {
    tester.reset();
    ov::globalState().setContainer(nullptr);
  }
  ov::_LiveStatusDeckState* deck() const { return tester->findState<ov::_LiveStatusDeckState>(); }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::unique_ptr<tk::ViewTester> tester = std::make_unique<tk::ViewTester>(QSizeF(1280, 720));
  tk::PointerTester pointer{*tester};
};

// The finger moving 6 px a frame down then up over the front card, the stack following.
void BM_DeckDragFrame(benchmark::State& state) {
  Host host;
  if (!host.deck()) {
    state.SkipWithError("the deck did not open");
    return;
  }
  const QPointF start(1080, 200);  // on the front card, below the button
  host.pointer.down(start);
  double y = 0, step = 6;
  for (auto _ : state) {
    state.PauseTiming();
    if (y + step > 240 || y + step < -240) step = -step;
    y += step;
    host.pointer.moveTo(start + QPointF(0, y));
    benchsupport::timedFrame(state, *host.tester);
    state.ResumeTiming();
  }
  state.counters["dragging"] = host.deck()->model().isDragging();
  host.pointer.up();
  state.counters["cards"] = host.deck()->model().count();
}
BENCHMARK(BM_DeckDragFrame)->Unit(benchmark::kMillisecond);

// A ready update comes and goes every eight frames; each timed frame is one of a running reflow.
void BM_DeckReflowFrame(benchmark::State& state) {
  Host host;
  if (!host.deck()) {
    state.SkipWithError("the deck did not open");
    return;
  }
  auto& c = ov::globalState().container();
  int frame = 0;
  bool ready = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (frame++ % 8 == 0) {
      ready = !ready;
      if (ready)
        c.notifier(ov::updateDownloadStateProvider).setValue(ov::UpdateReady{QStringLiteral("v9.9.9"), QString()});
      else
        c.notifier(ov::updateDownloadStateProvider).setValue(std::nullopt);
    }
    benchsupport::timedFrame(state, *host.tester);
    state.ResumeTiming();
  }
  state.counters["cards"] = host.deck()->model().count();
}
BENCHMARK(BM_DeckReflowFrame)->Unit(benchmark::kMillisecond);

}  // namespace
