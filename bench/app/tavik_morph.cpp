// Shape morphs, and frames of a popup growing out of its anchor and folding back into it: a
// "More" anchor over the gallery's card wall at 1280x720, its menu of five rows (one opening a
// submenu); each round opens the popup by a mouse press, moves the frame clock to the moment
// measured outside the timing, then times one 16 ms frame (build, layout, paint and compositing
// into pixels) on the path the app takes; the popup is closed and settled outside the timing.
// Cases: opening at 90 ms and 225 ms, the return at 150 ms; opaque and on glass.
#include "app/tavik_ui/shapes/morph.h"

#include "bench/support/gui_bench_main.h"
#include "pages.h"

#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include "bench/support/kit_frames.h"

#include <benchmark/benchmark.h>

namespace {

// Two 12-vertex shapes: a rounded six-pointed star and a rounded regular dodecagon.
const tavik::Morph& morphOf12() {
  static const tavik::Morph morph(
      tavik::RoundedPolygon::star(6, 1, 0.6, {0.2, 0}).normalized(),
      tavik::RoundedPolygon::fromVerticesNum(12, 1, 0, 0, {0.3, 0.5}).normalized());
  return morph;
}

}  // namespace

// One frame: the in-between cubics and the drawing path at a progress.
static void BM_MorphStep(benchmark::State& state) {
  const tavik::Morph& morph = morphOf12();
  double t = 0;
  for (auto _ : state) {
    t = t >= 1 ? 0 : t + 0.01;
    benchmark::DoNotOptimize(morph.toPath(t));
  }
  state.counters["pairs"] = double(morph.pairs().size());
}
BENCHMARK(BM_MorphStep)->Unit(benchmark::kMicrosecond);

// Pairing the two outlines, done once per pair of shapes.
static void BM_MorphMatch(benchmark::State& state) {
  const auto a = tavik::RoundedPolygon::star(6, 1, 0.6, {0.2, 0}).normalized();
  const auto b = tavik::RoundedPolygon::fromVerticesNum(12, 1, 0, 0, {0.3, 0.5}).normalized();
  for (auto _ : state) benchmark::DoNotOptimize(tavik::Morph(a, b));
}
BENCHMARK(BM_MorphMatch)->Unit(benchmark::kMicrosecond);

namespace {

using namespace std::chrono_literals;

tavik::PopupMenuItem entry(const char* label) {
  tavik::PopupMenuItem i;
  i.label = QString::fromUtf8(label);
  i.onTap = [] {};
  return i;
}

// The card wall with an anchor at its top right, under the glass scope and host when `glass`.
struct MorphPage {
  explicit MorphPage(bool glass) {
    tavik::PopupMenuItem share = entry("Share");
    share.children = {entry("Copy link"), entry("As a file")};
    std::vector<tavik::PopupMenuItem> items{entry("Rename"), entry("Duplicate"), share, entry("Move"), entry("Delete")};
    auto trigger = [](std::function<void()> open) -> tk::WidgetRef {
      auto region = tk::make<tavik::PressRegion>(tk::make<tk::Padding>(tk::EdgeInsets{16, 10, 16, 10}, tk::make<tk::Text>(QStringLiteral("More"))));
      region->onPressed = open;
      region->color = QColor(0, 0, 0, 18);
      return region;
    };
    auto anchor = tk::make<tavik::PopupAnchor>(
        trigger, [items](tk::BuildContext&) -> tk::WidgetRef { return tk::make<tavik::PopupMenu>(items); },
        tavik::PopupPlacement::overAnchorEnd, key);
    auto page = std::make_shared<tk::PageRoute>([anchor](tk::BuildContext&) -> tk::WidgetRef {
      auto placed = tk::make<tk::Positioned>(anchor);
      placed->right = 24;
      placed->top = 24;
      auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tavik::gallery::cardWall(200), placed});
      stack->fit = tk::StackFit::expand;
      return stack;
    });
    tk::WidgetRef root = tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page});
    root = tk::make<tavik::LiquidGlassScope>(glass, tavik::LiquidGlassQuality::ultra, tk::make<tavik::LiquidGlassHost>(glass, root));
    tester.pumpWidget(tk::make<tavik::Theme>(tavik::ThemeData::create(), root));
    tester.pumpAndSettle();
    tk::RenderBox* b = tester.renderBoxOf(key);
    at = b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2));
    nav = tester.findState<tk::NavigatorState>();
  }
  tk::ViewTester tester{QSizeF(1280, 720)};
  tk::PointerTester mouse{tester};
  tk::KeyRef key = tk::valueKey("more");
  QPointF at;
  tk::NavigatorState* nav = nullptr;
};

// range(0): ms into the opening (or, with range(1) = 1, into the return); range(2): glass.
void BM_PopupMorphFrame(benchmark::State& state) {
  const auto into = std::chrono::milliseconds(state.range(0));
  const bool closing = state.range(1) != 0;
  MorphPage page(state.range(2) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    page.mouse.tap(page.at);
    page.tester.pump();
    if (closing) {
      page.tester.pumpAndSettle();
      page.nav->pop();
      page.tester.pump();
    }
    page.tester.pump(into);
    benchsupport::timedFrame(state, page.tester);
    if (!closing) page.nav->pop();
    page.tester.pumpAndSettle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PopupMorphFrame)
    ->ArgNames({"ms", "closing", "glass"})
    ->Args({90, 0, 0})
    ->Args({225, 0, 0})
    ->Args({150, 1, 0})
    ->Args({90, 0, 1})
    ->Args({150, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN()
