// The theme page and the font family page: opening each (build, layout, paint of the first
// frame) with the first-frame caches emptied. The font page is given 3,000 families, read on a
// worker thread as the native library reads them; its opening ends with the first frame that
// shows them.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/font_family/ui/font_family_view.h"
#include "app/features/theme/ui/theme_view.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

const QSizeF kSize(1280, 800);
constexpr int kFamilies = 3000;

QCoro::Task<QList<QString>> familiesOnAWorker() {
  co_return co_await QtConcurrent::run([] {
    QList<QString> out;
    out.reserve(kFamilies);
    for (int i = 0; i < kFamilies; ++i) out.append(QStringLiteral("Bench Family %1").arg(i, 4, 10, QChar(u'0')));
    return out;
  });
}

struct Host {
  explicit Host(std::function<tk::WidgetRef()> page) : page(std::move(page)) {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
  }
  ~Host() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    ov::globalState().setContainer(nullptr);
  }
  tk::WidgetRef app() const {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = page();
    auto root = tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
    return tk::make<ov::FontFamiliesSource>([] { return familiesOnAWorker(); }, root);
  }
  void close() { ov::bench::closeScreen(tester); }
  std::function<tk::WidgetRef()> page;
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  tk::ViewTester tester{kSize};
};

void BM_OpenThemePage(benchmark::State& state) {
  Host host([] { return tk::make<ov::ThemeView>(); });
  ov::bench::timeOpening(state, host);
  if (!host.tester.findState<ov::_ThemeViewState>()) state.SkipWithError("the page was not built");
}
BENCHMARK(BM_OpenThemePage)->Unit(benchmark::kMillisecond);

// From nothing to the first frame showing the families: the worker's reading, the list's build,
// layout and paint.
void BM_OpenFontPage3000(benchmark::State& state) {
  Host host([] { return tk::make<ov::FontFamilyView>(); });
  for (auto _ : state) {
    state.PauseTiming();
    host.close();
    state.ResumeTiming();
    host.tester.pumpWidget(host.app());
    auto* page = host.tester.findState<ov::_FontFamilyViewState>();
    while (page && !page->installed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    host.tester.pump();
    if (!page || !page->installed() || page->installed()->size() != kFamilies) {
      state.SkipWithError("the families did not arrive");
      break;
    }
  }
  state.counters["families"] = kFamilies;
}
BENCHMARK(BM_OpenFontPage3000)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
