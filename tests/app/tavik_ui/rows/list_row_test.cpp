/*
 * Checks how ListRow places its title, subtitle, leading and trailing parts, which points of it
 * take hits, and what it reports for baseline, intrinsic height and default minimum height. The
 * geometry cases go as RowCase values through pump, which builds the widget tree, and rectOf then
 * reads each part's box back relative to the row's render object. Tests that need real text or
 * default values pump trees of their own through the same tester. Reads come after a pump, since
 * the boxes exist only in a laid-out tree.
 */
#include "app/tavik_ui/rows/list_row.h"

#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// A part of known size that can be found again by its key. Without a width it takes what the row
// gives it, which is how the title shows the room left to it.
tk::WidgetRef box(const char* name, std::optional<double> w, double h) {
  return tk::make<tk::SizedBox>(w, h, nullptr, tk::valueKey(name));
}

struct Part {
  double w, h;
};

struct RowCase {
  const char* name;
  std::optional<Part> leading;
  double title;  // height
  std::optional<double> subtitle;
  std::optional<Part> trailing;
  ListRowAlignment alignment = ListRowAlignment::center;
  tk::TextDirection direction = tk::TextDirection::ltr;
  // The row uses the larger of this inset and its own padding, not their sum: 30 against 10 starts
  // the title at 30 and leaves it 410 - 30 = 380.
  double systemLeft = 0;
  // Expected, in the row's coordinates.
  double height;
  QRectF titleRect;
  // Checked where given.
  std::optional<QPointF> leadingAt{}, trailingAt{};
  // The subtitle begins where the title ends: 10 of padding and a title of 20 put it at 30.
  std::optional<double> subtitleY{};
};

class ListRowFixture : public ::testing::Test {
 protected:
  // A row 400 wide (minimum height 44) under loose constraints, its own padding 10 left.
  void pump(const RowCase& c) {
    auto row = tk::make<ListRow>(box("title", std::nullopt, c.title), tk::valueKey("row"));
    if (c.leading) row->leading = box("leading", c.leading->w, c.leading->h);
    if (c.subtitle) row->subtitle = box("subtitle", std::nullopt, *c.subtitle);
    if (c.trailing) row->trailing = box("trailing", c.trailing->w, c.trailing->h);
    row->alignment = c.alignment;
    // Lower than each height the cases expect, so those heights come from content and padding and
    // not from this minimum.
    row->minHeight = 44;
    row->padding = tk::EdgeInsets{10, 0, 0, 0};
    tk::MediaQueryData media = tester.mediaData();
    media.padding = tk::EdgeInsets{c.systemLeft, 0, 0, 0};
    // The 410 is the left padding of 10 plus 400 for the parts. Align loosens the window's tight
    // constraints, so the box can be narrower than the window and the row as high as its rules
    // make it.
    tester.pumpWidget(tk::make<tk::MediaQuery>(
        media, tk::make<tk::Directionality>(c.direction, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(410.0, std::nullopt, row)))));
  }
  // Measuring against the row keeps the expected values independent of where the row lies in the
  // window. A key that is not in the tree gives an empty rectangle.
  QRectF rectOf(const char* name) {
    tk::RenderBox* b = tester.renderBoxOf(tk::valueKey(name));
    if (!b) return {};
    return QRectF(b->localToGlobal(QPointF(), rowBox()), b->size());
  }
  // Finds the row by the type of its render object and searches again on each call, so the result
  // belongs to the tree pumped last. Null when no row is shown.
  RenderListRow* rowBox() {
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<RenderListRow*>(x.renderObject()) != nullptr && x.renderObject() == x.renderObject(); });
    return e ? dynamic_cast<RenderListRow*>(e->renderObject()) : nullptr;
  }
  tk::ViewTester tester{QSizeF(500, 300)};
};

