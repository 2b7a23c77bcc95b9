// The shell's shared pieces: a settings list of 60 rows built and laid out from scratch, one
// frame of a scaffold while its bar search opens and closes, and the motion's frame arithmetic
// alone. Headless, on the view tester's manual clock, 1000 × 700.
#include <benchmark/benchmark.h>

#include "bench/support/gui_bench_main.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/providers/global_state.h"
#include "app/providers/state/container.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/hardware_keyboard.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

namespace {

using tk::WidgetRef;

// Measures three costs separately: replacing a whole settings list, advancing a search animation
// by a frame, and evaluating the motion's formulas without widgets. The first two mount their
// content through app(), which supplies the theme, navigator and English texts, and drive it by
// pumping the tester of a Host. Host also installs the global container, so it has to be created
// before anything is mounted. The list benchmark swaps in a new settingsList each round, while the
// search benchmark keeps a single one as the body of its scaffold.
WidgetRef app(WidgetRef home) {
  auto root = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
  root->navigatorKey = tavik::rootNavigatorKey();
  root->home = std::move(home);
  return tk::make<ov::AppLocalizationsRoot>(root, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
}

// 60 rows in 6 sections: toggles, options, inputs, open rows and plain rows.
WidgetRef settingsList(int generation) {
  std::vector<WidgetRef> sections;
  for (int s = 0; s < 6; ++s) {
    std::vector<WidgetRef> rows;
    for (int r = 0; r < 10; ++r) {
      const QString title = QStringLiteral("Setting %1.%2").arg(s).arg(r);
      // Ten rows over five kinds give two of each kind per section, twelve in the whole list. The
      // toggles differ: r = 0 is on and r = 5 is off.
      switch (r % 5) {
        case 0: rows.push_back(ov::ListItem::toggle(tk::make<tk::Text>(title), r % 2 == 0, [](bool) {})); break;
        case 1:
          rows.push_back(ov::ListItem::options<int>([](const int&) {}, {1, 2, 3}, [](const int& v) { return QString::number(v); },
                                                    tk::make<tk::Text>(title), 2));
          break;
        case 2: {
          ov::_InputAction input;
          input.title = title;
          input.value = QStringLiteral("7890");
          rows.push_back(ov::ListItem::input(tk::make<tk::Text>(title), tk::make<tk::Text>(input.value), input));
          break;
        }
        case 3: rows.push_back(ov::ListItem::open(tk::make<tk::Text>(title), tk::SizedBox::shrink())); break;
        default: {
          auto plain = tk::make<ov::ListItem>(tk::make<tk::Text>(title));
          plain->onTap = [] {};
          rows.push_back(plain);
        }
      }
    }
    tavik::SectionOptions options;
    options.title = QStringLiteral("Section %1").arg(s);
    sections.push_back(tavik::generateSection(rows, options));
  }
  auto column = tk::make<tk::Column>(std::move(sections));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // A new key each time: every row is built and laid out afresh.
  return tk::make<tk::KeyedSubtree>(tk::make<tk::SingleChildScrollView>(column), tk::valueKey(generation));
}

// Holds the global container for one benchmark; like the container, the tester is new for each run
// of a benchmark function, so no state of a mounted page carries over.
struct Host {
  Host() { ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>()); }
  ~Host() {
    // Swapping in an empty box takes the page down while the container is still there. The tester
    // itself is destroyed only after this body, when the container has already been dropped.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    ov::globalState().setContainer(nullptr);
  }
  tk::ViewTester tester{QSizeF(1000, 700)};
};

void BM_SettingsListBuildAndLayout(benchmark::State& state) {
  Host host;
  // Shared by this function and the builder, so a round can replace the list by changing a number,
  // without pumping a new root.
  auto holder = std::make_shared<tk::ValueNotifier<int>>(0);
  host.tester.pumpWidget(app(tk::make<tk::ValueListenableBuilder<int>>(
      holder, [](tk::BuildContext&, const int& g, const WidgetRef&) { return settingsList(g); })));
  host.tester.pumpAndSettle();
  int generation = 0;
  for (auto _ : state) {
    // The list mounted above has key 0, so the first round already brings a different key, 1. The
    // time covers dropping the old rows as well as making the new ones.
    holder->setValue(++generation);
    host.tester.pump();
  }
}
BENCHMARK(BM_SettingsListBuildAndLayout)->Unit(benchmark::kMillisecond);

void BM_SearchMotionFrame(benchmark::State& state) {
  Host host;
  auto page = tk::make<ov::Scaffold>(settingsList(0));
  page->title = QStringLiteral("Rules");
  tavik::IconButtonData add;
  add.glyph = ov::sortGlyph();
  add.onPressed = tavik::ActionRef([] {});
  add.tooltip = QStringLiteral("Add");
  page->actions = {add};
  page->searchState = std::make_shared<const ov::AppBarSearchState>([](const QString&) {});
  host.tester.pumpWidget(app(page));
  host.tester.pumpAndSettle();
  // Stays valid through the loop, since the page is mounted once and not replaced.
  auto* scaffold = host.tester.findState<ov::ScaffoldState>();
  const tk::KeyEvent ctrlF{tk::KeyEvent::Type::down, Qt::Key_F, Qt::ControlModifier, {}};
  for (auto _ : state) {
    // Starts the opposite motion as soon as the last one has ended, so each pump below has an
    // animation to advance. The first round finds the search closed and opens it with Ctrl+F; once
    // that has settled, the next start closes it, and so on. The starts are timed along with the
    // frames.
    if (!scaffold->searchMotion().isAnimating()) {
      if (scaffold->isSearching()) {
        scaffold->handleExitSearching();
      } else {
        tk::HardwareKeyboard::instance().handleKeyEvent(ctrlF, 0);
      }
    }
    host.tester.pump(std::chrono::milliseconds(16));
  }
}
BENCHMARK(BM_SearchMotionFrame)->Unit(benchmark::kMillisecond);

void BM_SearchMoveFrameArithmetic(benchmark::State& state) {
  const ov::_SearchMove open = ov::nextSearchMove(ov::_SearchMove::jump(false), 0, true, ov::_SearchReturn::group);
  // Made from the opening move at 0.5 rather than from rest, so the closing formulas start from a
  // move under way.
  const ov::_SearchMove close = ov::nextSearchMove(open, 0.5, false, ov::_SearchReturn::droplet);
  double t = 0;
  for (auto _ : state) {
    // Adding the two results and passing on the sum keeps both evaluations from being optimized
    // away.
    benchmark::DoNotOptimize(open.at(t).growth + close.at(t).scale);
    // Sweeps t from 0 in steps of 0.016 and starts again once it has passed 0.8, so about fifty
    // different points are averaged instead of one.
    t = t > 0.8 ? 0 : t + 0.016;
  }
}
BENCHMARK(BM_SearchMoveFrameArithmetic)->Unit(benchmark::kMicrosecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
