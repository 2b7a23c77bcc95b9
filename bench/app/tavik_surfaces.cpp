// Frames of the kit's surfaces (goals: a frame of a page of 200 cards under 4 ms, a press
// ripple's frame under 0.5 ms). The page is the gallery's card wall at 1280x720: 200 cards, each
// a press surface holding a null-status switcher (a third of them showing an empty
// illustration). Cases:
// - first frame: a new page's build, layout, paint and composite into pixels, text and fill
//   caches emptied first (as after start-up);
// - press frame: one frame of a mouse press's ink fading in on one card while the other 199
//   stand still (the frame a user meets when pressing);
// - hover frame: the pointer moving from one card to the next (two hover tints change);
// - ripple frame: one frame of an ink press fading on a lone press surface;
// - chart-card frames: the page of the goal, 200 cards at 1280x720, each a press surface
//   holding a status view, a live line chart and a spinner: a frame of the spinners turning,
//   one where every chart also takes a new sample, and one of a press on a card while the
//   spinners turn.
#include "bench/support/chart_samples.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"
#include "pages.h"

#include "app/tavik_ui/charts/line_chart.h"
#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;
constexpr int kCards = 200;

std::vector<tavik::RenderCardSurface*> surfaces(tk::ViewTester& tester) {
  std::vector<tavik::RenderCardSurface*> out;
  for (tk::Element* e : tester.findAll([](tk::Element& e) { return e.stateBase() && dynamic_cast<tavik::PressSurfaceState*>(e.stateBase()); }))
    out.push_back(static_cast<tavik::RenderCardSurface*>(e->renderObject()));
  return out;
}

QPointF centreOf(tavik::RenderCardSurface* r) { return r->localToGlobal(r->surfaceRect().center()); }

// The settled card wall with its cards' render objects and a mouse.
struct CardWall {
  CardWall() {
    tester.pumpWidget(tavik::gallery::cardWall(kCards));
    tester.pumpAndSettle();
    cards = surfaces(tester);
  }
  tk::ViewTester tester{QSizeF(1280, 720)};
  std::vector<tavik::RenderCardSurface*> cards;
  tk::PointerTester mouse{tester};
};

void firstFrame(benchmark::State& state) {
  benchsupport::timedFirstFrames(state, QSizeF(1280, 720), [] { return tavik::gallery::cardWall(kCards); });
}
BENCHMARK(firstFrame)->Unit(benchmark::kMillisecond);

void pressFrame(benchmark::State& state) {
  CardWall wall;
  size_t next = 0;
  // A fresh press each round: the ink is mid-fade in the timed frame.
  for (auto _ : state) benchsupport::timedPressFrame(state, wall.tester, wall.mouse, centreOf(wall.cards[next++ % wall.cards.size()]));
}
BENCHMARK(pressFrame)->Unit(benchmark::kMillisecond);

void hoverFrame(benchmark::State& state) {
  CardWall wall;
  size_t next = 0;
  for (auto _ : state) {
    wall.mouse.hover(centreOf(wall.cards[next++ % wall.cards.size()]));
    wall.tester.pump(16ms);
    benchmark::DoNotOptimize(wall.tester.render().constBits());
  }
}
BENCHMARK(hoverFrame)->Unit(benchmark::kMillisecond);

void rippleFrame(benchmark::State& state) {
  tk::ViewTester tester(QSizeF(400, 300));
  auto s = tk::make<tavik::PressSurface>(tk::make<tk::SizedBox>(240, 56), tk::valueKey("s"));
  s->color = QColor(0xE8, 0xDE, 0xF8);
  s->shape = tavik::AppShape::all(16);
  s->look = tavik::PressLook::ink;
  s->onPressed = [] {};
  tester.pumpWidget(tk::make<tavik::Theme>(tavik::ThemeData::create(), tk::make<tk::Center>(s)));
  auto* card = static_cast<tavik::RenderCardSurface*>(tester.renderBoxOf(tk::valueKey("s")));
  tk::PointerTester mouse(tester);
  for (auto _ : state) benchsupport::timedPressFrame(state, tester, mouse, centreOf(card));
}
BENCHMARK(rippleFrame)->Unit(benchmark::kMicrosecond);

// ---- the page of 200 cards with press surfaces, status views and live charts

constexpr int kChartCapacity = 30;

// 10 rows of 20 cards: each card's surface holds its chart, a spinner in the corner and a status
// view over them (a label, or for every third card the empty illustration), as a live list of
// proxies or connections shows them.
tk::WidgetRef chartCards(long long total) {
  const auto illustration = std::make_shared<tavik::SearchIllustration>();
  return tavik::gallery::cardWall(kCards, [illustration, total](int i) -> tk::WidgetRef {
    auto status = tk::make<tavik::NullStatusSwitcher>(false, i % 3 == 0, false, tk::make<tk::Text>(QString::number(i)));
    status->emptyStatus = tk::make<tavik::EmptyIllustration>(illustration, 20);
    // The stack fills the card: sized by its one unpositioned child, the spinner, it would
    // shrink the chart to the spinner's 14 px.
    return tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity,
                                  tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
                                      tk::Positioned::fill(tk::make<tavik::LineChart>(
                                          benchsupport::chartSamplesAt(total, i, kChartCapacity), total, kChartCapacity,
                                          8192, QColor(0x2E, 0x7D, 0x6B))),
                                      tk::Positioned::fill(status),
                                      tk::make<tavik::ActivityIndicator>(14.0),
                                  }));
  });
}

// The settled chart-card page (its spinners keep turning).
struct ChartCards {
  ChartCards() {
    tester.pumpWidget(chartCards(total));
    // The status views' reveal and entrances done: the switcher holds its view back up to
    // 500 ms, then the illustrations enter over 900 ms; 2 s of frames leave only the spinners
    // turning.
    for (int i = 0; i < 125; ++i) tester.pump(16ms);
    cards = surfaces(tester);
  }
  tk::ViewTester tester{QSizeF(1280, 720)};
  long long total = 100;
  std::vector<tavik::RenderCardSurface*> cards;
  tk::PointerTester mouse{tester};
};

void chartCardsSpinnerFrame(benchmark::State& state) {
  ChartCards page;
  for (auto _ : state) {
    page.tester.pump(16ms);
    benchmark::DoNotOptimize(page.tester.render().constBits());
  }
}
BENCHMARK(chartCardsSpinnerFrame)->Unit(benchmark::kMillisecond);

void chartCardsSampleFrame(benchmark::State& state) {
  ChartCards page;
  for (auto _ : state) {
    page.tester.pumpWidget(chartCards(++page.total), 16ms);
    benchmark::DoNotOptimize(page.tester.render().constBits());
  }
}
BENCHMARK(chartCardsSampleFrame)->Unit(benchmark::kMillisecond);

void chartCardsPressFrame(benchmark::State& state) {
  ChartCards page;
  size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QPointF at = centreOf(page.cards[next++ % page.cards.size()]);
    page.mouse.down(at);
    page.tester.pump();
    state.ResumeTiming();
    page.tester.pump(16ms);
    benchmark::DoNotOptimize(page.tester.render().constBits());
    state.PauseTiming();
    page.mouse.cancel();
    for (int i = 0; i < 30; ++i) page.tester.pump(16ms);  // the ink gone (the spinners never settle)
    state.ResumeTiming();
  }
}
BENCHMARK(chartCardsPressFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
