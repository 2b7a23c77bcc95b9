// A 1,000-row reorderable list in a 1280 × 800 window while a row is dragged: one frame is the
// pointer's move, the rows making room, the lifted copy following, and the paint. The second
// case holds the row at the lower edge, so every frame also scrolls and builds new rows.

#include "app/l10n/locale.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/gui_bench_main.h"
#include "toolkit/navigation/overlay.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

namespace {

using namespace tavik;
using namespace std::chrono_literals;

struct Page {
  tk::ViewTester tester{QSizeF(1280, 800)};
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  std::vector<int> order;
  Page() {
    for (int i = 0; i < 1000; ++i) order.push_back(i);
    pump();
    tester.render();
  }
  bool lifted() const {
    auto* list = tester.findState<tk::SliverReorderableListState>();
    return list && list->isDragging();
  }
  void pump() {
    auto view = tk::make<TavikReorderableListView>(
        int(order.size()),
        [this](tk::BuildContext&, int i) -> tk::WidgetRef {
          auto row = tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("Provider %1").arg(order[size_t(i)])),
                                                  tk::valueKey(order[size_t(i)]));
          row->subtitle = tk::make<tk::Text>(QStringLiteral("https://example.com/rules/%1.yaml").arg(order[size_t(i)]));
          row->onTap = [] {};
          return tk::make<SortableItem>(i, row);
        },
        [this](int from, int to) {
          const int moved = order[size_t(from)];
          order.erase(order.begin() + from);
          order.insert(order.begin() + to, moved);
          pump();
        });
    auto& v = static_cast<TavikReorderableListView&>(*view);
    v.controller = controller;
    v.padding = tk::EdgeInsets{16, 8, 16, 24};
    v.footer = QStringLiteral("Drag a row to change the order.");
    static const UiLocalizationsRef english = std::make_shared<UiLocalizationsOf<ov::AppUiLocalizations>>(
        ov::UiLocalizationsLoader::load(ov::Locale{QStringLiteral("en"), {}, {}}));
    // Under an overlay, as the app's root places it: the lifted copy is drawn there.
    current = view;
    tester.pumpWidget(tk::make<UiLocalizationsScope>(
        english, tk::make<Theme>(ThemeData::create({}),
                                 tk::make<SortModeScope>(true, tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{entry})))));
  }
  tk::WidgetRef current;
  tk::OverlayEntryRef entry = std::make_shared<tk::OverlayEntry>([this](tk::BuildContext&) { return current; });
};

void dragFrame(benchmark::State& state) {
  Page page;
  tk::PointerTester mouse(page.tester);
  QPointF at(300, 100);
  mouse.down(at);
  mouse.moveTo(at + QPointF(0, 4));
  page.tester.pump(300ms);  // lifted
  page.tester.render();
  if (!page.lifted()) state.SkipWithError("the row was not lifted");
  double dy = 3;
  for (auto _ : state) {
    at.setY(at.y() + dy);
    if (at.y() > 600 || at.y() < 100) dy = -dy;
    mouse.moveTo(at);
    page.tester.pump(16ms);
    benchmark::DoNotOptimize(page.tester.render().constBits());
  }
  mouse.up();
}
BENCHMARK(dragFrame)->Unit(benchmark::kMillisecond);

void dragAutoScrollFrame(benchmark::State& state) {
  Page page;
  tk::PointerTester mouse(page.tester);
  const QPointF at(300, 100);
  mouse.down(at);
  mouse.moveTo(QPointF(300, 790));
  page.tester.pump(300ms);
  page.tester.render();
  if (!page.lifted()) state.SkipWithError("the row was not lifted");
  for (auto _ : state) {
    if (page.controller->offset() >= page.controller->position().maxScrollExtent()) {
      // At the end: put it back at the top and hold the row at the lower edge again.
      state.PauseTiming();
      mouse.moveTo(QPointF(300, 400));
      page.controller->jumpTo(0);
      page.tester.pump(16ms);
      mouse.moveTo(QPointF(300, 790));
      state.ResumeTiming();
    }
    page.tester.pump(16ms);
    benchmark::DoNotOptimize(page.tester.render().constBits());
  }
  mouse.up();
}
BENCHMARK(dragAutoScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
