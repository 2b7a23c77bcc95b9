// The rules page of a custom profile with 100,000 rules: opening it (build, layout, paint of the
// first frame) with the first-frame caches emptied, one search keystroke with its frame, the first
// keystroke on a page just opened, and one frame of dragging a row in the sort mode.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/custom_profile/ui/custom_rules_view.h"
#include "app/common/ui/form/list_editor_page.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/screen_caches.h"
#include "bench/support/search_keystrokes.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/scrolling/reorderable_list.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

const QSizeF kSize(1280, 800);
constexpr int kRules = 100'000;
constexpr qint64 kProfile = 1;

QList<ov::Rule> customRules(int count) {
  QList<ov::Rule> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    const char* const kinds[] = {"DOMAIN,host%1.example,Proxy", "DOMAIN-SUFFIX,ads%1.example,REJECT",
                                 "IP-CIDR,10.%1.0.0/16,DIRECT,no-resolve", "DOMAIN-KEYWORD,video%1,Missing"};
    // Ids given here: under the frozen fake clock the id generator would wait forever for the
    // next millisecond once one millisecond's 4096 ids are used up.
    ov::Rule rule = ov::Rule::parse(QString::fromLatin1(kinds[i % 4]).arg(i % 4 == 2 ? i % 256 : i), 1 + i);
    rule.profileId = kProfile;
    rule.order = QStringLiteral("a%1").arg(i, 6, 10, QChar(u'0'));
    out.append(rule);
  }
  return out;
}

// Without storage the profile's lists hold what is written: the rules as the copy shows them once
// read, one group, so that every shown row is checked against the profile's data.
struct Host {
  Host() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    auto& container = ov::globalState().container();
    held.push_back(container.listen(ov::profileRulesProvider(kProfile), [](const auto&, const auto&) {}));
    held.push_back(container.listen(ov::profileProxyGroupsProvider(kProfile), [](const auto&, const auto&) {}));
    held.push_back(container.listen(ov::profileDialersProvider(kProfile), [](const auto&, const auto&) {}));
    container.notifier(ov::profileRulesProvider(kProfile)).setValue(customRules(kRules));
    ov::ProxyGroup group;
    group.profileId = kProfile;
    group.id = 1;
    group.name = QStringLiteral("Proxy");
    container.notifier(ov::profileProxyGroupsProvider(kProfile)).setValue(QList<ov::ProxyGroup>{group});
    container.notifier(ov::profileDialersProvider(kProfile)).setValue(ov::OrderedMap<qint64, QString>{});
    container.notifier(ov::customProxiesProvider).setValue(QList<ov::CustomProxy>{});
  }
  ~Host() {
    held.clear();
    ov::globalState().setContainer(nullptr);
  }
  static tk::WidgetRef app() {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::CustomRulesView>(kProfile);
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void open() {
    tester.pumpWidget(app());
    tester.pumpAndSettle();
  }
  void close() { ov::bench::closeScreen(tester); }
  // The query as the search field hands it on, with the frame that shows its matches.
  void keystroke(const QString& query) {
    page()->handleSearch(query);
    tester.pump(16ms);
    benchmark::DoNotOptimize(tester.render().constBits());
  }
  ov::ListEditorPageState<ov::Rule, qint64>* page() { return tester.findState<ov::ListEditorPageState<ov::Rule, qint64>>(); }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::vector<ov::ProviderSubscription> held;
  tk::ViewTester tester{kSize};
};

void BM_OpenCustomRules100k(benchmark::State& state) {
  Host host;
  ov::bench::timeOpening(state, host);
  // After the timed loop, where the timer no longer runs.
  if (!host.tester.findState<ov::CustomRulesViewState>()) state.SkipWithError("the page was not built");
  state.counters["rules"] = kRules;
}
BENCHMARK(BM_OpenCustomRules100k)->Unit(benchmark::kMillisecond);

// The query as the search field hands it on, one keystroke at a time: typing "host12345" and
// deleting it back to "h", each keystroke with the frame that shows its matches.
void BM_SearchKeystrokeCustomRules100k(benchmark::State& state) {
  Host host;
  host.open();
  if (!host.page()) {
    state.SkipWithError("the page was not built");
    return;
  }
  // The first keystroke, reported apart in milliseconds: at once after the opening frame it
  // waits for the worker joining every rule's search text; after a person's pause before typing
  // (300 ms, on a page opened again) it only searches.
  QElapsedTimer first;
  first.start();
  host.keystroke(QStringLiteral("h"));
  state.counters["first_ms"] = double(first.nsecsElapsed()) / 1e6;
  host.close();
  host.open();
  QThread::msleep(300);
  first.restart();
  host.keystroke(QStringLiteral("h"));
  state.counters["first_after_pause_ms"] = double(first.nsecsElapsed()) / 1e6;
  ov::bench::timeTypingAndDeleting(state, host, QStringLiteral("host12345"));
  state.counters["rules"] = kRules;
}
BENCHMARK(BM_SearchKeystrokeCustomRules100k)->Unit(benchmark::kMillisecond);

// The first keystroke on a page just opened: at once (arg 0), while the search texts may still be
// joining, or after a pause of 300 ms.
void BM_FirstKeystrokeCustomRules100k(benchmark::State& state) {
  Host host;
  ov::bench::timeFirstKeystroke(state, host, QStringLiteral("h"));
  state.counters["rules"] = kRules;
}
BENCHMARK(BM_FirstKeystrokeCustomRules100k)->Arg(0)->Arg(300)->Iterations(20)->Unit(benchmark::kMillisecond);

// A row lifted in the sort mode and moved 3 pixels per frame between two heights.
void BM_DragFrameCustomRules100k(benchmark::State& state) {
  Host host;
  host.open();
  tk::PointerTester mouse(host.tester);
  ov::testing::SemanticsProbe probe(host.tester, mouse);
  if (!probe.tap(QStringLiteral("Sort"))) {
    state.SkipWithError("no sort mode");
    return;
  }
  host.clock.advance(1s);
  host.tester.pumpAndSettle();
  QPointF at(640, 160);
  mouse.down(at);
  mouse.moveTo(at + QPointF(0, 4));
  host.tester.pump(300ms);
  host.tester.render();
  auto* list = host.tester.findState<tk::SliverReorderableListState>();
  if (!list || !list->isDragging()) {
    state.SkipWithError("the row was not lifted");
    return;
  }
  double dy = 3;
  for (auto _ : state) {
    at.setY(at.y() + dy);
    if (at.y() > 600 || at.y() < 160) dy = -dy;
    mouse.moveTo(at);
    host.tester.pump(16ms);
    benchmark::DoNotOptimize(host.tester.render().constBits());
  }
  mouse.up();
  state.counters["rules"] = kRules;
}
BENCHMARK(BM_DragFrameCustomRules100k)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
