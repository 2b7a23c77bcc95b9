#include "toolkit/scrolling/sliver_grid.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <set>

using namespace tk;

namespace {

// A cell whose state is numbered in the order states are made.
class GridCell final : public StatefulWidget {
 public:
  explicit GridCell(KeyRef key) : StatefulWidget(std::move(key)) {}
  std::unique_ptr<StateBase> createState() const override;
};

class GridCellState final : public State<GridCell> {
 public:
  static inline int made = 0;
  const int serial = ++made;
  WidgetRef build(BuildContext&) override { return make<SizedBox>(std::nullopt, std::nullopt); }
};

std::unique_ptr<StateBase> GridCell::createState() const { return std::make_unique<GridCellState>(); }

// 400 x 600 view without a cache area; 3 columns of 100-pixel cells, 8 between rows, 10 between
// columns: cells 126.67 wide, rows 108 apart.
struct GridFixture {
  ViewTester tester{QSizeF(400, 600)};
  ScrollControllerRef controller = std::make_shared<ScrollController>();
  SliverGridGeometry grid{3, 100, 8, 10};
  std::vector<QString> names;
  bool withFinder = false;
  std::set<int> built;

  void pump(int count) {
    if (names.empty())
      for (int i = 0; i < count; ++i) names.push_back(QString::number(i));
    const std::vector<QString> n = names;
    auto sliver = make<SliverGrid>(
        [this, n](BuildContext&, int i) -> WidgetRef {
          built.insert(i);
          return make<GridCell>(std::make_shared<ValueKey<QString>>(n[size_t(i)]));
        },
        int(n.size()), grid);
    if (withFinder)
      static_cast<SliverGrid&>(*sliver).findChildIndex = [n](const Key& key) -> std::optional<int> {
        auto* k = dynamic_cast<const ValueKey<QString>*>(&key);
        if (!k) return std::nullopt;
        const auto it = std::find(n.begin(), n.end(), k->value());
        if (it == n.end()) return std::nullopt;
        return int(it - n.begin());
      };
    tester.pumpWidget(make<Scrollable>(
        [sliver](BuildContext&, ScrollPosition& p) -> WidgetRef {
          return make<Viewport>(&p, std::vector<WidgetRef>{sliver}, AxisDirection::down, 0.0);
        },
        controller));
  }
  RenderSliverGrid& render() {
    return static_cast<RenderSliverGrid&>(*tester.findWidget<SliverGrid>()->renderObject());
  }
  QPointF cellAt(int i) { return render().children().at(i)->localToGlobal({0, 0}); }
  int serialOf(int i) {
    auto& box = *render().children().at(i);
    for (Element* e : tester.findAll([](Element& e) { return typeid(e.widget()) == typeid(GridCell); }))
      if (e->findRenderObject() == &box) return static_cast<GridCellState*>(e->stateBase())->serial;
    return -1;
  }
};

TEST(SliverGridTest, PlacesEqualCellsInRowsAndBuildsOnlyTheRowsInView) {
  GridFixture f;
  f.pump(1000);
  auto& g = f.render();
  // 334 rows: 334 x 100 + 333 x 8
  EXPECT_DOUBLE_EQ(g.geometry().scrollExtent, 334 * 100 + 333 * 8);
  const double cell = (400 - 2 * 10) / 3.0;
  EXPECT_DOUBLE_EQ(g.children().at(0)->size().width(), cell);
  EXPECT_DOUBLE_EQ(g.children().at(0)->size().height(), 100);
  EXPECT_EQ(f.cellAt(4), QPointF(cell + 10, 108));
  EXPECT_EQ(f.cellAt(8), QPointF(2 * (cell + 10), 216));
  // rows 0..5 start within 600 pixels
  EXPECT_EQ(f.built, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));

  // row 100 starts at 10800: a jump to 10850 shows rows 100..106 (106 starts at 11448, 2 px in view)
  f.built.clear();
  f.controller->jumpTo(10850);
  f.tester.pump();
  EXPECT_EQ(*f.built.begin(), 300);
  EXPECT_EQ(*f.built.rbegin(), 320);
  EXPECT_EQ(g.firstIndex(), 300);
  EXPECT_EQ(g.lastIndex(), 320);
  EXPECT_EQ(f.cellAt(301), QPointF(cell + 10, -50));

