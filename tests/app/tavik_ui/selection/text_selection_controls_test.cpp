// Selection handles: none on pointer platforms; on touch ones the knob-and-stem handle, its size
// and anchors, the end's handle turned so its knob hangs below the line.
#include "app/tavik_ui/selection/text_selection_controls.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using Type = TextSelectionHandleType;

TEST(TextSelectionControlsTest, HandlesBySizeAndAnchor) {
  const TextSelectionControls* pointer = textSelectionControlsFor(tk::TargetPlatform::windows);
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer, textSelectionControlsFor(tk::TargetPlatform::linuxOS));
  EXPECT_EQ(pointer->handleSize(20), QSizeF(0, 0));
  EXPECT_EQ(pointer->handleAnchor(Type::left, 20), QPointF(0, 0));

  const TextSelectionControls* touch = textSelectionControlsFor(tk::TargetPlatform::android);
  ASSERT_TRUE(touch);
  EXPECT_NE(touch, pointer);
  EXPECT_EQ(touch, textSelectionControlsFor(tk::TargetPlatform::iOS));
  EXPECT_EQ(touch->handleSize(20), QSizeF(16.5, 33.5));
  const std::pair<Type, QPointF> anchors[] = {
      {Type::left, {8.25, 33.5}}, {Type::right, {8.25, 20}}, {Type::collapsed, {8.25, 26.75}}};
  for (const auto& [type, anchor] : anchors) EXPECT_EQ(touch->handleAnchor(type, 20), anchor) << int(type);
}

// The knob (at the top of the start's box, at the bottom of the end's) is painted in primary;
// the collapsed caret's handle paints nothing.
TEST(TextSelectionControlsTest, TouchHandlesPaintTheKnobOnTheirSide) {
  const ThemeDataRef theme = ThemeData::create();
  const QRgb primary = theme->colorScheme.primary.rgb();
  const TextSelectionControls* touch = textSelectionControlsFor(tk::TargetPlatform::android);
  struct Case {
    Type type;
    bool knobAtTop, knobAtBottom;
  };
  for (const Case c : {Case{Type::left, true, false}, Case{Type::right, false, true}, Case{Type::collapsed, false, false}}) {
    tk::ViewTester tester(QSizeF(16.5, 33.5));
    tester.pumpWidget(tk::make<Theme>(theme, tk::ColoredBox(Qt::white, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Builder>(
                                                  [&](tk::BuildContext& context) { return touch->buildHandle(context, c.type, 20); })))));
    const QImage frame = tester.render();
    // 2 in from the left, off the stem, in the knob's middle row.
    EXPECT_EQ(frame.pixel(2, 8) == primary, c.knobAtTop) << int(c.type);
    EXPECT_EQ(frame.pixel(2, 33 - 8) == primary, c.knobAtBottom) << int(c.type);
  }
}

}  // namespace
}  // namespace tavik
