#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

constexpr int kItems = 100000;

// Item heights vary between 40 and 80; the list estimates every unbuilt item at 64.
double heightOf(int i) { return 40 + (i * 7919 % 5) * 10; }

// A wheel step through the gesture binding (a PointerTester must be alive for hit testing).
void wheel(QPointF at, QPointF delta) {
  PointerEvent e;
  e.type = PointerEventType::scroll;
  e.position = at;
  e.scrollDelta = delta;
  GestureBinding::instance().handlePointerEvent(e);
}

struct ListFixture {
  ViewTester tester{QSizeF(400, 600)};
  ScrollControllerRef controller = std::make_shared<ScrollController>();
  std::set<int> built;
  std::optional<double> itemExtent;
  SliverListControllerRef listController = std::make_shared<SliverListController>();

  void pump() {
    auto view = make<ListView>(
        [this](BuildContext&, int i) -> WidgetRef {
          built.insert(i);
          return make<SizedBox>(std::nullopt, itemExtent ? *itemExtent : heightOf(i));
        },
        kItems, itemExtent, 64.0, controller);
    static_cast<ListView&>(*view).listController = listController;
    tester.pumpWidget(view);
  }
  // Where item i's leading edge sits in the view, if built.
  std::optional<double> screenOf(int i) {
    auto& l = list();
    auto it = l.children().find(i);
    if (it == l.children().end()) return std::nullopt;
    return l.childMainAxisPosition(*it->second);
  }
  SliverListElement* element() {
    return static_cast<SliverListElement*>(tester.findWidget<SliverList>());
  }
  RenderSliverList& list() { return static_cast<RenderSliverList&>(*element()->renderObject()); }
  // The item whose box covers the viewport's top edge, and where it sits on screen.
  std::pair<int, double> topItem() {
    auto& l = list();
    for (auto& [i, box] : l.children()) {
      const double y = l.childMainAxisPosition(*box);
      if (y <= 0 && y + box->size().height() > 0) return {i, y};
    }
    return {-1, 0};
  }
};

// An item whose state is numbered in the order states are made.
class Numbered final : public StatefulWidget {
 public:
  explicit Numbered(KeyRef key) : StatefulWidget(std::move(key)) {}
  std::unique_ptr<StateBase> createState() const override;
};

class NumberedState final : public State<Numbered> {
 public:
  static inline int made = 0;
  const int serial = ++made;
  WidgetRef build(BuildContext&) override { return make<SizedBox>(std::nullopt, 100.0); }
};

std::unique_ptr<StateBase> Numbered::createState() const { return std::make_unique<NumberedState>(); }

// Built items under global keys that trade places move with their state: one taking another's
// index first leaves that index to be built anew, from the moved item.
TEST(ListViewTest, ItemsUnderGlobalKeysKeepTheirStateWhenTheyTradePlaces) {
  ViewTester tester(QSizeF(400, 600));
  std::vector<GlobalKeyRef> keys;
  for (int i = 0; i < 8; ++i) keys.push_back(makeGlobalKey());
  auto pump = [&](std::vector<int> order) {
    tester.pumpWidget(make<ListView>([keys, order](BuildContext&, int i) -> WidgetRef { return make<Numbered>(keys[size_t(order[size_t(i)])]); },
                                     int(order.size()), 100.0));
  };
  auto serial = [&](int k) { return static_cast<NumberedState*>(keys[size_t(k)]->currentStateBase())->serial; };
  auto top = [&](int k) { return static_cast<RenderBox*>(keys[size_t(k)]->currentElement()->findRenderObject())->localToGlobal({}).y(); };
  pump({0, 1, 2, 3, 4, 5, 6, 7});
  std::vector<int> before;
  for (int k = 0; k < 6; ++k) before.push_back(serial(k));
  pump({1, 0, 2, 4, 3, 5, 6, 7});
  for (int k = 0; k < 6; ++k) EXPECT_EQ(serial(k), before[size_t(k)]) << "item " << k;
  EXPECT_EQ(top(0), 100);
  EXPECT_EQ(top(1), 0);
  EXPECT_EQ(top(3), 400);
  EXPECT_EQ(top(4), 300);
}

