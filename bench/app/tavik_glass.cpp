// Frames of glass over moving content (goal: a frame with six glass panes over a scrolling list
// at 1280x800 under 8 ms on the frost-from-capture path). Each timed frame scrolls the list by
// 7 pixels and runs build, layout, paint and compositing into pixels: the host captures every
// pane's backdrop into its atlas, blurs it and draws the panes from it. Cases:
// - scrolling frame: six panes (bars, a menu, pills, a lens) over a list of text rows;
// - still frame: the same page with nothing moving (the atlas and glass pictures are reused);
// - frost frame: the same scrolling page without a host (every pane a plain frost);
// - program frame: the scrolling page with the panes drawn by the glass program through an
//   offscreen OpenGL context (skipped where none can be made: the offscreen platform needs an X
//   display to reach GLX).
#include "bench/support/gui_bench_main.h"

#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/host/gl_fragment_program.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;
using namespace tavik;

tk::WidgetRef at(double left, double top, double width, double height, tk::WidgetRef child) {
  auto p = tk::make<tk::Positioned>(std::move(child));
  p->left = left, p->top = top, p->width = width, p->height = height;
  return p;
}

tk::WidgetRef page(bool hosted, const tk::ScrollControllerRef& controller) {
  const ThemeDataRef theme = ThemeData::create();
  const ColorScheme& s = theme->colorScheme;
  auto list = tk::make<tk::ListView>(
      [](tk::BuildContext&, int i) -> tk::WidgetRef {
        const QColor c = QColor::fromHsv((i * 23) % 360, 90, 240);
        return tk::ColoredBox(c, tk::make<tk::Padding>(tk::EdgeInsets{16, 12, 16, 12},
                                                       tk::make<tk::Text>(QStringLiteral("Connection %1 — 12.4 MB ↓ 1.1 MB ↑").arg(i))));
      },
      100000, 44.0, 44, controller);
  auto glass = [](LiquidGlassStyle style, double radius) {
    auto g = tk::make<LiquidGlass>(std::move(style), tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity));
    g->borderRadius = tk::BorderRadius::circular(radius);
    return g;
  };
  auto menu = glass(LiquidGlassStyle::menu(s), 18);
  menu->shadows = menuShadows(s);
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
      tk::Positioned::fill(list),
      at(16, 12, 1248, 56, glass(LiquidGlassStyle::regular(s), 28)),
      at(16, 732, 1248, 56, glass(LiquidGlassStyle::pill(s), 28)),
      at(900, 90, 340, 280, menu),
      at(40, 300, 220, 44, glass(LiquidGlassStyle::tinted(s, s.primary), 22)),
      at(40, 380, 260, 60, glass(LiquidGlassStyle::banner(s), 16)),
      at(600, 420, 120, 120, glass(LiquidGlassStyle::lens(s), 60)),
  });
  return tk::make<Theme>(theme, tk::make<LiquidGlassScope>(hosted, LiquidGlassQuality::ultra, tk::make<LiquidGlassHost>(hosted, stack)));
}

void frames(benchmark::State& state, bool hosted, bool scrolling) {
  auto controller = std::make_shared<tk::ScrollController>();
  tk::ViewTester tester(QSizeF(1280, 800));
  tester.pumpWidget(page(hosted, controller));
  tester.render();
  // A program that arrived meanwhile is taken up by the panes' repaint.
  QCoreApplication::processEvents();
  tester.pump();
  tester.render();
  double offset = 0;
  for (auto _ : state) {
    if (scrolling) {
      offset += 7;
      controller->jumpTo(offset);
    }
    tester.pump(16ms);
    benchmark::DoNotOptimize(tester.render().constBits());
  }
}

void scrollingFrame(benchmark::State& state) { frames(state, true, true); }
BENCHMARK(scrollingFrame)->Unit(benchmark::kMillisecond);

void stillFrame(benchmark::State& state) { frames(state, true, false); }
BENCHMARK(stillFrame)->Unit(benchmark::kMillisecond);

void frostFrame(benchmark::State& state) { frames(state, false, true); }
BENCHMARK(frostFrame)->Unit(benchmark::kMillisecond);

void programFrame(benchmark::State& state) {
  // Kept for the process: its context may not end after the application.
  static auto* loader = new tk::GlFragmentProgramLoader();
  if (!loader->makeContext()) {
    state.SkipWithError("no OpenGL context can be made here");
    return;
  }
  tk::FragmentProgramLoader::setInstance(loader);
  GlassProgram::resetForTesting();
  frames(state, true, true);
  state.SetLabel(loader->renderer().toStdString());
  tk::FragmentProgramLoader::setInstance(nullptr);
  GlassProgram::resetForTesting();
}
BENCHMARK(programFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
