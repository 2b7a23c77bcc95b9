// The proxies page with 20,000 proxies in 500 groups of 40, in the list view with one lane
// (700 wide) and with three (1280 wide), and in the tab view: opening it (build, layout and
// paint of the first frame, with the text, glyph and painter caches emptied and the page's
// derived state released, as a first open meets them), a frame while scrolling, the frame after
// a selection and the frame after the delay results of a group arrive; and every frame while a
// group of 1,000 members unfolds in the list (the slowest one reported). The frame benchmarks
// count the proxy cards built or rebuilt per frame beside the cards on screen.

#include <benchmark/benchmark.h>

#include "bench/support/gui_bench_main.h"
#include "bench/support/root_app.h"
#include "bench/support/screen_caches.h"
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <map>

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/proxies/ui/proxies_list_view.h"
#include "app/features/proxies/ui/proxies_tab_view.h"
#include "app/features/proxies/ui/proxy_card.h"
#include "app/database/copies/profiles_copy.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/delay.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/proxy_view_state.h"
#include "app/providers/state/container.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kGroups = 500;
constexpr int kProxies = 20000;
const QString kUrl = QStringLiteral("http://127.0.0.1:9/generate_204");

// The page's form: the list at 700 wide (one lane) or 1280 wide (three), or the tabs.
enum class Form { list1, list3, tab };
Form formOf(const benchmark::State& state) { return Form(state.range(0)); }
QSizeF sizeOf(Form f) { return f == Form::list1 ? QSizeF(700, 900) : QSizeF(1280, 720); }
const char* nameOf(Form f) { return f == Form::list1 ? "list, one lane" : f == Form::list3 ? "list, three lanes" : "tabs"; }

QString groupName(int g) { return QStringLiteral("Group %1").arg(g); }

// 500 Selector groups of 40 of the 20,000 proxies each; `big`, when set, is one more group of
// 1,000 members in front.
QList<ov::Group> groups(bool big) {
  QList<ov::Group> out;
  for (int g = 0; g < kGroups; ++g) {
    ov::Group group;
    group.name = groupName(g);
    group.hidden = false;
    group.testUrl = kUrl;
    const int from = g * kProxies / kGroups, to = (g + 1) * kProxies / kGroups;
    for (int p = from; p < to; ++p)
      group.all.append(ov::Proxy{QStringLiteral("node %1").arg(p), QStringLiteral("Shadowsocks"), std::nullopt, std::nullopt});
    out.append(group);
  }
  if (big) {
    ov::Group group;
    group.name = QStringLiteral("Big");
    group.hidden = false;
    for (int p = 0; p < 1000; ++p)
      group.all.append(ov::Proxy{QStringLiteral("node %1").arg(p), QStringLiteral("Shadowsocks"), std::nullopt, std::nullopt});
    out.prepend(group);
  }
  return out;
}

