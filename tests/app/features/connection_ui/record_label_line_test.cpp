// The label line keeps every label but the last, narrows or drops the last one and the text by
// what is left, clips what stays too wide, and mirrors for right-to-left text.
#include <gtest/gtest.h>

#include "app/features/connection/ui/record_label_line.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

struct Box {
  double width, height;
};

// Lays out plain boxes in a label line and reads the result back by key. The helpers look at the
// tree as it stands now, so a position or size from one show() has to be copied out before the
// next one replaces it.
struct LineFixture : ::testing::Test {
  tk::ViewTester tester{QSizeF(400, 100)};
  std::vector<tk::KeyRef> keys;
  // The children are keyed from 0 upwards, so -1 cannot clash with one of them.
  tk::KeyRef lineKey = std::make_shared<tk::ValueKey<int>>(-1);

  ~LineFixture() override { tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0)); }
  // `boxes` are the children in order; with `leads` the first one stands for the text.
  void show(double maxWidth, bool leads, const std::vector<Box>& boxes, tk::TextDirection direction = tk::TextDirection::ltr) {
    keys.clear();
    std::vector<tk::WidgetRef> children;
    for (size_t i = 0; i < boxes.size(); ++i) {
      keys.push_back(std::make_shared<tk::ValueKey<int>>(int(i)));
      children.push_back(tk::make<tk::SizedBox>(boxes[i].width, boxes[i].height, nullptr, keys.back()));
    }
    auto line = tk::make<_LabelLine>(leads, std::move(children));
    line->key = lineKey;
    // Both the minimum width and height are 0 here, so the line may shrink to its content. The
    // checks on its own width, down to 0 for a dropped label, depend on these loose constraints.
    tester.pumpWidget(tk::make<tk::Directionality>(
        direction, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                       tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, maxWidth, 0, 40), line))));
  }
  _RenderLabelLine& line() { return static_cast<_RenderLabelLine&>(*tester.renderBoxOf(lineKey)); }
  tk::RenderBox& child(size_t i) { return *tester.renderBoxOf(keys[i]); }
  bool shown(size_t i) { return line().isShown(child(i)); }
  double x(size_t i) { return child(i).parentDataAs<_LineParentData>()->offset.x(); }
};

// A label of 60 by 20 needs either its full 60 or at least 40, twice its height. Room of 30 meets
// neither, 45 meets the second and 100 the first. A dropped label is still laid out, here at 30
// wide, and still gives the line its height of 20, but adds no width.
TEST_F(LineFixture, TheLastLabelNarrowsOrDropsByWhatIsLeft) {
  struct Case {
    const char* name;
    double maxWidth;
    bool shown;
    double lineWidth, labelWidth;
  } cases[] = {
      {"under twice its height and its width: dropped", 30, false, 0, 30},
      {"twice its height but under its width: narrowed", 45, true, 45, 45},
      {"room enough: natural width", 100, true, 60, 60},
  };
  for (const Case& c : cases) {
    show(c.maxWidth, false, {{60, 20}});
    EXPECT_EQ(shown(0), c.shown) << c.name;
    EXPECT_DOUBLE_EQ(line().size().width(), c.lineWidth) << c.name;
    EXPECT_DOUBLE_EQ(child(0).size().width(), c.labelWidth) << c.name;
    EXPECT_DOUBLE_EQ(line().size().height(), 20) << c.name;
  }
}

TEST_F(LineFixture, WithoutTextOnlyTheLastLabelGivesWay) {
  // The gap between children is 4, so the second label is offered 80 - 50 - 4 = 26. Once it drops,
  // its gap goes too and the line ends at 50.
  show(80, false, {{50, 20}, {50, 20}});
  EXPECT_TRUE(shown(0));
  EXPECT_FALSE(shown(1)) << "26 px left: under 40 and under 50";
  EXPECT_DOUBLE_EQ(line().size().width(), 50);
  EXPECT_FALSE(line().clipped());

  show(200, false, {{50, 20}, {30, 10}, {40, 20}});
  EXPECT_TRUE(shown(0) && shown(1) && shown(2));
  // Each child starts a gap after the one before: 50 + 4 = 54, then 54 + 30 + 4 = 88. The line
  // ends at 88 + 40 = 128, with no gap after the last label. The 10 px high label sits at (20 -
  // 10) / 2 = 5.
  EXPECT_DOUBLE_EQ(x(1), 54);
  EXPECT_DOUBLE_EQ(x(2), 88);
  EXPECT_DOUBLE_EQ(child(1).parentDataAs<_LineParentData>()->offset.y(), 5) << "centred vertically";
  EXPECT_DOUBLE_EQ(line().size().width(), 128);
}

