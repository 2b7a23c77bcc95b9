// The checkbox and the segmented control through the testers.
#include "../buttons/button_fixture.h"

#include "app/tavik_ui/controls/checkbox.h"
#include "app/tavik_ui/controls/control_semantics.h"
#include "app/tavik_ui/controls/segmented_control.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/painting/text_painter.h"
#include "toolkit/widgets/directionality.h"

#include <cmath>

namespace tavik {
namespace {

// The checkbox never changes `value` itself: it only asks through the callback, which records the
// request. A test that wants the box to change sets `value` and calls pumpBox again.
class CheckboxTest : public ControlFixture {
 protected:
  void pumpBox() { pump(tk::make<Checkbox>(value, [this](bool v) { changes.push_back(v); })); }
  // Looks the painter up afresh on each call, since a rebuild may bring a new one. A box must have
  // been pumped first.
  double progress() {
    auto* paint = tester.find([](tk::Element& e) {
      auto* w = dynamic_cast<const tk::CustomPaint*>(&e.widget());
      return w && dynamic_cast<const _CheckPainter*>(w->painter.get());
    });
    // The static casts hold because the search above matched only a CustomPaint with a
    // _CheckPainter.
    return static_cast<const _CheckPainter&>(*static_cast<const tk::CustomPaint&>(paint->widget()).painter).progress;
  }
  bool value = false;
  std::vector<bool> changes;
};

// Each request is the negation of the value the box was built with: true after the tap on false,
// then false after Space on true.
TEST_F(CheckboxTest, ATapOrTheActivationKeyAsksForTheNegatedValueOnce) {
  pumpBox();
  auto* box = dynamic_cast<tk::RenderBox*>(tester.findWidget<Checkbox>()->renderObject());
  EXPECT_EQ(box->size(), QSizeF(48, 48));
  tk::PointerTester mouse(tester);
  mouse.tap(box->localToGlobal(QPointF(24, 24)));
  tester.pumpAndSettle();
  EXPECT_EQ(changes, std::vector<bool>{true});
  value = true;
  pumpBox();
  key(Qt::Key_Tab);
  key(Qt::Key_Space);
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  // The focus manager is a single instance shared by the tests, so focus is given up here and does
  // not reach the next one.
  tk::FocusManager::instance().primaryFocus()->unfocus();
  // The box still counts as checked, although Space asked for false, because the owner has not
  // rebuilt it with the new value.
  auto* semantics = dynamic_cast<RenderControlSemantics*>(tester.findWidget<ControlSemantics>()->renderObject());
  EXPECT_TRUE(semantics->data().isSelected) << "checked";
}

TEST_F(CheckboxTest, ToggledQuicklyTheCheckReversesFromWhereItStands) {
  pumpBox();
  EXPECT_EQ(progress(), 0);
  value = true;
  pumpBox();
  tester.pump(16ms);
  tester.pump(60ms);
  // The bounds prove that the animation is really under way; at 0 or 1 the reversal below would
  // test nothing.
  const double mid = progress();
  EXPECT_GT(mid, 0.2);
  EXPECT_LT(mid, 1);
  value = false;
  pumpBox();
  tester.pump(16ms);
  // One short frame after the reversal the check may be at most as long as before but not gone,
  // which rules out a jump to either end.
  EXPECT_LE(progress(), mid) << "shortens from where it stood";
  EXPECT_GT(progress(), 0);
  tester.pumpAndSettle();
  EXPECT_EQ(progress(), 0);
}

// The fraction is measured by length along both strokes, not per stroke. With side 18 the strokes
// are about 5.09 and 9.96 long, so the corner b is reached at about 0.34 and half of that ends
// midway between a and b.
TEST(CheckPathTest, TheCheckIsDrawnAlongItsPath) {
  const double s = 18;
  const QPointF a(0.22 * s, 0.52 * s), b(0.42 * s, 0.72 * s), c(0.78 * s, 0.30 * s);
  const double first = std::hypot(b.x() - a.x(), b.y() - a.y()), total = first + std::hypot(c.x() - b.x(), c.y() - b.y());
  struct Case {
    double fraction;
    QPointF end;
  } cases[] = {{0, a}, {first / total, b}, {first / total / 2, (a + b) / 2}, {1, c}};
  for (const Case& k : cases) {
    const QPainterPath path = _CheckPainter::checkPath(s, k.fraction);
    EXPECT_NEAR(path.currentPosition().x(), k.end.x(), 1e-9);
    EXPECT_NEAR(path.currentPosition().y(), k.end.y(), 1e-9);
  }
}

// ---- segmented control

class SegmentedTest : public ControlFixture {
 protected:
  // Center passes loose constraints inside the 300 wide box, so the control picks its own width
  // and the tests can tell a stretched track from a shrunk one.
  void pumpControl(std::vector<std::pair<int, QString>> segments, int value, std::optional<TonalButtonSize> size = std::nullopt,
                   bool fillWidth = false, tk::TextDirection direction = tk::TextDirection::ltr) {
    auto c = tk::make<SegmentedControl<int>>(std::move(segments), value, [this](const int& v) { changes.push_back(v); });
    c->size = size;
    c->fillWidth = fillWidth;
    pump(tk::make<tk::Directionality>(direction, tk::make<tk::SizedBox>(300, std::nullopt, tk::make<tk::Center>(c))));
  }
  tk::RenderBox* track() { return dynamic_cast<tk::RenderBox*>(tester.findWidget<_SegmentedTrack>()->renderObject()); }
  // typeid matches the exact class, so a widget derived from PressSurface is not counted.
  int surfaces() { return int(tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(PressSurface); }).size()); }
  std::vector<int> changes;
  const std::vector<std::pair<int, QString>> abc{{1, "Alpha"}, {2, "Beta"}, {3, "Gamma"}};
};

