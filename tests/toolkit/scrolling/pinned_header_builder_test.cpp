/*
 * Checks when a header built from its sliver constraints runs its builder, and what geometry it
 * reports as content scrolls under it. The builder logs the scroll offset it is given, so the log
 * shows both how often it ran and with what. Calling the fixture's pump supplies a new widget and
 * builder, while the tester's pump only runs a frame on the existing tree; the tests depend on
 * that difference.
 */
#include "toolkit/scrolling/pinned_header_builder.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// A 50-high header built from its constraints over 1000 pixels of content in a 400-high view.
struct HeaderFixture {
  ViewTester tester{QSizeF(200, 400)};
  ScrollControllerRef controller = std::make_shared<ScrollController>();
  std::vector<double> offsetsSeen;

  void pump() {
    auto header = make<PinnedHeaderBuilder>([this](BuildContext&, const SliverConstraints& c) -> WidgetRef {
      offsetsSeen.push_back(c.scrollOffset);
      return make<SizedBox>(std::nullopt, 50.0);
    });
    auto body = make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, 1000.0));
    tester.pumpWidget(make<Scrollable>(
        [header, body](BuildContext&, ScrollPosition& p) -> WidgetRef {
          return make<Viewport>(&p, std::vector<WidgetRef>{header, body});
        },
        controller));
  }
  RenderPinnedHeaderBuilder& render() {
    return static_cast<RenderPinnedHeaderBuilder&>(*tester.findWidget<PinnedHeaderBuilder>()->renderObject());
  }
};

TEST(PinnedHeaderBuilderTest, BuildsFromEachNewScrollOffsetAndStaysAtTheLeadingEdge) {
  HeaderFixture f;
  f.pump();
  EXPECT_EQ(f.offsetsSeen, (std::vector<double>{0}));
  f.controller->jumpTo(120);
  f.tester.pump();
  EXPECT_EQ(f.offsetsSeen, (std::vector<double>{0, 120}));
  EXPECT_DOUBLE_EQ(f.render().child()->localToGlobal({0, 0}).y(), 0);
  // scrolled past its own extent: the header takes no layout room, so the content runs under it
  EXPECT_DOUBLE_EQ(f.render().geometry().layoutExtent, 0);
  EXPECT_DOUBLE_EQ(f.render().geometry().paintExtent, 50);
  f.controller->jumpTo(20);
  f.tester.pump();
  // At offset 20 the header still paints its full 50, but 20 of it has scrolled away, so it takes
  // 50 - 20 = 30 of layout room.
  EXPECT_DOUBLE_EQ(f.render().geometry().layoutExtent, 30);
  EXPECT_EQ(f.offsetsSeen.back(), 20);
}

TEST(PinnedHeaderBuilderTest, AFrameWithUnchangedConstraintsBuildsNothingButANewWidgetBuildsAgain) {
  HeaderFixture f;
  f.pump();
  f.tester.pump();
  // This forces a layout with the same constraints, so the count of 1 below shows that layout
  // alone does not run the builder.
  f.render().markNeedsLayout();
  f.tester.pump();
  EXPECT_EQ(f.render().builds(), 1);
  f.pump();  // a new builder
  EXPECT_EQ(f.render().builds(), 2);
  EXPECT_EQ(f.offsetsSeen.size(), 2u);
}

}  // namespace
