// Frames of a phone-wide card page pushed over another while their bar items stay put: each
// page has a floating bar with a title and three actions (two the same on both pages, one
// with another glyph, so two slots hand over as they are and one swaps its glyph with a pulse),
// over 30 rows; the home page also carries the held dock. Each round opens the page with a tap
// on the home page's launcher, then times one 16 ms frame (build, layout, paint and compositing
// into pixels); the settling and the way back run outside the timing. Cases:
// - first frame: the frame after the tap, in which the items lift and the hand-over pass runs;
// - moving frame: four frames later, the lifted items re-placed while the cards slide;
// - moving frame at ultra glass: the same under glass of the ultra quality, where the swapping
//   glyphs and those fading in or out are blurred.
#include "bench/support/gui_bench_main.h"

#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/scaffold/scaffold.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/navigation/overlay.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

#include "bench/support/kit_frames.h"

#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using tk::WidgetRef;
const QSizeF kSize(390, 760);

WidgetRef page(bool home) {
  auto rows = std::vector<WidgetRef>{};
  for (int i = 0; i < 30; ++i) rows.push_back(tk::make<tk::SizedBox>(std::nullopt, 22.0, tk::make<tk::Text>(QStringLiteral("Row %1").arg(i))));
  auto body = tk::make<tk::Builder>([rows](tk::BuildContext& context) -> WidgetRef {
    auto launcher = tk::make<tk::GestureDetector>(tk::make<tk::SizedBox>(390.0, 40.0, tk::ColoredBox(QColor(70, 120, 200))));
    launcher->behavior = tk::HitTestBehavior::opaque;
    launcher->onTap = [&context] { tk::Navigator::of(context).push(std::make_shared<tavik::CardPageRoute>([](tk::BuildContext&) { return page(false); })); };
    std::vector<WidgetRef> children{tk::make<tk::SizedBox>(std::nullopt, 80.0), launcher};
    children.insert(children.end(), rows.begin(), rows.end());
    return tk::make<tk::Column>(children);
  });
  auto scaffold = tk::make<tavik::TavikScaffold>(body);
  scaffold->bar = tk::make<tavik::ScaffoldBar>([home](tk::BuildContext&) -> WidgetRef {
    auto bar = tk::make<tavik::AppBar>();
    bar->title = tk::make<tavik::BarItemPresence>(tavik::_PresenceKind::title, tk::make<tk::Text>(home ? QStringLiteral("Home") : QStringLiteral("Details")));
    for (const double glyph : {0.0, 0.5, home ? 1.0 : 0.25}) {
      tavik::IconButtonData d;
      d.glyph = tavik::Glyphs::sidebar(glyph);
      d.onPressed = tavik::ActionRef([] {});
      bar->actions.push_back(tk::make<tavik::BarItemPresence>(tavik::_PresenceKind::item, tk::make<tavik::AppBarActionButton>(d)));
    }
    bar->actions.push_back(tk::make<tavik::ActionEdgeGap>());
    return bar;
  });
  if (!home) return scaffold;
  auto dock = tk::make<tavik::BarItemPresence>(
      tavik::_PresenceKind::held,
      tk::make<tavik::NavigationDock>(std::vector<tavik::NavigationDockDestination>{{tavik::Glyphs::sidebar(0), QStringLiteral("Home")},
                                                                                    {tavik::Glyphs::sidebar(0.5), QStringLiteral("Lists")},
                                                                                    {tavik::Glyphs::sidebar(1), QStringLiteral("Tools")}},
                                      0, [](int) {}));
  return tk::make<tk::Builder>([scaffold, dock](tk::BuildContext& c) -> WidgetRef {
    auto stack = tk::make<tk::Stack>(std::vector<WidgetRef>{tk::Positioned::fill(tk::make<tavik::BottomInsetScope>(tavik::NavigationDock::insetOf(c), scaffold)),
                                                            tk::make<tk::Align>(tk::Alignment::bottomCenter(), dock)});
    stack->fit = tk::StackFit::expand;
    return stack;
  });
}

struct Stage {
  explicit Stage(bool ultraGlass = false) {
    auto routed = std::make_shared<tk::OverlayEntry>(
        [](tk::BuildContext&) -> WidgetRef {
          auto home = std::make_shared<tavik::CardPageRoute>([](tk::BuildContext&) { return page(true); });
          return tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home});
        },
        true);
    WidgetRef root = tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{routed});
    if (ultraGlass) root = tk::make<tavik::LiquidGlassScope>(true, tavik::LiquidGlassQuality::ultra, root);
    tester.pumpWidget(tk::make<tavik::Theme>(tavik::ThemeData::create(), root));
    tester.pumpAndSettle();
    nav = tester.findState<tk::NavigatorState>();
  }
  // Opens the page by a tap on the launcher and runs `frames` frames of its motion.
  void open(int frames) {
    mouse.tap(QPointF(195, 100), tk::kPrimaryButton, 16ms);
    if (nav->routes().size() != 2) throw std::runtime_error("the launcher did not open the page");
    for (int i = 0; i < frames; ++i) tester.pump(16ms);
  }
  tk::ViewTester tester{kSize};
  tk::PointerTester mouse{tester};
  tk::NavigatorState* nav = nullptr;
};

void frameOfPush(benchmark::State& state, int framesBefore, bool ultraGlass = false) {
  Stage s(ultraGlass);
  for (auto _ : state) {
    state.PauseTiming();
    s.open(framesBefore);
    benchsupport::timedFrame(state, s.tester);
    s.tester.pumpAndSettle();
    s.nav->pop();
    s.tester.pumpAndSettle();
    state.ResumeTiming();
  }
}

void barItemsFirstFrame(benchmark::State& state) { frameOfPush(state, 0); }
BENCHMARK(barItemsFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

void barItemsMovingFrame(benchmark::State& state) { frameOfPush(state, 4); }
BENCHMARK(barItemsMovingFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

void barItemsMovingFrameUltraGlass(benchmark::State& state) { frameOfPush(state, 4, true); }
BENCHMARK(barItemsMovingFrameUltraGlass)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
