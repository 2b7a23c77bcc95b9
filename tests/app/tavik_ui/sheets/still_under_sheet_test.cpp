// A root page under a moving sheet is drawn from a snapshot, live once the sheet stops, and
// always live while the glass effect samples it; a new cover animation is followed.
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/sheets/still_under_sheet.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/snapshot_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;
using namespace tavik;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<AnimationController> cover() {
  return std::make_shared<AnimationController>(PlainTickerProvider::shared(), 300ms);
}

struct Stage {
  void show(AnimationRef<double> c, bool glass) {
    tester.pumpWidget(make<LiquidGlassScope>(glass, LiquidGlassQuality::standard,
                                             make<StillUnderSheet>(std::move(c), ColoredBox(QColor(Qt::gray)))));
  }
  bool snapshotAllowed() {
    Element* e = tester.find([](Element& el) { return dynamic_cast<RenderSnapshot*>(el.renderObject()) != nullptr; });
    return static_cast<RenderSnapshot*>(e->renderObject())->controller()->allowSnapshotting();
  }
  ViewTester tester{QSizeF(200, 100)};
};

TEST(StillUnderSheetTest, SnapshotOnlyWhileTheCoverMovesWithoutGlass) {
  for (bool glass : {false, true}) {
    SCOPED_TRACE(glass ? "glass" : "no glass");
    Stage s;
    auto c = cover();
    s.show(c, glass);
    EXPECT_FALSE(s.snapshotAllowed()) << "at rest";
    c->forward();
    EXPECT_EQ(s.snapshotAllowed(), !glass) << "covering";
    s.tester.pumpAndSettle();
    EXPECT_FALSE(s.snapshotAllowed()) << "covered";
    c->reverse();
    EXPECT_EQ(s.snapshotAllowed(), !glass) << "uncovering";
    s.tester.pumpAndSettle();
    EXPECT_FALSE(s.snapshotAllowed());
  }
}

TEST(StillUnderSheetTest, ANewCoverIsFollowedAndTheOldOneForgotten) {
  Stage s;
  auto first = cover(), second = cover();
  s.show(first, false);
  s.show(second, false);
  first->forward();
  EXPECT_FALSE(s.snapshotAllowed()) << "the old cover no longer counts";
  second->forward();
  EXPECT_TRUE(s.snapshotAllowed());
  s.tester.pumpAndSettle();
  EXPECT_FALSE(s.snapshotAllowed());
}

}  // namespace
