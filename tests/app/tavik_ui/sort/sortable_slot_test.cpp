#include "app/tavik_ui/sort/sortable_slot.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// An animation whose value a test sets by hand.
class HandAnimation final : public tk::LocalListenersAnimation<double> {
 public:
  double value() const override { return _v; }
  tk::AnimationStatus status() const override { return tk::AnimationStatus::forward; }
  void set(double v) {
    _v = v;
    notifyListeners();
  }

 private:
  double _v = 0;
};

TEST(SortableSlotProgressTest, EnteringAndLeavingChoreographies) {
  using R = RenderSortableSlot;
  struct Case {
    double t;
    bool sorting;
    double width, scale, handle;
  } cases[] = {
      {0, true, 0, 1, 0},     {0.2, true, -1, 0, -1}, {0.5, true, 1, 0, -1}, {1, true, 1, 0, 1},
      {1, false, 1, 0, 1},    {0.55, false, -1, -1, 0}, {0, false, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t << (c.sorting ? " entering" : " leaving"));
    if (c.width >= 0) {
      EXPECT_NEAR(R::widthProgress(c.t, c.sorting), c.width, 1e-9);
    }
    if (c.scale >= 0) {
      EXPECT_NEAR(R::trailingScale(c.t, c.sorting), c.scale, 1e-9);
    }
    if (c.handle >= 0) {
      EXPECT_NEAR(R::handleProgress(c.t, c.sorting), c.handle, 1e-9);
    }
  }
  // The handle's spring overshoots its place on the way in; the trailing part's return overshoots 1.
  double handlePeak = 0, scalePeak = 0;
  for (int i = 0; i <= 100; ++i) {
    handlePeak = std::max(handlePeak, R::handleProgress(i / 100.0, true));
    scalePeak = std::max(scalePeak, R::trailingScale(i / 100.0, false));
  }
  EXPECT_GT(handlePeak, 1.0);
  EXPECT_GT(scalePeak, 1.0);
}

class SlotFixture : public ::testing::Test {
 protected:
  void pump(double trailingWidth, bool sorting, tk::TextDirection direction = tk::TextDirection::ltr) {
    // Filled boxes, so that they take hits.
    std::vector<tk::WidgetRef> children{
        tk::make<tk::SizedBox>(trailingWidth, 20.0, tk::ColoredBox(QColor(0xff0000)), tk::valueKey("trailing")),
        tk::make<tk::SizedBox>(48.0, 48.0, tk::ColoredBox(QColor(0x0000ff)), tk::valueKey("handle"))};
    tester.pumpWidget(tk::make<tk::Directionality>(direction, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                                                                  tk::make<SortableSlot>(animation, sorting, children))));
  }
  RenderSortableSlot& slot() {
    tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(SortableSlot); });
    return *static_cast<RenderSortableSlot*>(e->renderObject());
  }
  QTransform transformOf(const char* key) { return slot().childTransform(*tester.renderBoxOf(tk::valueKey(key))); }
  std::shared_ptr<HandAnimation> animation = std::make_shared<HandAnimation>();
  tk::ViewTester tester{QSizeF(300, 200)};
};

TEST_F(SlotFixture, AnEmptyTrailingPartGrowsToTheHandlesWidth) {
  pump(0, true);
  EXPECT_DOUBLE_EQ(slot().size().width(), 0);
  animation->set(0.25);
  tester.pump();
  EXPECT_GT(slot().size().width(), 0);
  EXPECT_LT(slot().size().width(), 48);
  animation->set(1);
  tester.pump();
  EXPECT_DOUBLE_EQ(slot().size().width(), 48);
  EXPECT_DOUBLE_EQ(slot().size().height(), 48);
  EXPECT_GT(slot().tickLayouts(), 0);
}

TEST_F(SlotFixture, EqualWidthsOnlyRepaint) {
  pump(48, true);
  for (double t : {0.1, 0.4, 0.8, 1.0}) {
    animation->set(t);
    tester.pump();
    EXPECT_DOUBLE_EQ(slot().size().width(), 48);
  }
  EXPECT_EQ(slot().tickLayouts(), 0);
}

// Both children sit at the end edge; the handle comes in from beyond it, on the left in RTL.
TEST_F(SlotFixture, HandleSlidesInFromTheEndEdge) {
  for (auto direction : {tk::TextDirection::ltr, tk::TextDirection::rtl}) {
    const double d = direction == tk::TextDirection::ltr ? 1 : -1;
    animation->set(0);
    pump(48, false, direction);
    EXPECT_DOUBLE_EQ(transformOf("handle").dx(), d * 48);  // fully outside at rest
    EXPECT_DOUBLE_EQ(transformOf("trailing").m11(), 1);     // the trailing part at scale 1
    animation->set(1);
    pump(48, true, direction);
    EXPECT_NEAR(transformOf("handle").dx(), 0, 1e-9);
  }
}

TEST_F(SlotFixture, InSortModeTheTrailingPartTakesNoHits) {
  pump(120, true);
  animation->set(0.05);  // still shrinking, not yet gone
  tester.pump();
  ASSERT_GT(RenderSortableSlot::trailingScale(0.05, true), 0);
  tk::RenderBox* trailing = tester.renderBoxOf(tk::valueKey("trailing"));
  tk::RenderBox* handle = tester.renderBoxOf(tk::valueKey("handle"));
  const tk::HitTestResult r = tester.hitTest(QPointF(10, slot().size().height() / 2));
  for (const auto& e : r.path()) {
    EXPECT_NE(e.target, trailing);
    EXPECT_NE(e.target, handle);
  }
  pump(120, false);
  animation->set(0);
  tester.pump();
  const tk::HitTestResult normal = tester.hitTest(QPointF(10, slot().size().height() / 2));
  bool hitTrailing = false;
  for (const auto& e : normal.path()) hitTrailing = hitTrailing || e.target == trailing;
  EXPECT_TRUE(hitTrailing);
}

}  // namespace
}  // namespace tavik