TEST(ListViewTest, BuildsOnlyItemsNearTheViewport) {
  for (std::optional<double> extent : {std::optional<double>(), std::optional<double>(50.0)}) {
    SCOPED_TRACE(extent ? "fixed extent" : "variable extent");
    ListFixture f;
    f.itemExtent = extent;
    f.pump();
    // 600 px of view plus 250 px of cache after it.
    EXPECT_LE(f.built.size(), 25u);
    EXPECT_EQ(*f.built.begin(), 0);
    f.built.clear();
    f.controller->jumpTo(2'000'000);
    f.tester.pump();
    EXPECT_LE(f.built.size(), 40u);
    EXPECT_LE(f.element()->liveChildren(), 40u);
    const int first = *f.built.begin();
    EXPECT_GT(first, 25000);
    // Everything built lies within the cache area around the view.
    auto& l = f.list();
    for (auto& [i, box] : l.children()) {
      const double y = l.childMainAxisPosition(*box);
      EXPECT_GT(y + box->size().height(), -250 - 1) << i;
      EXPECT_LT(y, 600 + 250 + 1) << i;
    }
  }
}

TEST(ListViewTest, ScrollingUpCorrectsTheOffsetSoVisibleItemsStayPut) {
  ListFixture f;
  f.pump();
  f.controller->jumpTo(100'000);
  f.tester.pump();
  auto [top, y] = f.topItem();
  ASSERT_GE(top, 0);
  const double before = f.controller->offset();
  // Scroll back by less than the cache: items in front of the view get measured; their real
  // heights differ from the estimate, so the offset is corrected instead of the items moving.
  f.controller->jumpTo(before - 200);
  f.tester.pump();
  const double corrected = f.controller->offset();
  auto& l = f.list();
  const double topNow = l.childMainAxisPosition(*l.children().at(top));
  EXPECT_NEAR(topNow, y + 200, 1e-6);  // moved exactly by the 200 px scrolled
  EXPECT_NE(corrected, before - 200);   // the estimate in front was replaced by measures
  EXPECT_NEAR(corrected, l.extents().offsetOf(top) - topNow, 1e-6);
}

TEST(ListViewTest, WheelAndEnsureVisible) {
  ListFixture f;
  f.itemExtent = 50;
  f.pump();
  PointerTester pointer(f.tester);
  wheel({100, 100}, {0, 120});
  f.tester.pump();
  EXPECT_EQ(f.controller->offset(), 120);

  f.controller->jumpTo(0);
  f.tester.pump();
  // Item 12 is built; bring it to the middle of the view.
  auto& l = f.list();
  RenderBox* twelve = l.children().at(12);
  Element* e = f.tester.find([&](Element& x) { return x.renderObject() == twelve && dynamic_cast<RenderObjectElement*>(&x); });
  ASSERT_TRUE(e);
  Scrollable::ensureVisible(*e, 0.5);
  f.tester.pump();
  EXPECT_DOUBLE_EQ(f.controller->offset(), 600 - (600 - 50) * 0.5);
}

TEST(ListViewTest, DragFlingsUnderTheManualClock) {
  ListFixture f;
  f.itemExtent = 50;
  f.pump();
  PointerTester pointer(f.tester, PointerDeviceKind::touch);
  // Alone in the arena the list wins at once and follows the finger from the first move.
  pointer.down({100, 500});
  f.tester.pump(16ms);
  pointer.moveTo({100, 450});
  f.tester.pump(16ms);
  pointer.moveTo({100, 400});
  EXPECT_EQ(f.controller->offset(), 100);
  pointer.up();
  EXPECT_TRUE(f.controller->position().isScrolling());
  f.tester.pumpAndSettle();
  EXPECT_FALSE(f.controller->position().isScrolling());
  EXPECT_GT(f.controller->offset(), 1000);  // a 3125 px/s fling carries well past the drag
}

}  // namespace

