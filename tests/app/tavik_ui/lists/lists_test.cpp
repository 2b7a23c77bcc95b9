/*
 * Covers grouped sections and long lists: the rounding of rows by their place in a group, insets
 * by window width, headers, gaps and footers, and the extents a lazily built list reports. Section
 * tests pump widgets into a box 401 wide and then look at the element tree or measure keyed boxes.
 * List tests share one scroll controller between pumps and record which items the builder was
 * asked for, because the expected scroll extent depends on how many were measured.
 */
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/lists/tavik_list.h"

#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(ItemPositionsTest, PositionsAndCornersOfAGroup) {
  using P = ItemPosition;
  struct Case {
    int index, count;
    P position;
    bool top, bottom;
  } cases[] = {{0, 1, P::startAndEnd, true, true}, {0, 2, P::start, true, false}, {1, 2, P::end, false, true},
               {1, 3, P::middle, false, false}, {0, 3, P::start, true, false}, {2, 3, P::end, false, true}};
  for (const Case& c : cases) {
    // The position is added to each failure message, as the corner checks alone wouldn't tell
    // which case failed.
    SCOPED_TRACE(toString(c.position).toStdString());
    EXPECT_EQ(itemPositionOf(c.index, c.count), c.position);
    const tk::BorderRadius r = listItemRadiusOf(c.position);
    EXPECT_EQ(r.topLeft.x, c.top ? 26 : 0);
    EXPECT_EQ(r.topRight.y, c.top ? 26 : 0);
    EXPECT_EQ(r.bottomLeft.x, c.bottom ? 26 : 0);
    EXPECT_EQ(r.bottomRight.y, c.bottom ? 26 : 0);
  }
  // A row with no position, that is outside a group, gets square corners.
  EXPECT_TRUE(listItemRadiusOf(std::nullopt).isZero());
  EXPECT_EQ(toString(P::startAndEnd), QStringLiteral("ItemPosition.startAndEnd"));
}

TEST(ListInsetsTest, ByWindowWidth) {
  struct Case {
    double width, outer, inner;
  } cases[] = {{403, 20, 20}, {402.5, 20, 20}, {402, 20, 16}, {400, 20, 16}, {399.9, 16, 16}, {qQNaN(), 16, 16}};
  // The two limits differ in kind: the outer inset is 20 from 400 on, 400 included, while the
  // inner one is 20 only above 402, so 402 still has 16. NaN fails every comparison and so ends at
  // the narrow pair.
  for (const Case& c : cases) EXPECT_EQ(ListInsets::forWidth(c.width), (ListInsets{c.outer, c.inner})) << c.width;
}

class SectionFixture : public ::testing::Test {
 protected:
  // Starts from the tester's own media data and replaces just the text scale, so the rest stays as
  // the view reports it. Align loosens the view's constraints, which lets the child take its
  // natural height; under the tight height of 800 the height checks would be meaningless.
  void pump(tk::WidgetRef child, double textScale = 1) {
    tk::MediaQueryData media = tester.mediaData();
    media.textScaler = tk::TextScaler::linear(textScale);
    tester.pumpWidget(tk::make<tk::MediaQuery>(
        media, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(401.0, std::nullopt, child))));
  }
  std::vector<ItemPosition> positions() {
    std::vector<ItemPosition> out;
    // Compares exact types, so a subclass would not be counted. The expected vectors rely on
    // findAll returning the rows in their order in the group.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(ItemPositionProvider); }))
      out.push_back(static_cast<const ItemPositionProvider&>(e->widget()).position);
    return out;
  }
  template <class W>
  int count() {
    return int(tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(W); }).size());
  }
  // Needs `key` to be in the pumped tree, as renderBoxOf gives null for a key it can't find.
  double heightOf(const char* key) { return tester.renderBoxOf(tk::valueKey(key))->size().height(); }
  static std::vector<tk::WidgetRef> rows(int n) {
    std::vector<tk::WidgetRef> out;
    for (int i = 0; i < n; ++i) out.push_back(tk::make<tk::SizedBox>(std::nullopt, 40.0));
    return out;
  }
  tk::ViewTester tester{QSizeF(401, 800)};
};