// Geometry of the row's rules, each case one row (padding 10 on the left, 400 inner width).
TEST_F(ListRowFixture, LaysItsPartsOutByTheRowRules) {
  // Without a subtitle the row adds 15.5 above and below: 20 + 31 = 51. A leading part gets a slot
  // of at least 24 and a gap of 16, so a 16 wide one sits 4 into the slot and the title starts 40
  // in; a 40 wide one moves it 56 in. With a subtitle the padding is 10: 10 + 20 + 16 + 10 = 56. A
  // leading part 100 high is cut to 56, giving 56 + 31 = 87 and a title top of 15.5 + (56 - 20) /
  // 2 = 33.5.
  const RowCase cases[] = {
      {"title only", {}, 20, {}, {}, ListRowAlignment::center, tk::TextDirection::ltr, 0, 51, {10, 15.5, 400, 20}},
      {"small leading centred in a 24 slot", Part{16, 16}, 20, {}, {}, ListRowAlignment::center, tk::TextDirection::ltr, 0, 51,
       {10 + 40, 15.5, 360, 20}, QPointF(10 + 4, 17.5)},
      {"wide leading widens the slot", Part{40, 16}, 20, {}, {}, ListRowAlignment::center, tk::TextDirection::ltr, 0, 51,
       {10 + 56, 15.5, 344, 20}, QPointF(10, 17.5)},
      {"narrow trailing still reserves 32", {}, 20, {}, Part{10, 10}, ListRowAlignment::center, tk::TextDirection::ltr, 0, 51,
       {10, 15.5, 368, 20}, {}, QPointF(10 + 390, 20.5)},
      {"subtitle: padding 10, one centred block", {}, 20, 16.0, {}, ListRowAlignment::center, tk::TextDirection::ltr, 0, 56,
       {10, 10, 400, 20}, {}, {}, 30.0},
      {"top alignment: tall leading grows the row", Part{24, 50}, 20, {}, {}, ListRowAlignment::top, tk::TextDirection::ltr, 0, 81,
       {10 + 40, 30.5, 360, 20}, QPointF(10, 15.5)},
      {"side parts are at most 56 high", Part{20, 100}, 20, {}, {}, ListRowAlignment::top, tk::TextDirection::ltr, 0, 87,
       {10 + 40, 33.5, 360, 20}, QPointF(10 + 2, 15.5)},
      {"right to left mirrors the parts", Part{16, 16}, 20, {}, Part{10, 10}, ListRowAlignment::center, tk::TextDirection::rtl, 0, 51,
       {10 + 32, 15.5, 400 - 40 - 32, 20}, QPointF(10 + 400 - 16 - 4, 17.5), QPointF(10, 20.5)},
      {"a side safe-area inset wider than the padding wins", {}, 20, {}, {}, ListRowAlignment::center, tk::TextDirection::ltr, 30, 51,
       {30, 15.5, 380, 20}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    pump(c);
    ASSERT_NE(rowBox(), nullptr);
    EXPECT_DOUBLE_EQ(rowBox()->size().height(), c.height);
    // In the right-to-left case the trailing part's 32 lie on the left and the leading part's 40
    // on the right, so the title runs from 42 for 400 - 40 - 32 = 328.
    EXPECT_EQ(rectOf("title"), c.titleRect);
    if (c.leadingAt) {
      EXPECT_EQ(rectOf("leading").topLeft(), *c.leadingAt);
    }
    if (c.trailingAt) {
      EXPECT_EQ(rectOf("trailing").topLeft(), *c.trailingAt);
    }
    if (c.subtitleY) {
      EXPECT_DOUBLE_EQ(rectOf("subtitle").top(), *c.subtitleY);
    }
  }
}

TEST_F(ListRowFixture, PaddingTakesNoHitsButTheContentDoes) {
  // Only the inputs matter here; the expected height and the empty title rectangle are not
  // compared.
  pump({"trailing", {}, 20, {}, Part{10, 10}, ListRowAlignment::center, tk::TextDirection::ltr, 0, 51, {}});
  auto hitsRow = [&](QPointF p) {
    tk::HitTestResult r = tester.hitTest(p);
    for (const auto& e : r.path())
      if (e.target == rowBox()) return true;
    return false;
  };
  const QPointF origin = rowBox()->localToGlobal(QPointF());
  EXPECT_FALSE(hitsRow(origin + QPointF(5, 25)));        // in the left padding
  // The title ends at 10 + 368 = 378 and the trailing part starts at 400, so x 390 lies in the
  // gap, and y 5 is above both. The row itself has to take this hit.
  EXPECT_TRUE(hitsRow(origin + QPointF(10 + 380, 5)));   // between title and trailing, above both
  EXPECT_TRUE(hitsRow(origin + QPointF(20, 25)));        // on the title
}

TEST_F(ListRowFixture, AWideTrailingTextGetsWhatTheTitleLeavesButNotLessThanHalf) {
  auto pumpTexts = [&](const QString& title, const QString& trailing) {
    auto row = tk::make<ListRow>(tk::make<tk::Text>(title), tk::valueKey("row"));
    row->trailing = tk::make<tk::Text>(trailing, std::nullopt, tk::valueKey("trailing"));
    row->minHeight = 44;
    tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(300.0, std::nullopt, row)));
  };
  const QString longText = QString(QStringLiteral("value ")).repeated(30);
  pumpTexts(QStringLiteral("T"), longText);
  // The two texts share the row's width less the gap of 16: 284, of which half is 142.
  const double room = 300 - 16;
  tk::RenderBox* trailing = tester.renderBoxOf(tk::valueKey("trailing"));
  ASSERT_NE(trailing, nullptr);
  EXPECT_GT(trailing->size().width(), room / 2);  // a short title leaves it more than half
  EXPECT_LT(trailing->size().width(), room);
  pumpTexts(longText, longText);
  trailing = tester.renderBoxOf(tk::valueKey("trailing"));
  EXPECT_LE(trailing->size().width(), room / 2 + 1e-6);  // a long title leaves it its half
  // Text cut to fit may come out somewhat narrower than its share, so up to 20 less than half is
  // accepted.
  EXPECT_GT(trailing->size().width(), room / 2 - 20);
  EXPECT_LT(trailing->size().height(), 30);              // one line, ellipsised
}