namespace {

// A 50 px-item list that starts at the far end of its axis (reverse: true).
struct ReversedFixture {
  ViewTester tester{QSizeF(400, 600)};
  ScrollControllerRef controller = std::make_shared<ScrollController>();
  AxisDirection direction;
  explicit ReversedFixture(AxisDirection d) : direction(d) {
    auto list = make<ListView>(
        [](BuildContext&, int i) -> WidgetRef {
          // An opaque region, so hit tests land on the item itself.
          return make<MouseRegion>(make<SizedBox>(50.0, 50.0), MouseCursor::defer, valueKey(QStringLiteral("item%1").arg(i)));
        },
        1000, 50.0, 64.0, controller, nullptr, d);
    static_cast<ListView&>(*list).reverse = true;
    tester.pumpWidget(list);
  }
  bool vertical() const { return axisOf(direction) == Axis::vertical; }
  // The item's leading (top/left) screen coordinate along the axis.
  double screenStart(int i) {
    RenderBox* b = tester.renderBoxOf(valueKey(QStringLiteral("item%1").arg(i)));
    if (!b) return NAN;
    const QPointF p = b->localToGlobal({0, 0});
    return vertical() ? p.y() : p.x();
  }
  QPointF at(double main) const { return vertical() ? QPointF(25, main) : QPointF(main, 25); }
  // The index of the item hit at a screen coordinate along the axis, or -1.
  int hitItem(double main) {
    auto hits = tester.hitTest(at(main));
    for (auto& e : hits.path())
      for (int i = 0; i < 1000; ++i)
        if (e.target == tester.renderBoxOf(valueKey(QStringLiteral("item%1").arg(i)))) return i;
    return -1;
  }
};

TEST(ListViewTest, ReversedAxesStartAtTheFarEndForPaintHitsRevealAndWheel) {
  for (AxisDirection d : {AxisDirection::down, AxisDirection::right}) {
    SCOPED_TRACE(d == AxisDirection::down ? "reversed vertical" : "reversed horizontal");
    ReversedFixture f(d);
    const double extent = f.vertical() ? 600 : 400;
    // Item 0 sits against the trailing edge; item 1 just before it.
    EXPECT_DOUBLE_EQ(f.screenStart(0), extent - 50);
    EXPECT_DOUBLE_EQ(f.screenStart(1), extent - 100);
    EXPECT_EQ(f.hitItem(extent - 10), 0);
    EXPECT_EQ(f.hitItem(extent - 60), 1);
    EXPECT_EQ(f.hitItem(10), int(extent / 50) - 1);

    // Scrolling forward moves the content toward the trailing edge.
    f.controller->jumpTo(120);
    f.tester.pump();
    EXPECT_DOUBLE_EQ(f.screenStart(0), extent - 50 + 120);
    EXPECT_EQ(f.hitItem(extent - 10), 2);  // 120 px scrolled: item 2 covers [100, 150)

    // A wheel turned down (positive delta) moves content up: toward the leading edge here.
    {
      PointerTester pointer(f.tester);
      wheel(f.at(100), f.vertical() ? QPointF(0, 100) : QPointF(100, 0));
    }
    f.tester.pump();
    EXPECT_DOUBLE_EQ(f.controller->offset(), 20);

    // Revealing item 30 at the leading edge (alignment 0) puts its trailing side there.
    f.controller->jumpTo(1000);
    f.tester.pump();
    Element* e = f.tester.findByKey(valueKey(QStringLiteral("item%1").arg(25)));
    ASSERT_TRUE(e);
    Scrollable::ensureVisible(*e, 0);
    f.tester.pump();
    EXPECT_DOUBLE_EQ(f.controller->offset(), 25 * 50);
    EXPECT_DOUBLE_EQ(f.screenStart(25), extent - 50);
    Scrollable::ensureVisible(*e, 1);
    f.tester.pump();
    EXPECT_DOUBLE_EQ(f.screenStart(25), 0);
  }
}

}  // namespace

