#include "app/tavik_ui/icons/animated_glyph.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

ov::Glyph circle() {
  ov::Glyph g;
  g.shapes.append(ov::GlyphShape(ov::GlyphCircle{ov::GlyphRole::body, false, 12, 12, 8}));
  return g;
}

TEST(AnimatedGlyphTest, FillFollowsSelectionAndOnlySelectingPops) {
  tk::ViewTester tester(QSizeF(100, 100));
  auto key = std::make_shared<tk::ValueKey<int>>(7);
  auto pump = [&](bool selected) { tester.pumpWidget(tk::make<AnimatedGlyph>(circle(), selected, key)); };
  pump(false);
  auto* state = tester.findState<_AnimatedGlyphState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->fill(), 0);
  EXPECT_EQ(state->scale(), 1);

  pump(true);
  tester.pump(std::chrono::milliseconds(175));
  EXPECT_NEAR(state->fill(), 0.5, 0.05);  // ease in-out cubic is 0.5 at the middle
  EXPECT_TRUE(state->popping());
  EXPECT_NEAR(state->scale(), 1.1, 0.01);

  // Deselecting and selecting again mid-pop does not restart it: it ends on its first schedule.
  pump(false);
  tester.pump(std::chrono::milliseconds(50));
  pump(true);
  tester.pump(std::chrono::milliseconds(130));
  EXPECT_FALSE(state->popping());
  tester.pumpAndSettle();
  EXPECT_EQ(state->fill(), 1);
  EXPECT_EQ(state->scale(), 1);

  pump(false);
  tester.pump(std::chrono::milliseconds(100));
  EXPECT_FALSE(state->popping());
  EXPECT_LT(state->fill(), 1);
  tester.pumpAndSettle();
  EXPECT_EQ(state->fill(), 0);
}

TEST(CaptionIconTest, RestoreShowsTheBackSquareOnlyBesideTheFront) {
  tk::ViewTester tester(QSizeF(20, 20));
  IconThemeData theme;
  theme.color = QColor(0, 0, 0);
  tester.pumpWidget(tk::ColoredBox(Qt::white, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                                                   tk::make<IconTheme>(theme, tk::make<CaptionIcon>(CaptionGlyph::restore)))));
  const QImage frame = tester.render();
  auto dark = [&](int x, int y) { return qRed(frame.pixel(x, y)) < 128; };
  EXPECT_TRUE(dark(5, 2));   // the front square's top edge
  EXPECT_TRUE(dark(5, 0));   // the back square's top edge, above the front
  EXPECT_TRUE(dark(9, 4));   // the back square's right edge, beside the front
  EXPECT_FALSE(dark(2, 5));  // the back square's left edge would run here, inside the front
  EXPECT_FALSE(dark(4, 5));

  tester.pumpWidget(tk::ColoredBox(Qt::white, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                                                   tk::make<IconTheme>(theme, tk::make<CaptionIcon>(CaptionGlyph::minimize)))));
  const QImage line = tester.render();
  EXPECT_LT(qRed(line.pixel(5, 5)), 128);  // y = floor(10 / 2) + 0.5 covers row 5
  EXPECT_EQ(line.pixel(5, 4), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace tavik