TEST_F(ListRowFixture, BaselineIsTheTitlesAndIntrinsicHeightIsTheDrySize) {
  auto row = tk::make<ListRow>(tk::make<tk::Text>(QStringLiteral("Title"), std::nullopt, tk::valueKey("title")), tk::valueKey("row"));
  row->minHeight = 44;
  // The top padding moves the title down, so a row that passed on the title's baseline without
  // adding the title's offset would fail below.
  row->padding = tk::EdgeInsets{0, 6, 0, 0};
  tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(300.0, std::nullopt, row)));
  RenderListRow* r = rowBox();
  tk::RenderBox* title = tester.renderBoxOf(tk::valueKey("title"));
  const auto rowBaseline = r->getDistanceToBaseline(true);
  const auto titleBaseline = title->getDistanceToBaseline(true);
  // Either baseline may be absent, and both are dereferenced next.
  ASSERT_TRUE(rowBaseline && titleBaseline);
  EXPECT_DOUBLE_EQ(*rowBaseline, *titleBaseline + title->localToGlobal(QPointF(), r).y());
  // The row is laid out 300 wide, so the intrinsic heights are asked for at that width; another
  // width need not give the same height.
  EXPECT_DOUBLE_EQ(r->getMinIntrinsicHeight(300), r->size().height());
  EXPECT_DOUBLE_EQ(r->getMaxIntrinsicHeight(300), r->size().height());
}

// The default minimum height is the measured row height of the list text scale in effect.
TEST_F(ListRowFixture, DefaultMinimumHeightFollowsTheListTextScale) {
  std::vector<double> heights;
  for (bool compact : {false, true}) {
    // A title 1 high leaves the content far below the minimum, so the height read back is the
    // default minimum itself.
    tk::WidgetRef row = tk::make<ListRow>(tk::make<tk::SizedBox>(std::nullopt, 1.0), tk::valueKey("row"));
    if (compact) row = tk::make<ListTextScope>(row);
    tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(300.0, std::nullopt, row)));
    heights.push_back(rowBox()->size().height());
  }
  // Must have the theme and text scale the row was measured with, or the heights would not be
  // comparable.
  auto measure = std::make_shared<Measure>(ThemeData::create(), 1.0);
  EXPECT_DOUBLE_EQ(heights[0], measure->listRowHeight(ListTextScale::regular));
  EXPECT_DOUBLE_EQ(heights[1], measure->listRowHeight(ListTextScale::compact));
  // Equality is allowed, as row heights have a lower bound that both scales may reach.
  EXPECT_LE(heights[1], heights[0]);
}

}  // namespace
}  // namespace tavik