namespace {

TEST(ListViewTest, JumpToAnEstimatedItemFarAwayLandsExactly) {
  ListFixture f;
  f.pump();
  ASSERT_TRUE(f.listController->isAttached());
  struct Case {
    int index;
    double alignment;
    const char* what;
  };
  // Each target starts outside anything built or measured; 0 leading edge, 0.5 centre.
  for (const Case& c : {Case{70000, 0, "far ahead"}, Case{40123, 0.5, "centred"}, Case{5, 0, "back near the start"},
                        Case{99998, 1, "at the trailing edge"}, Case{kItems - 1, 0, "past the end: clamped"}}) {
    SCOPED_TRACE(c.what);
    f.built.clear();
    f.listController->jumpToIndex(c.index, c.alignment);
    f.tester.pump();
    auto& l = f.list();
    EXPECT_FALSE(l.hasPendingReveal());
    ASSERT_TRUE(f.screenOf(c.index).has_value());
    EXPECT_TRUE(l.extents().measured(c.index));
    const double extent = heightOf(c.index);
    const double maxScroll = f.controller->position().maxScrollExtent();
    if (f.controller->offset() < maxScroll - 1e-6)
      EXPECT_NEAR(*f.screenOf(c.index), (600 - extent) * c.alignment, 1e-6);
    else  // the end of the list stays at the trailing edge
      EXPECT_NEAR(*f.screenOf(kItems - 1) + heightOf(kItems - 1), 600, 1e-6);
    EXPECT_NEAR(f.controller->offset(), std::min(maxScroll, l.extents().offsetOf(c.index) - (600 - extent) * c.alignment),
                1e-6);
    // Only the neighbourhood of the target was built on the way.
    EXPECT_LE(f.built.size(), 60u);
  }
}

TEST(ListViewTest, PinnedHeaderStaysAtTheLeadingEdgeOverTheContent) {
  ViewTester tester{QSizeF(400, 600)};
  auto controller = std::make_shared<ScrollController>();
  auto key = [](const QString& n) { return valueKey(n); };
  auto box = [&](double h, const QString& n) {
    return make<MouseRegion>(make<SizedBox>(std::nullopt, h), MouseCursor::defer, key(n));
  };
  tester.pumpWidget(make<Scrollable>(
      [&](BuildContext&, ScrollPosition& p) -> WidgetRef {
        return make<Viewport>(&p, std::vector<WidgetRef>{
                                      make<SliverToBoxAdapter>(box(100, "intro")),
                                      make<SliverPinnedHeader>(box(40, "header")),
                                      make<SliverList>([&](BuildContext&, int i) { return box(50, QStringLiteral("row%1").arg(i)); },
                                                       100, 50.0),
                                  });
      },
      controller));
  auto top = [&](const QString& n) {
    RenderBox* b = tester.renderBoxOf(key(n));
    return b ? b->localToGlobal({0, 0}).y() : NAN;
  };
  auto hit = [&](double y) -> QString {
    auto hits = tester.hitTest({200, y});
    for (auto& e : hits.path())
      for (const QString& n : {QStringLiteral("header"), QStringLiteral("row0"), QStringLiteral("row1"), QStringLiteral("intro")})
        if (e.target == tester.renderBoxOf(key(n))) return n;
    return {};
  };
  struct Case {
    double pixels, header, row0;
  };
  // Before it reaches the edge the header scrolls with the content; after, it holds at 0 and
  // the rows pass underneath it.
  for (const Case& c : {Case{0, 100, 140}, Case{60, 40, 80}, Case{100, 0, 40}, Case{125, 0, 15}}) {
    SCOPED_TRACE(c.pixels);
    controller->jumpTo(c.pixels);
    tester.pump();
    EXPECT_DOUBLE_EQ(top("header"), c.header);
    EXPECT_DOUBLE_EQ(top("row0"), c.row0);
  }
  EXPECT_EQ(hit(20), "header");  // row 0 lies under the header here; the header is on top
  EXPECT_EQ(hit(45), "row0");
  EXPECT_EQ(controller->position().maxScrollExtent(), 100 + 40 + 100 * 50 - 600);
}

}  // namespace

namespace {

// A horizontal pager of vertical lists, and a vertical list inside a vertical list.
TEST(ListViewTest, NestedScrollablesCompeteForTheDrag) {
  ViewTester tester{QSizeF(400, 600)};
  auto outer = std::make_shared<ScrollController>();
  auto inner = std::make_shared<ScrollController>();
  for (AxisDirection outerAxis : {AxisDirection::right, AxisDirection::down}) {
    SCOPED_TRACE(outerAxis == AxisDirection::right ? "across" : "same axis");
    const bool across = outerAxis == AxisDirection::right;
    tester.pumpWidget(make<ListView>(
        [&](BuildContext&, int i) -> WidgetRef {
          auto list = make<ListView>([](BuildContext&, int) -> WidgetRef { return make<SizedBox>(50.0, 50.0); }, 100, 50.0,
                                     64.0, i == 0 ? inner : nullptr);
          return across ? make<SizedBox>(400.0, std::nullopt, list) : make<SizedBox>(std::nullopt, 300.0, list);
        },
        10, across ? 400.0 : 300.0, 64.0, outer, nullptr, outerAxis, valueKey(across ? "a" : "b")));
    PointerTester pointer(tester, PointerDeviceKind::touch);
    // Up the screen: the inner list takes it (it is offered the pointer first).
    pointer.drag({200, 250}, {0, -120});
    tester.pumpAndSettle();
    EXPECT_GT(inner->offset(), 0);
    EXPECT_EQ(outer->offset(), 0);
    inner->jumpTo(0);
    tester.pump();
    if (across) {
      // Sideways: only the outer pager can move that way.
      pointer.drag({300, 250}, {-120, 0});
      tester.pumpAndSettle();
      EXPECT_EQ(inner->offset(), 0);
      EXPECT_GT(outer->offset(), 0);
      outer->jumpTo(0);
      tester.pump();
    }
    // The wheel goes to the innermost list that can move, then through it at its edge.
    wheel({200, 250}, {0, 100});
    EXPECT_EQ(inner->offset(), 100);
    EXPECT_EQ(outer->offset(), 0);
    inner->jumpTo(inner->position().maxScrollExtent());
    tester.pump();
    wheel({200, 250}, {0, 100});
    EXPECT_EQ(outer->offset(), across ? 0 : 100);
    tester.pump();
    inner->jumpTo(0);
    outer->jumpTo(0);
    tester.pump();
  }
}

}  // namespace
