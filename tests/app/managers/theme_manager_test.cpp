/*
 * Checks the two jobs of the theme layer: capping an oversized top inset in the media data, and
 * copying the view's size into viewSizeProvider. The first is a plain function on a value; the
 * second needs a mounted ThemeManager, a frame and a flush of the clock before the size can be
 * read.
 */
#include "app/manager/theme_manager.h"

#include "app/providers/app_state.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/measure/measure.h"
#include "tests/app/managers/manager_fixture.h"

namespace ov::testing {
namespace {

// With a height of 1000 the limit is 300: a top of 400 becomes 20, while exactly 300 stays.
TEST(ThemeManagerInsets, OnlyATopInsetAboveThreeTenthsOfTheHeightIsCappedTo20) {
  struct Case {
    double top, capped;
  };
  for (const Case& c : {Case{400, 20}, Case{300, 300}, Case{24, 24}, Case{0, 0}}) {
    tk::MediaQueryData data;
    data.size = QSizeF(800, 1000);
    data.padding.top = c.top;
    data.viewPadding.top = c.top;
    data.padding.bottom = 500;  // other insets are left alone
    const tk::MediaQueryData capped = cappedMediaData(data);
    EXPECT_EQ(capped.padding.top, c.capped) << c.top;
    EXPECT_EQ(capped.viewPadding.top, c.capped) << c.top;
    EXPECT_EQ(capped.padding.bottom, 500);
  }
}

class ThemeManagerTest : public ManagerFixture {};

TEST_F(ThemeManagerTest, TheViewSizeIsRecordedAfterTheFrameAndFollowsTheLayout) {
  // Held, as the screens hold it: an unheld view size would be disposed at once.
  auto held = container().listen(viewSizeProvider, [](const auto&, const auto&) {});
  tester.pumpWidget(tk::make<ThemeManager>(tk::make<tk::SizedBox>(0.0, 0.0)));
  tester.pump();
  // The size is written after the frame, so it needs this flush as well as the pump.
  clock.flush();
  EXPECT_EQ(container().read(viewSizeProvider), QSizeF(400, 300));
  tk::MediaQueryData media = tester.mediaData();
  media.size = QSizeF(640, 480);
  tester.setMediaData(media);
  tester.pump();
  clock.flush();
  EXPECT_EQ(container().read(viewSizeProvider), QSizeF(640, 480));
  held.close();
}

}  // namespace
}  // namespace ov::testing
