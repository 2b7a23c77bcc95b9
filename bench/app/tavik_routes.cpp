// Frames of card route transitions (goal: a frame of a card route moving over a full page
// under 6 ms). The pages are the gallery's card wall at 1280x800 (200 cards, each a press
// surface holding a status view), the lower one itself a card page so it slides aside while
// covered. Each round opens the page with a tap on the lower page's launcher, lets the motion
// run a few frames untimed, then times one 16 ms frame (build, layout, paint and compositing
// into pixels); the settling and the way back run outside the timing. Cases:
// - push frame: the new card sliding in over the page, which slides aside dimmed;
// - pop frame: the card springing back out, the page below uncovering;
// - container open frame: the launcher strip, an open container, growing into the page (the
//   frame, the cross-fade over the page's fill and the shadow) while the card page below recedes.
#include "bench/support/gui_bench_main.h"
#include "pages.h"

#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/open_container.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include "bench/support/kit_frames.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;
constexpr int kCards = 200;
const QSizeF kSize(1280, 800);

// The card wall with a launcher strip over it: a tap on the strip opens another card page.
tk::WidgetRef launcherPage() {
  return tk::make<tk::Builder>([](tk::BuildContext& context) -> tk::WidgetRef {
    auto launcher = tk::make<tk::GestureDetector>(tk::make<tk::SizedBox>(1280.0, 40.0, tk::ColoredBox(QColor(70, 120, 200))));
    launcher->behavior = tk::HitTestBehavior::opaque;
    launcher->onTap = [&context] {
      tk::Navigator::of(context).push(
          std::make_shared<tavik::CardPageRoute>([](tk::BuildContext&) { return tavik::gallery::cardWall(kCards); }));
    };
    return tk::make<tk::Column>(
        std::vector<tk::WidgetRef>{launcher, tk::make<tk::Expanded>(tavik::gallery::cardWall(kCards))});
  });
}

// The card wall under a launcher strip that opens the full page out of itself.
tk::WidgetRef containerLauncherPage() {
  auto container = tk::make<tavik::OpenContainer<int>>(
      [](tk::BuildContext&, const tavik::OpenContainerAction& open) -> tk::WidgetRef {
        auto launcher = tk::make<tk::GestureDetector>(tk::make<tk::SizedBox>(1280.0, 40.0, tk::ColoredBox(QColor(70, 120, 200))));
        launcher->behavior = tk::HitTestBehavior::opaque;
        launcher->onTap = [open] { open(); };
        return launcher;
      },
      [](tk::BuildContext&, const tavik::OpenContainer<int>::Close&) { return tavik::gallery::cardWall(kCards); });
  return tk::make<tk::Column>(
      std::vector<tk::WidgetRef>{container, tk::make<tk::Expanded>(tavik::gallery::cardWall(kCards))});
}

struct Stage {
  explicit Stage(bool container = false) {
    auto home = std::make_shared<tavik::CardPageRoute>(
        [container](tk::BuildContext&) { return container ? containerLauncherPage() : launcherPage(); });
    tester.pumpWidget(tk::make<tavik::Theme>(
        tavik::ThemeData::create(),
        tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home})));
    tester.pumpAndSettle();
    nav = tester.findState<tk::NavigatorState>();
  }
  // Opens the page by a tap and lets its motion run `frames` frames.
  void open(int frames) {
    mouse.tap(QPointF(640, 20), tk::kPrimaryButton, 16ms);
    tester.pump();
    for (int i = 0; i < frames; ++i) tester.pump(16ms);
  }
  tk::ViewTester tester{kSize};
  tk::PointerTester mouse{tester};
  tk::NavigatorState* nav = nullptr;
};

// Times one frame of the opening motion four frames in; settles and closes untimed.
void timeOpening(benchmark::State& state, Stage& s) {
  for (auto _ : state) {
    state.PauseTiming();
    s.open(4);
    benchsupport::timedFrame(state, s.tester);
    s.tester.pumpAndSettle();
    s.nav->pop();
    s.tester.pumpAndSettle();
    state.ResumeTiming();
  }
}

void pushFrame(benchmark::State& state) {
  Stage s;
  timeOpening(state, s);
}
BENCHMARK(pushFrame)->Unit(benchmark::kMillisecond);

void popFrame(benchmark::State& state) {
  Stage s;
  for (auto _ : state) {
    state.PauseTiming();
    s.open(0);
    s.tester.pumpAndSettle();
    s.nav->pop();
    s.tester.pump();
    for (int i = 0; i < 4; ++i) s.tester.pump(16ms);
    benchsupport::timedFrame(state, s.tester);
    s.tester.pumpAndSettle();
    state.ResumeTiming();
  }
}
BENCHMARK(popFrame)->Unit(benchmark::kMillisecond);

void containerOpenFrame(benchmark::State& state) {
  Stage s(true);
  timeOpening(state, s);
}
BENCHMARK(containerOpenFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