TEST_F(SectionFixture, SectionsShowHeaderOrGapGroupAndFooter) {
  SectionOptions titled;
  titled.title = QStringLiteral("Title");
  titled.footer = QStringLiteral("Footer");
  pump(generateSection(rows(3), titled));
  EXPECT_EQ(count<ListHeader>(), 1);
  EXPECT_EQ(count<ListFooter>(), 1);
  EXPECT_EQ(positions(), (std::vector<ItemPosition>{ItemPosition::start, ItemPosition::middle, ItemPosition::end}));

  // With no rows the whole section disappears, title and footer included, rather than leaving a
  // header over nothing.
  pump(generateSection({}, titled));
  EXPECT_EQ(count<ListHeader>() + count<ListFooter>() + count<ListSectionGap>(), 0);

  SectionOptions top;
  top.atTop = true;
  // At the top of a page a section without a title has no gap above it.
  pump(generateSection(rows(1), top));
  EXPECT_EQ(count<ListSectionGap>(), 0);
  EXPECT_EQ(positions(), (std::vector<ItemPosition>{ItemPosition::startAndEnd}));
}

// The animated section's header and footer follow its entries at once; its last rows still
// close up in place, because the rows keep their animations while the header and footer go.
TEST_F(SectionFixture, AnimatedSectionLetsItsLastRowsCloseUpAfterHeaderAndFooterGo) {
  using namespace std::chrono_literals;
  // Keys tie a row to its earlier self from one pump to the next, which is how the section can
  // tell that rows 1 and 2 were removed.
  auto keyed = [](std::vector<int> keys) {
    std::vector<tk::WidgetRef> out;
    for (int k : keys) out.push_back(tk::make<tk::SizedBox>(std::nullopt, 40.0, nullptr, tk::valueKey(k)));
    return out;
  };
  // Rows there when the section is first shown appear at once.
  pump(generateAnimatedSection(keyed({1, 2}), QStringLiteral("Title"), QStringLiteral("Footer")));
  EXPECT_EQ(count<ListHeader>(), 1);
  EXPECT_EQ(count<ListFooter>(), 1);
  EXPECT_EQ(count<ListSectionGap>(), 0);
  EXPECT_EQ(positions(), (std::vector<ItemPosition>{ItemPosition::start, ItemPosition::end}));
  // Without a title the header gives way to a gap, the same swap as in the plain section. The next
  // pump brings title and footer back, so that the emptying below has something to remove.
  pump(generateAnimatedSection(keyed({1, 2}), std::nullopt));
  EXPECT_EQ(count<ListSectionGap>(), 1);
  EXPECT_EQ(count<ListHeader>() + count<ListFooter>(), 0);
  pump(generateAnimatedSection(keyed({1, 2}), QStringLiteral("Title"), QStringLiteral("Footer")));

  pump(generateAnimatedSection({}, QStringLiteral("Title"), QStringLiteral("Footer")));
  EXPECT_EQ(count<ListHeader>() + count<ListFooter>() + count<ListSectionGap>(), 0);
  // After 16 + 150 = 166 ms both removed rows are still laid out; after another 216 ms, 382 in
  // all, they are gone. A change to the closing animation's length has to stay between those two
  // times or move these pumps.
  tester.pump(16ms);
  tester.pump(150ms);
  EXPECT_NE(tester.renderBoxOf(tk::valueKey(1)), nullptr);
  EXPECT_NE(tester.renderBoxOf(tk::valueKey(2)), nullptr);
  tester.pump(200ms);
  tester.pump(16ms);
  EXPECT_EQ(tester.renderBoxOf(tk::valueKey(1)), nullptr);
  EXPECT_EQ(tester.renderBoxOf(tk::valueKey(2)), nullptr);
}