TEST_F(SegmentedTest, WithoutASizeTheTrackStretchesWithEqualSegments) {
  pumpControl(abc, 2);
  EXPECT_EQ(track()->size(), QSizeF(300, 44));
  // The padding of 4 on each side leaves 292 for three segments, about 97.33 each.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(render(i).size().width(), (300 - 8) / 3.0, 1e-9);
  EXPECT_EQ(render(0).localToGlobal(QPointF()).y() - track()->localToGlobal(QPointF()).y(), 4) << "padding 4";
  tk::PointerTester mouse(tester);
  mouse.tap(centreOf(1));
  tester.pumpAndSettle();
  EXPECT_TRUE(changes.empty()) << "the selected segment";
  mouse.tap(centreOf(2));
  tester.pumpAndSettle();
  // The report carries the segment's value 3, not its index 2.
  EXPECT_EQ(changes, std::vector<int>{3});
}

// Measures the labels with the same text style as the control, so the expected widths follow the
// font in use rather than fixed numbers.
TEST_F(SegmentedTest, ASizeClassTakesTheWidthItsLabelsNeedUnlessItFillsTheWidth) {
  pumpControl(abc, 1, TonalButtonSize::section);
  double expected = 4;
  double widths[3];
  int i = 0;
  const tk::TextStyle style = TextStyleExtension::toTabular(AppTextStyleExt::resolve(AppTextStyle::subheadline, *theme, true));
  for (const auto& [v, label] : abc) {
    tk::TextPainter painter;
    painter.setText(label);
    painter.setStyle(style);
    painter.layout();
    // Each label is rounded up to a whole pixel before its 28 of padding is added; without the
    // ceil the sum would miss the track's width.
    widths[i] = std::ceil(painter.width()) + 28;
    expected += widths[i++];
  }
  EXPECT_NEAR(track()->size().width(), expected, 1e-9);
  EXPECT_EQ(track()->size().height(), 36);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(render(k).size().width(), widths[k], 1e-9);
  // Filling the width drops the label widths: the track takes all 300 and the segments become
  // equal again.
  pumpControl(abc, 1, TonalButtonSize::section, true);
  EXPECT_EQ(track()->size().width(), 300);
  EXPECT_NEAR(render(0).size().width(), render(2).size().width(), 1e-9);
}

// Selection compares values, not positions. The value 9 selects nothing, so every segment can
// report; two segments that share the value 1 are both selected, so neither does.
TEST_F(SegmentedTest, ValuesThatMatchNoneOrSeveralSegments) {
  pumpControl(abc, 9);
  EXPECT_EQ(surfaces(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(surface(i).selected);
  tk::PointerTester mouse(tester);
  for (int i = 0; i < 3; ++i) mouse.tap(centreOf(i));
  tester.pumpAndSettle();
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 3}));
  changes.clear();
  pumpControl({{1, "One"}, {1, "Also one"}, {2, "Two"}}, 1);
  EXPECT_TRUE(surface(0).selected);
  EXPECT_TRUE(surface(1).selected);
  mouse.tap(centreOf(0));
  mouse.tap(centreOf(1));
  tester.pumpAndSettle();
  EXPECT_TRUE(changes.empty());
}

TEST_F(SegmentedTest, TheIndicatorGlidesToTheNewSegmentInTheReadingDirection) {
  auto pillLeft = [this]() {
    // The pill is the second plain Surface in tree order, so another Surface placed ahead of it
    // would shift this index.
    auto* pill = tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(Surface); }).at(1);
    return dynamic_cast<tk::RenderBox*>(pill->renderObject())->localToGlobal(QPointF()).x();
  };
  pumpControl(abc, 1, std::nullopt, false, tk::TextDirection::rtl);
  const double first = pillLeft();
  // In right-to-left order the first segment lies right of the second, so gliding to the third
  // makes the left edge smaller.
  EXPECT_GT(first, render(1).localToGlobal(QPointF()).x() + 1) << "the first segment is at the right";
  pumpControl(abc, 3, std::nullopt, false, tk::TextDirection::rtl);
  tester.pump(16ms);
  tester.pump(100ms);
  const double mid = pillLeft();
  EXPECT_LT(mid, first);
  tester.pump(200ms);
  EXPECT_LT(pillLeft(), mid);
  EXPECT_NEAR(pillLeft(), render(2).localToGlobal(QPointF()).x(), 1e-6) << "moved right to left";
}

}  // namespace
}  // namespace tavik
