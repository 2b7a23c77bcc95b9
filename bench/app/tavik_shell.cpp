// Frames of the program's shell at 1600x1000 (goal: a frame of the whole shell with a page under
// 6 ms): the kit's application root around a sidebar beside a page scaffold with its floating
// bar over a long grouped list. Cases:
// - first frame: the whole shell's build, layout, paint and composite into pixels, text and fill
//   caches emptied first (as after start-up);
// - select frame: one frame of the selection pill moving to another sidebar row after a click
//   (the page itself stands still);
// - extend frame: one frame of the sidebar extending, which re-lays the page beside it;
// - dock drag frame (goal under 2 ms): the mobile shell at 400x860, a page over a long list under
//   the navigation dock, and one frame of a finger dragging the lifted lens along the dock.
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"
#include "pages.h"

#include "app/l10n/locale.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/navigation/sidebar.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/scaffold/scaffold.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;
const QSizeF kView(1600, 1000);

class Shell final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ShellState final : public tk::State<Shell> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override {
    std::vector<tavik::SidebarDestination> destinations;
    for (const char* label : {"Dashboard", "Proxies", "Profiles", "Requests", "Connections", "Resources", "Logs", "Tools"})
      destinations.push_back({tavik::Glyphs::sidebar(0.5), QString::fromUtf8(label)});
    auto sidebar = tk::make<tavik::NavigationSidebar>(destinations, selected, extended, [this](int i) { setState([&] { selected = i; }); });
    sidebar->onToggle = [this] { setState([&] { extended = !extended; }); };
    auto page = tk::make<tavik::TavikScaffold>(tavik::gallery::longList(2000));
    page->bar = tk::make<tavik::ScaffoldBar>([](tk::BuildContext&) -> tk::WidgetRef {
      auto bar = tk::make<tavik::AppBar>();
      bar->title = tk::make<tk::Text>(QStringLiteral("Proxies"));
      bar->actions = {tk::make<tavik::ActionEdgeGap>()};
      return bar;
    });
    return tk::make<tavik::ViewScope>(kView, false, QSizeF(),
                                      tk::make<tk::Row>(std::vector<tk::WidgetRef>{sidebar, tk::make<tk::Expanded>(page)}));
  }
  int selected = 1;
  bool extended = true;
};

std::unique_ptr<tk::StateBase> Shell::createState() const { return std::make_unique<ShellState>(); }

tk::WidgetRef shell() {
  static const tavik::UiLocalizationsRef english =
      std::make_shared<tavik::UiLocalizationsOf<ov::AppUiLocalizations>>(ov::UiLocalizationsLoader::load(ov::Locale{"en", {}, {}}));
  auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create());
  app->minTextScaleFactor = 0.8;
  app->maxTextScaleFactor = 1.4;
  app->home = tk::make<Shell>();
  app->builder = [](tk::BuildContext&, tk::WidgetRef child) { return tk::make<tavik::UiLocalizationsScope>(english, child); };
  return app;
}

struct SettledShell {
  SettledShell() {
    tester.pumpWidget(shell());
    tester.pumpAndSettle();
  }
  ShellState& state() { return *tester.findState<ShellState>(); }
  tk::ViewTester tester{kView};
  tk::PointerTester mouse{tester};
};

void firstFrame(benchmark::State& state) { benchsupport::timedFirstFrames(state, kView, shell); }
BENCHMARK(firstFrame)->Unit(benchmark::kMillisecond);

void selectFrame(benchmark::State& state) {
  SettledShell s;
  int row = 0;
  for (auto _ : state) {
    state.PauseTiming();
    row = (row + 3) % 8;
    // Rows start below the toggle (4 + 44 + 8) on a 44 pitch.
    s.mouse.tap(QPointF(24, 56 + 44 * row + 22));
    s.tester.pump();
    benchsupport::timedFrame(state, s.tester);
    s.tester.pumpAndSettle();
    state.ResumeTiming();
  }
}
BENCHMARK(selectFrame)->Unit(benchmark::kMillisecond);

void extendFrame(benchmark::State& state) {
  SettledShell s;
  for (auto _ : state) {
    state.PauseTiming();
    s.state().setState([&] { s.state().extended = !s.state().extended; });
    s.tester.pump();
    s.tester.pump(16ms);
    benchsupport::timedFrame(state, s.tester);
    s.tester.pumpAndSettle();
    state.ResumeTiming();
  }
}
BENCHMARK(extendFrame)->Unit(benchmark::kMillisecond);

const QSizeF kPhone(400, 860);

// The mobile shell: the page's list under the dock, which publishes the bottom inset.
class PhoneShell final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class PhoneShellState final : public tk::State<PhoneShell> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    std::vector<tavik::NavigationDockDestination> destinations;
    for (const char* label : {"Dashboard", "Proxies", "Profiles", "Settings"})
      destinations.push_back({tavik::Glyphs::sidebar(0.5), QString::fromUtf8(label)});
    auto page = tk::make<tavik::TavikScaffold>(tavik::gallery::longList(2000));
    page->bar = tk::make<tavik::ScaffoldBar>([](tk::BuildContext&) -> tk::WidgetRef {
      auto bar = tk::make<tavik::AppBar>();
      bar->title = tk::make<tk::Text>(QStringLiteral("Proxies"));
      return bar;
    });
    auto dock = tk::make<tavik::NavigationDock>(destinations, selected, [this](int i) { setState([&] { selected = i; }); });
    auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
        tk::Positioned::fill(tk::make<tavik::BottomInsetScope>(tavik::NavigationDock::insetOf(context), page)),
        tk::make<tk::Align>(tk::Alignment::bottomCenter(), dock)});
    stack->fit = tk::StackFit::expand;
    return tk::make<tavik::ViewScope>(kPhone, true, QSizeF(), stack);
  }
  int selected = 0;
};

std::unique_ptr<tk::StateBase> PhoneShell::createState() const { return std::make_unique<PhoneShellState>(); }

void dockDragFrame(benchmark::State& state) {
  tk::ViewTester tester(kPhone);
  tk::PointerTester touch(tester, tk::PointerDeviceKind::touch);
  auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create());
  app->home = tk::make<PhoneShell>();
  tester.pumpWidget(app);
  tester.pumpAndSettle();
  auto* box = static_cast<tk::RenderBox*>(tester.findWidget<tavik::FloatingNavigationBar>()->findRenderObject());
  const QRectF barRect(box->localToGlobal(QPointF()), box->size());
  // Back and forth between the centres of the first and the last slot.
  const double y = barRect.center().y(), left = barRect.left() + 4 + 40, right = barRect.right() - 4 - 40;
  double x = left, step = 6;
  touch.down(QPointF(x, y));
  tester.pumpAndSettle();
  auto* bar = tester.findState<tavik::_FloatingNavigationBarState>();
  // Past the drag threshold before the timed frames.
  for (int i = 0; i < 4; ++i) {
    x += step;
    touch.moveTo(QPointF(x, y));
    tester.pump(16ms);
  }
  if (!bar || !bar->dragging()) state.SkipWithError("the lens is not dragged");
  for (auto _ : state) {
    state.PauseTiming();
    if (x + step > right || x + step < left) step = -step;
    x += step;
    state.ResumeTiming();
    // The move and the frame it schedules: the lens follows, the bar stretches, the items tint.
    touch.moveTo(QPointF(x, y));
    tester.pump(16ms);
    benchmark::DoNotOptimize(tester.render().constBits());
  }
  touch.up();
  tester.pumpAndSettle();
}
BENCHMARK(dockDragFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
