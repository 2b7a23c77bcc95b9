// The slider: pointer and key adjustments, snapping, its reports and its accessibility value.
#include "../buttons/button_fixture.h"

#include "app/tavik_ui/controls/control_semantics.h"
#include "app/tavik_ui/controls/slider.h"
#include "toolkit/widgets/directionality.h"

namespace tavik {
namespace {

// The slider keeps showing the value it was pumped with: the callbacks only record, and a test
// pumps again to act as an owner taking a new value. The width of 204 leaves 200 usable, so
// fractions turn into round pixel positions.
class SliderTest : public ControlFixture {
 protected:
  void pumpSlider(double v, std::optional<int> divisions = std::nullopt, double min = 0, double max = 1, bool enabled = true,
                  tk::TextDirection direction = tk::TextDirection::ltr) {
    // A null handler disables the slider; onChangeEnd is set either way, so the disabled test can
    // show that it stays silent too.
    auto s = tk::make<Slider>(v, enabled ? std::function<void(double)>([this](double x) { changes.push_back(x); }) : nullptr);
    s->onChangeEnd = [this](double x) { ends.push_back(x); };
    s->divisions = divisions;
    s->min = min;
    s->max = max;
    s->label = QStringLiteral("Value");
    pump(tk::make<tk::Directionality>(direction, tk::make<tk::SizedBox>(204, std::nullopt, s)));
  }
  _SliderState* state() { return tester.findState<_SliderState>(); }
  tk::RenderBox* box() { return dynamic_cast<tk::RenderBox*>(state()->context().findRenderObject()); }
  // The point at fraction f of the usable width (inset 2 on each side of 204).
  QPointF at(double f) { return box()->localToGlobal(QPointF(2 + 200 * f, 22)); }
  QString valueText() {
    return dynamic_cast<RenderControlSemantics*>(tester.findWidget<ControlSemantics>()->renderObject())->data().value;
  }
  std::vector<double> changes, ends;
};

// With 4 divisions the press at 0.6 gives 2.4 steps, which rounds to 2 and so reports 0.5.
TEST_F(SliderTest, ATapSnapsToTheNearestDivisionAndEndsTheAdjustmentOnRelease) {
  pumpSlider(0, 4);
  EXPECT_EQ(box()->size(), QSizeF(204, 44));
  tk::PointerTester mouse(tester);
  mouse.down(at(0.6));
  tester.pump(150ms);  // the tap's down arrives once the pointer has stayed
  EXPECT_EQ(changes, std::vector<double>{0.5});
  EXPECT_TRUE(ends.empty());
  // The second wait lets the held look grow to its full strength before it is checked.
  tester.pump(150ms);
  EXPECT_EQ(state()->activation(), 1) << "held";
  mouse.up();
  EXPECT_EQ(ends, std::vector<double>{0.5});
  tester.pumpAndSettle();
  EXPECT_EQ(state()->activation(), 0);

  // A click on the current value reports no change, but still the end.
  pumpSlider(0.5, 4);
  // 0.55 is 2.2 steps and rounds to 0.5 again, the value already shown.
  mouse.tap(at(0.55));
  tester.pumpAndSettle();
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(ends, (std::vector<double>{0.5, 0.5}));
}

// The press itself reports 0.1, the first value that differs from 0. The last move, to 1.3, lies
// outside the track and must still give 1.0, both as the last change and as the single end report.
TEST_F(SliderTest, ADragReportsEachSnappedValueAndTheLastAtTheEnd) {
  pumpSlider(0, 10);
  tk::PointerTester mouse(tester);
  mouse.down(at(0.1));
  for (double f : {0.2, 0.34, 0.7, 1.3}) mouse.moveTo(at(f));
  mouse.up();
  tester.pumpAndSettle();
  ASSERT_FALSE(changes.empty());
  EXPECT_DOUBLE_EQ(changes.front(), 0.1);
  EXPECT_DOUBLE_EQ(changes.back(), 1.0) << "past the end: clamped";
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_DOUBLE_EQ(ends.front(), 1.0);
}

// Without divisions a step is a tenth of the range, so 0.5 becomes 0.6; with 4 divisions it is a
// quarter, so 0.5 becomes 0.25. In right-to-left the right arrow lowers the value.
TEST_F(SliderTest, ArrowKeysStepByDivisionsOrTenthsAndFollowTheReadingDirection) {
  struct Case {
    double value;
    std::optional<int> divisions;
    tk::TextDirection direction;
    int key;
    std::optional<double> reported;
  } cases[] = {
      {0.5, std::nullopt, tk::TextDirection::ltr, Qt::Key_Right, 0.6},
      {0.5, 4, tk::TextDirection::ltr, Qt::Key_Left, 0.25},
      {1.0, std::nullopt, tk::TextDirection::ltr, Qt::Key_Right, std::nullopt},  // at max
      {0.5, 4, tk::TextDirection::rtl, Qt::Key_Right, 0.25},
      {0.5, 4, tk::TextDirection::ltr, Qt::Key_Up, std::nullopt},  // no other keys
  };
  for (const Case& c : cases) {
    changes.clear();
    ends.clear();
    pumpSlider(c.value, c.divisions, 0, 1, true, c.direction);
    key(Qt::Key_Tab);
    key(c.key);
    if (c.reported) {
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_NEAR(changes[0], *c.reported, 1e-12);
      EXPECT_EQ(ends, changes) << "a key step ends its adjustment at once";
    } else {
      EXPECT_TRUE(changes.empty());
    }
    // Focus is dropped and the slider removed, so the next case's Tab starts from nothing and
    // lands on a new slider.
    tk::FocusManager::instance().primaryFocus()->unfocus();
    pump(tk::make<tk::SizedBox>(1, 1));
  }
}

// The percentage is the place within the range, not the value itself: 1.1 lies 0.3 into a range of
// 0.6, hence 50%.
TEST_F(SliderTest, RangesOutOfOrderValuesAndTheAccessibilityValue) {
  pumpSlider(0.8, std::nullopt, 0.8, 1.4);
  EXPECT_EQ(valueText(), QStringLiteral("0%"));
  pumpSlider(1.1, std::nullopt, 0.8, 1.4);
  EXPECT_EQ(valueText(), QStringLiteral("50%"));
  // min = max: the start position, and every adjustment computes min.
  pumpSlider(3, std::nullopt, 3, 3);
  // An empty range would divide by zero when normalized, so the start position is expected
  // instead.
  EXPECT_EQ(state()->normalized(), 0);
  tk::PointerTester mouse(tester);
  mouse.tap(at(0.9));
  tester.pumpAndSettle();
  EXPECT_TRUE(changes.empty());
  // The tap computes 3, which equals the current value, so only the end is reported.
  EXPECT_EQ(ends, std::vector<double>{3});
  // A value outside the range shows clamped; the first step reports a value inside it.
  pumpSlider(7, std::nullopt, 0, 1);
  EXPECT_EQ(state()->normalized(), 1);
  key(Qt::Key_Tab);
  key(Qt::Key_Left);
  // The step starts from the clamped 1, not from 7, and so gives 0.9.
  EXPECT_EQ(changes, std::vector<double>{0.9});
  tk::FocusManager::instance().primaryFocus()->unfocus();
}

// Tap, drag and key are all tried, since each could reach the callbacks by its own way.
TEST_F(SliderTest, ADisabledSliderReportsNothing) {
  pumpSlider(0.5, 4, 0, 1, false);
  tk::PointerTester mouse(tester);
  mouse.tap(at(0.9));
  mouse.drag(at(0.1), QPointF(100, 0), 4);
  key(Qt::Key_Tab);
  key(Qt::Key_Right);
  tester.pumpAndSettle();
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(ends.empty());
}

// The expected result is (x - inset) / (width - 2 * inset), taken from 1 in right-to-left: x 52
// gives 50 / 200 = 0.25 and so 0.75. The result is not clamped here, as 1.24 shows. In the last
// case the insets take 28 of 20 and nothing is left, so 0 is expected.
TEST_F(SliderTest, PositionsUnderThePointerFollowTheDirectionAndTheInset) {
  pumpSlider(0);
  struct Case {
    double x, width, inset;
    bool rtl;
    double t;
  } cases[] = {{2, 204, 2, false, 0}, {102, 204, 2, false, 0.5}, {52, 204, 2, true, 0.75},
               {250, 204, 2, false, 1.24}, {10, 20, 14, false, 0}};  // beyond the end; nothing usable
  for (const Case& c : cases)
    EXPECT_NEAR(state()->_normalizedAt(QPointF(c.x, 0), QSizeF(c.width, 44), c.inset, c.rtl), c.t, 1e-12);
}

}  // namespace
}  // namespace tavik