// A gap of 35 at text scale 1, following the text scale at half strength and never growing.
TEST_F(SectionFixture, SectionGapFollowsTheCappedAdaptiveScale) {
  struct Case {
    double scale, gap;
  } cases[] = {{1, 35}, {0.8, 31.5}, {2, 35}};
  // At 0.8 half strength gives 1 - 0.2 / 2 = 0.9, and 35 * 0.9 = 31.5. At 2 it would give 1.5,
  // which the cap brings back to 1.
  for (const Case& c : cases) {
    pump(tk::make<tk::KeyedSubtree>(tk::make<ListSectionGap>(), tk::valueKey("gap")), c.scale);
    EXPECT_DOUBLE_EQ(heightOf("gap"), c.gap) << c.scale;
  }
}

TEST_F(SectionFixture, HeaderPaddingLiftsATitleBesideControls) {
  auto header = [](bool atTop, bool withTrailing, bool withSubtitle) {
    auto h = tk::make<ListHeader>(QStringLiteral("Section"));
    h->atTop = atTop;
    if (withTrailing) h->trailing = tk::make<tk::SizedBox>(36.0, 36.0);
    if (withSubtitle) h->subtitle = QStringLiteral("More");
    return tk::make<tk::KeyedSubtree>(h, tk::valueKey("header"));
  };
  const double line = Measure(ThemeData::create(), 1.0).textHeight(AppTextStyle::footnote);
  auto titleTop = [&] {
    // Takes the first paragraph found. With a subtitle there are two, so this relies on the title
    // coming first in the tree.
    tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(tk::RawParagraph); });
    return static_cast<tk::RenderBox*>(e->renderObject())->localToGlobal(QPointF()).y();
  };
  pump(header(false, false, false));
  const double plainTop = titleTop();
  EXPECT_DOUBLE_EQ(plainTop, 35);
  pump(header(true, false, false));
  EXPECT_DOUBLE_EQ(titleTop(), 0);
  // With a trailing part the row is 36 high, centred, and the title's top stays put.
  pump(header(false, true, false));
  // Centring moves the title down by this amount within the 36 high row, so the top padding
  // shrinks by as much. With a line of 20 the lift is 8: 27 of padding plus 8 puts the title at 35
  // again, and the header is 27 + 36 + 6 = 69 high. The bottom padding would grow past 6 only for
  // a line taller than 36, where the lift turns negative.
  const double lift = (36 - line) / 2;
  EXPECT_NEAR(heightOf("header"), (35 - lift) + 36 + std::max(6.0, 6 - lift), 1e-6);
  EXPECT_NEAR(titleTop(), plainTop, 1e-6);
  // A subtitle stops the lift.
  pump(header(false, true, true));
  EXPECT_DOUBLE_EQ(titleTop(), 35);
}

TEST_F(SectionFixture, FooterHangsOverWhatFollowsUnlessLast) {
  auto footer = [](bool last) {
    return tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        tk::make<tk::KeyedSubtree>(tk::make<ListFooter>(QStringLiteral("Footer text"), last), tk::valueKey("footer")),
        tk::make<tk::SizedBox>(std::nullopt, 40.0, nullptr, tk::valueKey("after"))});
  };
  pump(footer(true));
  const double full = heightOf("footer");
  pump(footer(false));
  // A footer that is not last reports 18.67 less than it paints, so the next widget moves up under
  // its lower part.
  EXPECT_NEAR(heightOf("footer"), full - 18.67, 1e-6);
  // The hanging part still takes hits for the footer.
  tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(HangingBottom); });
  auto* hanging = static_cast<RenderHangingBottom*>(e->renderObject());
  // Two units above the full height lies below the reported one, so this point is found only if
  // hit testing reaches past the box's own size.
  const QPointF below = hanging->localToGlobal(QPointF(20, full - 2));
  bool hit = false;
  const tk::HitTestResult result = tester.hitTest(below);
  for (const auto& entry : result.path()) hit = hit || entry.target == hanging;
  EXPECT_TRUE(hit);
}