TEST_F(LineFixture, TheTextTakesWhatTheLabelsLeave) {
  // Text 150 wide, one 40 px label: 100 px line leaves 56 for the text.
  show(100, true, {{150, 16}, {40, 20}});
  EXPECT_TRUE(shown(0) && shown(1));
  // 100 - 40 - 4 = 56, which is over 32, twice the text's height, so the text is narrowed and not
  // dropped.
  EXPECT_DOUBLE_EQ(child(0).size().width(), 56);
  EXPECT_DOUBLE_EQ(x(0), 0);
  EXPECT_DOUBLE_EQ(x(1), 60) << "the label follows the text";
  EXPECT_DOUBLE_EQ(line().size().width(), 100);

  // 70 px: 26 left for the text, under twice its height: the text goes, the label stays.
  show(70, true, {{150, 16}, {40, 20}});
  EXPECT_FALSE(shown(0));
  EXPECT_TRUE(shown(1));
  EXPECT_DOUBLE_EQ(x(1), 0);
  EXPECT_DOUBLE_EQ(line().size().width(), 40);
}

TEST_F(LineFixture, LabelsWiderThanTheLineStayAndAreClipped) {
  // The two labels before the last need 70 + 4 + 50 = 124 in a line of 100, so nothing is left for
  // the text or the last label. The line reports 100, not 124, and clipped() tells that its
  // content runs past that.
  show(100, true, {{80, 16}, {70, 20}, {50, 20}, {30, 20}});
  EXPECT_FALSE(shown(0)) << "text";
  EXPECT_TRUE(shown(1) && shown(2));
  EXPECT_FALSE(shown(3)) << "last label";
  EXPECT_DOUBLE_EQ(child(1).size().width(), 70) << "never narrowed";
  EXPECT_DOUBLE_EQ(child(2).size().width(), 50);
  EXPECT_DOUBLE_EQ(line().size().width(), 100);
  EXPECT_TRUE(line().clipped());
}

TEST_F(LineFixture, RightToLeftMirrorsTheOrder) {
  show(200, true, {{50, 16}, {40, 20}});
  const double ltrLabel = x(1);
  show(200, true, {{50, 16}, {40, 20}}, tk::TextDirection::rtl);
  // Mirroring happens within the line's own 50 + 4 + 40 = 94, not within the 200 it was offered:
  // the text starts at 94 - 50 = 44.
  EXPECT_DOUBLE_EQ(line().size().width(), 94);
  EXPECT_DOUBLE_EQ(x(0), 44) << "the text at the right edge";
  EXPECT_DOUBLE_EQ(x(1), 0) << "the label to its left";
  EXPECT_DOUBLE_EQ(ltrLabel, 54);
}

TEST_F(LineFixture, IntrinsicWidthsSumTheChildrenWithGaps) {
  show(400, true, {{50, 16}, {40, 20}, {30, 24}});
  // The minimum is 0 although labels before the last are never narrowed; the maximum is 50 + 4 +
  // 40 + 4 + 30 = 128.
  EXPECT_DOUBLE_EQ(line().getMinIntrinsicWidth(40), 0);
  EXPECT_DOUBLE_EQ(line().getMaxIntrinsicWidth(40), 128);
  EXPECT_DOUBLE_EQ(line().getMaxIntrinsicHeight(400), 24);
  // Both the text and the last label are left 70 - 40 - 4 = 26, under 32 for the text and under 30
  // and 48 for the label. The height stays 24, that of the dropped label.
  EXPECT_EQ(line().getDryLayout(tk::BoxConstraints(0, 70, 0, 40)), QSizeF(40, 24)) << "the last label and the text drop at 70 px";
}

// A host as long as a name gets (253 characters) beside a failure label: the label keeps its
// place, the host gives way, and nothing spills out of the row.
TEST_F(LineFixture, ALongHostGivesWayToItsLabel) {
  const QString host = QString(253, QLatin1Char('a'));
  auto labelKey = std::make_shared<tk::ValueKey<int>>(7);
  auto lineOf = [&](double width) {
    tester.pumpWidget(tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, width, 0, 40),
                                     tk::make<RecordLabelLine>(host, std::vector<tk::WidgetRef>{
                                                                         tk::make<tk::SizedBox>(60.0, 18.0, nullptr, labelKey)}))));
    const tk::Element* e = tester.findWidget<_LabelLine>();
    return static_cast<_RenderLabelLine*>(static_cast<tk::RenderBox*>(const_cast<tk::Element*>(e)->renderObject()));
  };
  // Checked in full before lineOf runs again, as the pointer belongs to the tree of this call.
  _RenderLabelLine* narrow = lineOf(80);
  ASSERT_NE(narrow, nullptr);
  ASSERT_TRUE(narrow->leadsWithText());
  EXPECT_FALSE(narrow->isShown(*narrow->children().front())) << "16 px left for the host";
  EXPECT_TRUE(narrow->isShown(*tester.renderBoxOf(labelKey)));
  EXPECT_LE(narrow->size().width(), 80);

  _RenderLabelLine* wide = lineOf(300);
  EXPECT_TRUE(wide->isShown(*wide->children().front())) << "cut with an ellipsis";
  const double text = wide->children().front()->size().width();
  // 300 - 60 - 4 = 236 is the most the host can get. Its cut width depends on the font, so the
  // test takes a range and then ties the line's width to it: the text plus 4 of gap and 60 of
  // label.
  EXPECT_LE(text, 236) << "what the label leaves";
  EXPECT_GT(text, 200);
  EXPECT_DOUBLE_EQ(wide->size().width(), text + 64);
}

}  // namespace
}  // namespace ov