  // to the end: the last row is partial and ends exactly at the bottom
  EXPECT_DOUBLE_EQ(f.controller->position().maxScrollExtent(), 334 * 100 + 333 * 8 - 600);
  f.controller->jumpTo(f.controller->position().maxScrollExtent());
  f.tester.pump();
  EXPECT_EQ(g.lastIndex(), 999);
  EXPECT_DOUBLE_EQ(f.cellAt(999).y() + 100, 600);
}

TEST(SliverGridTest, AnEmptyGridTakesNoSpace) {
  GridFixture f;
  f.pump(0);
  EXPECT_EQ(f.render().geometry().scrollExtent, 0);
  EXPECT_TRUE(f.render().children().empty());
}

// An item inserted in front moves every built cell one place on; with the finder each cell keeps
// its state, without it the cells at each index are rebuilt from another item's widget.
TEST(SliverGridTest, TheChildIndexFinderKeepsCellsWithTheirItemsWhenTheListChanges) {
  for (bool finder : {true, false}) {
    SCOPED_TRACE(finder ? "finder" : "no finder");
    GridFixture f;
    f.withFinder = finder;
    f.pump(30);
    const int serial1 = f.serialOf(1);
    const int serial5 = f.serialOf(5);
    f.names.insert(f.names.begin(), "new");
    f.names.erase(f.names.begin() + 6);  // "5" leaves
    f.pump(0);
    if (finder) {
      EXPECT_EQ(f.serialOf(2), serial1);  // "1" now at index 2
      EXPECT_NE(f.serialOf(0), serial1);
    } else {
      EXPECT_NE(f.serialOf(2), serial1);
    }
    for (int i = 0; i < 18; ++i) EXPECT_NE(f.serialOf(i), serial5) << i;
    EXPECT_EQ(f.render().children().size(), 18u);
    EXPECT_EQ(f.cellAt(2).y(), 0);
  }
}

// Fifty grids of two rows (6 cells, 208 pixels each) one under another in a 600-pixel view with a
// 250-pixel cache: the grids below the view share that one cache extent, and a grid the cache
// area does not reach builds no row at all.
TEST(SliverGridTest, GridsBelowTheViewShareOneCacheExtentAndUnreachedOnesBuildNothing) {
  ViewTester tester{QSizeF(400, 600)};
  auto controller = std::make_shared<ScrollController>();
  std::set<std::pair<int, int>> built;  // (grid, cell)
  std::vector<WidgetRef> slivers;
  for (int g = 0; g < 50; ++g)
    slivers.push_back(make<SliverGrid>(
        [&built, g](BuildContext&, int i) -> WidgetRef {
          built.insert({g, i});
          return make<SizedBox>(std::nullopt, std::nullopt);
        },
        6, SliverGridGeometry{3, 100, 8, 0}));
  auto live = [&] {
    std::set<std::pair<int, int>> out;
    int g = 0;
    for (Element* e : tester.findAll([](Element& e) { return typeid(e.widget()) == typeid(SliverGrid); })) {
      for (const auto& [i, child] : static_cast<RenderSliverGrid&>(*e->findRenderObject()).children()) out.insert({g, i});
      ++g;
    }
    return out;
  };
  auto cells = [](std::initializer_list<std::pair<int, std::pair<int, int>>> ranges) {
    std::set<std::pair<int, int>> out;
    for (const auto& [g, r] : ranges)
      for (int i = r.first; i <= r.second; ++i) out.insert({g, i});
    return out;
  };
  tester.pumpWidget(make<Scrollable>(
      [slivers](BuildContext&, ScrollPosition& p) -> WidgetRef {
        return make<Viewport>(&p, slivers, AxisDirection::down, 250.0);
      },
      controller));
  // Cache area [0, 850): grids 0..3 whole, grid 4 (from 832) its first row.
  EXPECT_EQ(live(), cells({{0, {0, 5}}, {1, {0, 5}}, {2, {0, 5}}, {3, {0, 5}}, {4, {0, 2}}}));
  EXPECT_EQ(built, live()) << "nothing beyond the cache area was built on the way";

  // At 2080 (grid 10's start) the area is [1830, 2930): grid 8's second row, grids 9..13,
  // grid 14's (from 2912) first row.
  controller->jumpTo(2080);
  tester.pump();
  EXPECT_EQ(live(), cells({{8, {3, 5}}, {9, {0, 5}}, {10, {0, 5}}, {11, {0, 5}}, {12, {0, 5}}, {13, {0, 5}}, {14, {0, 2}}}));
}

}  // namespace