TEST(SliverTavikListTest, GapsAreChildrenOfTheirOwn) {
  SliverTavikList list(3, nullptr);
  list.spacing = 8;
  // Children alternate between items and gaps: 2 * 3 - 1 = 5, with items at the even indices and
  // gaps at the odd ones. Child 2 is therefore item 1, and child 1 is a gap without an item index.
  EXPECT_EQ(list.childCount(), 5);
  EXPECT_EQ(list.itemIndexOf(2), 1);
  EXPECT_EQ(list.itemIndexOf(1), std::nullopt);
  EXPECT_EQ(list.estimateFor(1), 8);
  // An item not yet measured is taken to be 64 high until a fixed itemExtent replaces that
  // estimate.
  EXPECT_EQ(list.estimateFor(2), 64);
  list.itemExtent = 48;
  EXPECT_EQ(list.estimateFor(4), 48);
  SliverTavikList empty(0, nullptr);
  empty.spacing = 8;
  // Zero items must not follow the same formula, which would give -1.
  EXPECT_EQ(empty.childCount(), 0);
}

struct ListViewFixture {
  tk::ViewTester tester{QSizeF(400, 600)};
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  // Collects over all pumps and is never cleared, so its size equals the number of measured items
  // only after a single pump.
  std::set<int> built;
  void pump(int count, double spacing = 0, std::optional<double> itemExtent = std::nullopt) {
    auto view = tk::make<TavikListView>(count, [this](tk::BuildContext&, int i) -> tk::WidgetRef {
      built.insert(i);
      return tk::make<tk::SizedBox>(std::nullopt, 40.0);
    });
    view->spacing = spacing;
    view->itemExtent = itemExtent;
    view->controller = controller;
    tester.pumpWidget(view);
  }
  double maxExtent() { return controller->position().maxScrollExtent(); }
};

// Unbuilt items count at the estimate, gaps at the spacing; built ones at their measure.
TEST(TavikListViewTest, UnbuiltItemsCountAtTheirEstimates) {
  ListViewFixture f;
  f.pump(1000);
  const int measured = int(f.built.size());
  EXPECT_LT(measured, 40);
  // With 22 items built, for example, this is 22 * 40 + 978 * 64 - 600 = 62872; the 600 is the
  // view's height, which doesn't scroll.
  EXPECT_DOUBLE_EQ(f.maxExtent(), measured * 40 + (1000 - measured) * 64 - 600);
  ListViewFixture g;
  g.pump(1000, 8);
  const int items = int(g.built.size());
  // Built children: items and the gaps between them (one gap fewer than items, or as many).
  EXPECT_NEAR(g.maxExtent(), items * 40 + (1000 - items) * 64 + 999 * 8 - 600, 8 + 1e-6);
  ListViewFixture h;
  h.pump(1000, 0, 48);
  // The fixed extent wins over the 40 the builder asks for, so the total is exact, 47400, however
  // many items were built.
  EXPECT_DOUBLE_EQ(h.maxExtent(), 1000 * 48 - 600);
}

TEST(TavikListViewTest, OwnControllerKeepsTheAmbientPhysics) {
  TavikListView with(1, nullptr);
  with.controller = std::make_shared<tk::ScrollController>();
  // Null means that the list sets no physics of its own and takes those around it. Only without a
  // controller does it ask to be scrollable even when its content fits.
  EXPECT_EQ(with.effectivePhysics(), nullptr);
  TavikListView without(1, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<const tk::AlwaysScrollableScrollPhysics>(without.effectivePhysics()), nullptr);
}

// Appending to a list keeps the extents already measured: the view does not move.
TEST(TavikListViewTest, AppendingKeepsMeasuredExtents) {
  ListViewFixture f;
  f.pump(200);
  f.controller->jumpTo(3000);
  f.tester.pump();
  f.tester.pump();  // the frame after a jump fills the cache area
  const double before = f.controller->offset();
  const double total = f.maxExtent();
  f.pump(5200);
  // Had the longer list dropped its measurements, the rows above the view would count as 64 again
  // instead of 40 and the total would grow by more than the 5000 new estimates.
  EXPECT_DOUBLE_EQ(f.controller->offset(), before);
  EXPECT_DOUBLE_EQ(f.maxExtent(), total + 5000 * 64);
}

}  // namespace
}  // namespace tavik
