// The proxy group editor over a custom profile of 300 groups and 10,000 members (10,300 units of
// group work, so every group check runs in the background worker): one keystroke in the group's
// name and one in its filter, each the working copy's change and the frame that follows.

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/custom_profile/ui/edit_proxy_group_view.h"
#include "app/models/custom_profile_checks.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/common/ui/state_scope.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/many_custom_groups.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

// Host fills the providers with a generated profile, opens the editor on its first group and keeps
// a pointer to the editor's state. Both benchmarks go through keystrokes(), which differs between
// them only in the function that changes the group. Each change is written straight to the working
// copy in the editor's scope, without key events or focus, and one frame is pumped after it.
// Building the profile and opening the editor happen before the timed loop.
constexpr qint64 kProfile = 5;
constexpr int kGroups = 300;
constexpr int kMembers = 10000;

// Takes no part in the measurement: it stays under the editor and stores its build context through
// the pointer, for showEditProxyGroup to open from.
class EditorHome final : public tk::StatelessWidget {
 public:
  explicit EditorHome(tk::BuildContext** into) : into(into) {}
  tk::BuildContext** into;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    *into = &context;
    return tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
  }
};

struct Host {
  Host() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    auto& c = ov::globalState().container();
    const QList<ov::CustomProxy> proxies = ov::bench::manyCustomProxies(kMembers, 1);
    const QList<ov::ProxyGroup> groups =
        ov::bench::manyCustomGroups(kProfile, kGroups, kMembers, 1000, ov::bench::MemberSpread::strided);
    // A copy of the first group, kept as a member and passed to the editor as the group to edit.
    edited = groups.first();
    c.notifier(ov::customProxiesProvider).setValue(proxies);
    c.notifier(ov::profileProxyGroupsProvider(kProfile)).setValue(groups);
    c.notifier(ov::profileDialersProvider(kProfile)).setValue(ov::OrderedMap<qint64, QString>{});
    c.notifier(ov::clashProvidersProvider).setValue(QList<ov::ClashProvider>{});
    // Subscribed only after the four source providers hold their values, because the next line
    // reads the combined data and dereferences it at once. The subscription is kept until the
    // destructor.
    keep = c.listen(ov::customProfileDataProvider(kProfile), [](const auto&, const auto&) {});
    work = ov::groupWorkOf(*c.read(ov::customProfileDataProvider(kProfile)));

    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<EditorHome>(&home);
    tester.pumpWidget(tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
    ov::showEditProxyGroup(*home, kProfile, edited);
    tester.pumpAndSettle();
    // Stays null when the editor did not open; keystrokes() checks this before type() uses the
    // pointer.
    editor = tester.findState<ov::EditProxyGroupViewState>();
  }
  ~Host() {
    ov::bench::closeScreen(tester);
    // Closed by hand because members are destroyed only after this body ends, by which time the
    // container would already be gone.
    keep.close();
    ov::globalState().setContainer(nullptr);
  }
  // One keystroke: the field's change written to the working copy, then the next frame.
  template <class F>
  void type(F change) {
    // The container is looked up from the editor's context, so the change reaches the group being
    // edited there. The editor must still be mounted.
    ov::StateScope::containerOf(editor->context()).notifier(ov::proxyGroupProvider).update(change);
    tester.pump(16ms);
  }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  tk::ViewTester tester{QSizeF(1280, 800)};
  tk::BuildContext* home = nullptr;
  ov::EditProxyGroupViewState* editor = nullptr;
  ov::ProxyGroup edited;
  ov::ProviderSubscription keep;
  qint64 work = 0;
};

// The change gets the current working copy by value, with the iteration's number, and returns the
// group to store. Fields it leaves alone carry over from one stroke to the next.
void keystrokes(benchmark::State& state, const std::function<ov::ProxyGroup(ov::ProxyGroup, int)>& change) {
  Host host;
  if (!host.editor) {
    state.SkipWithError("the editor did not open");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    // Starts at 0 with each call, as does the Host, so every run the library makes to settle its
    // iteration count begins from the same state.
    const int i = n++;
    host.type([&](ov::ProxyGroup g) { return change(std::move(g), i); });
  }
  state.counters["groups"] = kGroups;
  state.counters["members"] = kMembers;
  // Reported beside inline_limit so the output shows how the profile's work compares with the
  // limit for inline checks.
  state.counters["work"] = double(host.work);
  state.counters["inline_limit"] = double(ov::kInlineIssueWork);
}

void BM_GroupEditorNameKeystroke(benchmark::State& state) {
  keystrokes(state, [](ov::ProxyGroup g, int i) {
    // The last letter runs from a to z and starts over: 25 gives "Group 0z", 26 gives "Group 0a".
    // Two strokes in a row never write the same name.
    g.name = QStringLiteral("Group 0") + QChar(u'a' + i % 26);
    return g;
  });
}
BENCHMARK(BM_GroupEditorNameKeystroke)->Unit(benchmark::kMillisecond);

void BM_GroupEditorFilterKeystroke(benchmark::State& state) {
  keystrokes(state, [](ov::ProxyGroup g, int i) {
    // The number wraps at 1000, so stroke 999 writes "(?i)node-999" and stroke 1000 "(?i)node-0".
    // Each stroke therefore gives a pattern different from the one before it.
    g.filter = QStringLiteral("(?i)node-") + QString::number(i % 1000);
    return g;
  });
}
BENCHMARK(BM_GroupEditorFilterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