struct Host {
  Host(Form form, bool big = false) : form(form), tester(sizeOf(form)) {
    // The tab view stores its tab through the proxies action, which reads the profiles'
    // environment: an empty copy there, so the action finds no profile and writes nothing
    // (the profile the page reads is the container's).
    environment->profiles = &emptyProfiles;
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(
        QList<ov::StateOverride>{ov::profilesEnvironmentProvider.overrideWithValue(environment)}));
    ov::ProviderContainer& c = ov::globalState().container();
    ov::Profile profile = ov::Profile::normal(QStringLiteral("bench"));
    profile.id = 1;
    profile.currentGroupName = groupName(0);
    c.notifier(ov::profilesProvider).setValue({profile});
    c.notifier(ov::currentProfileIdProvider).setValue(1);
    c.notifier(ov::groupsProvider).setValue(groups(big));
    ov::ProxiesStyleProps style = c.read(ov::proxiesStyleSettingProvider);
    style.type = form == Form::tab ? ov::ProxiesType::tab : ov::ProxiesType::list;
    c.notifier(ov::proxiesStyleSettingProvider).setValue(style);
    // The app holds its inputs (profiles, groups, settings, delays) for its whole run; what
    // the page derives from them goes when the page closes.
    auto hold = [&](const auto& provider) { keep.push_back(c.listen(provider, [](const auto&, const auto&) {})); };
    hold(ov::profilesProvider);
    hold(ov::currentProfileIdProvider);
    hold(ov::groupsProvider);
    hold(ov::proxiesStyleSettingProvider);
    hold(ov::delayDataSourceProvider);
  }
  ~Host() { benchsupport::takeDown(tester, keep); }
  tk::WidgetRef app() {
    return benchsupport::englishRootApp(form == Form::tab ? tk::WidgetRef(tk::make<ov::ProxiesTabView>())
                                                          : tk::WidgetRef(tk::make<ov::ProxiesListView>()));
  }
  // Nothing shown, the page's derived state released (auto-dispose values go on a later turn
  // of the loop) and the caches a first frame fills emptied.
  void close() { ov::bench::closeScreen(tester); }
  void show() {
    close();
    tester.pumpWidget(app());
    tester.pumpAndSettle();
  }
  void setProfile(const std::function<void(ov::Profile&)>& change) {
    ov::ProviderContainer& c = ov::globalState().container();
    QList<ov::Profile> list = c.read(ov::profilesProvider);
    change(list[0]);
    c.notifier(ov::profilesProvider).setValue(list);
  }
  void setUnfolded(const QList<QString>& names) {
    setProfile([&](ov::Profile& p) { p.unfoldSet = ov::OrderedSet<QString>(names.begin(), names.end()); });
  }
  // Every third group unfolded.
  void unfoldEveryThird() {
    QList<QString> open;
    for (int g = 0; g < kGroups; g += 3) open.append(groupName(g));
    setUnfolded(open);
  }
  tk::ScrollControllerRef controller() {
    if (form == Form::tab) return tester.findState<ov::ProxiesTabViewState>()->scrollControllerOf(groupName(0));
    return tester.findState<ov::ProxiesListViewState>()->controller();
  }
  ov::ProxiesListViewState& list() { return *tester.findState<ov::ProxiesListViewState>(); }

  // The cards built or rebuilt since the last call (a rebuilt card's frame makes a new menu
  // region), and the cards on screen.
  struct Cards {
    int built = 0;
    int visible = 0;
  };
  Cards countCards() {
    Cards out;
    std::map<tk::Element*, const tk::Widget*> now;
    const QRectF screen(QPointF(), tester.mediaData().size);
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(ov::ProxyCard); })) {
      const tk::Widget* frame = nullptr;
      std::function<void(tk::Element&)> walk = [&](tk::Element& x) {
        if (frame) return;
        if (typeid(x.widget()) == typeid(tavik::ContextMenuRegion)) {
          frame = &x.widget();
          return;
        }
        x.visitChildren(walk);
      };
      walk(*e);
      now[e] = frame;
      const auto it = _frames.find(e);
      if (it == _frames.end() || it->second != frame) ++out.built;
      if (auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject()); box && box->hasSize())
        out.visible += screen.intersects(QRectF(box->localToGlobal(QPointF()), box->size()));
    }
    _frames = std::move(now);
    return out;
  }

  Form form;
  ov::Profiles emptyProfiles{[](std::function<void(ov::SqliteConnection&)>) -> QCoro::Task<void> { co_return; },
                             []() -> QCoro::Task<QList<ov::Profile>> { co_return QList<ov::Profile>{}; }};
  std::shared_ptr<ov::ProfilesEnvironment> environment = std::make_shared<ov::ProfilesEnvironment>();
  std::vector<ov::ProviderSubscription> keep;
  tk::ViewTester tester;

 private:
  std::map<tk::Element*, const tk::Widget*> _frames;
};

// Counters of cards built per frame (mean and most) beside the cards on screen (most).
struct CardCounters {
  double built = 0, mostBuilt = 0, mostVisible = 0;
  int frames = 0;
  void add(const Host::Cards& c) {
    built += c.built;
    mostBuilt = std::max(mostBuilt, double(c.built));
    mostVisible = std::max(mostVisible, double(c.visible));
    ++frames;
  }
  void report(benchmark::State& state) const {
    state.counters["cardsBuiltPerFrame"] = frames ? built / frames : 0;
    state.counters["cardsBuiltMost"] = mostBuilt;
    state.counters["cardsVisibleMost"] = mostVisible;
  }
};

