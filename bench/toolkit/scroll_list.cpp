// A 1280x720 view of a 100,000-item list scrolled by one viewport per frame: each frame
// builds the newly exposed items, drops the old ones, lays out, paints and composites.
#include "bench/support/gui_bench_main.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

using namespace tk;

namespace {

constexpr int kItems = 100000;

WidgetRef item(int i) {
  TextStyle s;
  s.fontSize = 13;
  s.color = QColor(20, 20, 30);
  return make<Padding>(EdgeInsets::symmetric(12, 2),
                       ColoredBox(QColor::fromHsv(i * 13 % 360, 60, 240),
                                  make<Align>(Alignment::centerLeft(), make<Text>(QStringLiteral("Item %1").arg(i), s))));
}

void scrollByViewport(benchmark::State& state, std::optional<double> extent) {
  ViewTester tester(QSizeF(1280, 720));
  auto controller = std::make_shared<ScrollController>();
  tester.pumpWidget(make<ListView>(
      [extent](BuildContext&, int i) -> WidgetRef {
        // Variable lists get heights of 40..80 px that differ from the 64 px estimate.
        return make<SizedBox>(std::nullopt, extent ? *extent : 40.0 + (i * 7919 % 5) * 10, item(i));
      },
      kItems, extent, 64.0, controller));
  double offset = 0;
  for (auto _ : state) {
    offset += 720;
    if (offset > controller->position().maxScrollExtent() - 720) offset = 0;
    controller->jumpTo(offset);
    tester.pump(16ms);
    benchmark::DoNotOptimize(tester.render().constBits());
  }
}

void BM_ScrollFixedExtentList(benchmark::State& state) { scrollByViewport(state, 48.0); }
void BM_ScrollVariableExtentList(benchmark::State& state) { scrollByViewport(state, std::nullopt); }
BENCHMARK(BM_ScrollFixedExtentList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollVariableExtentList)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN()
