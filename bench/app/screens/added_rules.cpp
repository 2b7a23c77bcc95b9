// The added rules page with 100,000 global rules: opening it (build, layout, paint of the first
// frame) with the first-frame caches emptied, one frame of scrolling the list, one search
// keystroke with its frame, and the first keystroke on a page just opened.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/added_rules/ui/added_rules_view.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/kit_frames.h"
#include "bench/support/screen_caches.h"
#include "bench/support/search_keystrokes.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

const QSizeF kSize(1280, 800);
constexpr int kRules = 100'000;

QList<ov::Rule> globalRules(int count) {
  QList<ov::Rule> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    const char* const kinds[] = {"DOMAIN,host%1.example,DIRECT", "DOMAIN-SUFFIX,ads%1.example,REJECT",
                                 "IP-CIDR,10.%1.0.0/16,DIRECT,no-resolve"};
    // Ids given here: under the frozen fake clock the id generator would wait forever for the
    // next millisecond once one millisecond's 4096 ids are used up.
    ov::Rule rule = ov::Rule::parse(QString::fromLatin1(kinds[i % 3]).arg(i % 3 == 2 ? i % 256 : i), 1 + i);
    rule.order = QStringLiteral("a%1").arg(i, 6, 10, QChar(u'0'));
    out.append(rule);
  }
  return out;
}

// Without storage the global rules hold what is written: the list as the copy shows it once read.
struct Host {
  Host() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    auto& container = ov::globalState().container();
    held.push_back(container.listen(ov::globalRulesProvider, [](const auto&, const auto&) {}));
    container.notifier(ov::globalRulesProvider).setValue(globalRules(kRules));
  }
  ~Host() {
    held.clear();
    ov::globalState().setContainer(nullptr);
  }
  static tk::WidgetRef app() {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::AddedRulesView>();
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void open() {
    tester.pumpWidget(app());
    tester.pumpAndSettle();
  }
  void close() { ov::bench::closeScreen(tester); }
  ov::AddedRulesViewState* page() { return tester.findState<ov::AddedRulesViewState>(); }
  // The query as the search field hands it on, with the frame that shows its matches.
  void keystroke(const QString& query) {
    page()->handleSearch(query);
    tester.pump(16ms);
    benchmark::DoNotOptimize(tester.render().constBits());
  }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::vector<ov::ProviderSubscription> held;
  tk::ViewTester tester{kSize};
};

void BM_OpenAddedRules100k(benchmark::State& state) {
  Host host;
  ov::bench::timeOpening(state, host);
  // After the timed loop, where the timer no longer runs.
  if (!host.tester.findState<ov::AddedRulesViewState>()) state.SkipWithError("the page was not built");
  state.counters["rules"] = kRules;
}
BENCHMARK(BM_OpenAddedRules100k)->Unit(benchmark::kMillisecond);

// The list moved by 40 pixels per frame, down and back up.
void BM_ScrollFrameAddedRules100k(benchmark::State& state) {
  Host host;
  host.tester.pumpWidget(Host::app());
  host.tester.pumpAndSettle();
  benchsupport::timedScrollFrames(state, host.tester);
}
BENCHMARK(BM_ScrollFrameAddedRules100k)->Unit(benchmark::kMillisecond);

// Typing "host12345" and deleting it back to "h", one keystroke an iteration.
void BM_SearchKeystrokeAddedRules100k(benchmark::State& state) {
  Host host;
  host.open();
  if (!host.page()) {
    state.SkipWithError("the page was not built");
    return;
  }
  host.keystroke(QStringLiteral("h"));
  ov::bench::timeTypingAndDeleting(state, host, QStringLiteral("host12345"));
  state.counters["rules"] = kRules;
}
BENCHMARK(BM_SearchKeystrokeAddedRules100k)->Unit(benchmark::kMillisecond);

// The first keystroke on a page just opened: at once (arg 0) or after a pause of 300 ms.
void BM_FirstKeystrokeAddedRules100k(benchmark::State& state) {
  Host host;
  ov::bench::timeFirstKeystroke(state, host, QStringLiteral("h"));
  state.counters["rules"] = kRules;
}
BENCHMARK(BM_FirstKeystrokeAddedRules100k)->Arg(0)->Arg(300)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