void formArgs(benchmark::internal::Benchmark* b) {
  for (const Form f : {Form::list1, Form::list3, Form::tab}) b->Arg(int(f));
}

void BM_OpenProxies(benchmark::State& state) {
  Host host(formOf(state));
  host.setUnfolded({groupName(0), groupName(1), groupName(2)});
  ov::bench::timeOpening(state, host);
  state.SetLabel(nameOf(host.form));
  state.counters["proxies"] = kProxies;
  state.counters["groups"] = kGroups;
}
BENCHMARK(BM_OpenProxies)->Apply(formArgs)->Unit(benchmark::kMillisecond);

// Times `step` and the frame after it, each iteration, counting the cards each frame built.
void timeFrames(benchmark::State& state, Host& host, const std::function<void()>& step) {
  CardCounters cards;
  host.countCards();
  for (auto _ : state) {
    step();
    host.tester.pump(16ms);
    state.PauseTiming();
    cards.add(host.countCards());
    state.ResumeTiming();
  }
  state.SetLabel(nameOf(host.form));
  cards.report(state);
}

void BM_ScrollFrame(benchmark::State& state) {
  Host host(formOf(state));
  host.unfoldEveryThird();
  host.show();
  const tk::ScrollControllerRef controller = host.controller();  // looked up once
  double offset = 0;
  timeFrames(state, host, [&] {
    const double max = controller->position().maxScrollExtent();
    offset = offset + 120 > max ? 0 : offset + 120;
    controller->jumpTo(offset);
  });
}
BENCHMARK(BM_ScrollFrame)->Apply(formArgs)->Unit(benchmark::kMillisecond);

// The user's pick in the first group moves between two of its members each frame, as a press
// on a card stores it.
void BM_FrameAfterSelection(benchmark::State& state) {
  Host host(formOf(state));
  host.setUnfolded({groupName(0), groupName(1), groupName(2)});
  host.show();
  int round = 0;
  timeFrames(state, host, [&] {
    const QString pick = QStringLiteral("node %1").arg(++round % 2 ? 3 : 4);
    host.setProfile([&](ov::Profile& p) { p.selectedMap.insert(groupName(0), pick); });
  });
}
BENCHMARK(BM_FrameAfterSelection)->Apply(formArgs)->Unit(benchmark::kMillisecond);

void BM_FrameAfterGroupDelays(benchmark::State& state) {
  Host host(formOf(state));
  host.setUnfolded({groupName(0), groupName(1)});
  host.show();
  ov::ProviderContainer& c = ov::globalState().container();
  const ov::Group first = c.read(ov::groupsProvider).first();
  qint64 round = 0;
  timeFrames(state, host, [&] {
    QList<ov::Delay> delays;
    ++round;
    for (const ov::Proxy& p : first.all) delays.append(ov::Delay{p.name, kUrl, 40 + (round + delays.size()) % 500});
    c.notifier(ov::delayDataSourceProvider).setDelays(delays);
  });
}
BENCHMARK(BM_FrameAfterGroupDelays)->Apply(formArgs)->Unit(benchmark::kMillisecond);

// One iteration is one whole unfold of the 1,000-member group, frame by frame; the slowest
// frame of the iteration is its time.
void BM_UnfoldThousandSlowestFrame(benchmark::State& state) {
  Host host(Form::list3, true);
  host.show();
  int frames = 0;
  ov::ProxiesListViewState& list = host.list();  // looked up once
  for (auto _ : state) {
    host.setUnfolded({QStringLiteral("Big")});
    double slowest = 0;
    for (int frame = 0; frame < 120; ++frame) {
      const auto start = Clock::now();
      host.tester.pump(16ms);
      slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
      ++frames;
      const auto motion = list.motionOf(QStringLiteral("Big"));
      if (motion && motion->status() == tk::AnimationStatus::completed) break;
    }
    state.SetIterationTime(slowest);
    state.PauseTiming();
    host.setUnfolded({});
    host.tester.pumpAndSettle();
    list.controller()->jumpTo(0);
    host.tester.pump();
    state.ResumeTiming();
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UnfoldThousandSlowestFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
