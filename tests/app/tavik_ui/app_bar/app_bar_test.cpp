/*
 * Checks the bar's geometry by laying it out in a test view and measuring keyed boxes in global
 * coordinates. The cases cover the side insets at several widths, the limit on title text scale, a
 * title taller than the toolbar, and the loading strip and scrim of the scaffold bar. Bars are
 * aligned to the top centre, so a measured y is also the offset from the top of the bar.
 */
#include "app/tavik_ui/app_bar/app_bar.h"

#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/progress/loading.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

class BarFixture : public ::testing::Test {
 protected:
  // Gives an empty rectangle when no box carries the key, so a missing widget shows up as a failed
  // number instead of a null dereference.
  QRectF rectOf(const tk::KeyRef& key) {
    tk::RenderBox* box = tester.renderBoxOf(key);
    return box ? QRectF(box->localToGlobal(QPointF()), box->size()) : QRectF();
  }
  // Starts from the current media data and replaces just size and text scale, so the remaining
  // fields carry over. Call it before pumping the bar that should see the values.
  void resize(double width, double textScale = 1) {
    tk::MediaQueryData media = tester.mediaData();
    media.size = QSizeF(width, 600);
    media.textScaler = tk::TextScaler::linear(textScale);
    tester.setMediaData(media);
  }
  tk::ViewTester tester{QSizeF(1000, 600)};
  tk::KeyRef leadingKey = tk::valueKey("leading"), actionKey = tk::valueKey("action"), barKey = tk::valueKey("bar");
};

TEST_F(BarFixture, LeadingAndLastActionKeepTheSameInsetFromTheEdges) {
  struct Case {
    double width;
    bool mobile;
    double inset;
  } cases[] = {{1000, false, 20}, {401, true, 16}, {420, true, 20}};
  // The mobile flag alone does not decide the inset: 420 wide and mobile still gives 20, while 401
  // gives 16.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    resize(c.width);
    auto bar = tk::make<AppBar>();
    bar->leading = tk::make<tk::SizedBox>(44.0, 44.0, nullptr, leadingKey);
    // The edge gap follows the action, so the distance measured is from the action's right edge to
    // the bar's edge. At 401 wide that edge lies at 401 - 16 = 385.
    bar->actions = {tk::make<tk::SizedBox>(44.0, 44.0, nullptr, actionKey), tk::make<ActionEdgeGap>()};
    tester.pumpWidget(tk::make<ViewScope>(QSizeF(c.width, 600), c.mobile, QSizeF(), tk::make<tk::Align>(tk::Alignment::topCenter(), bar)));
    EXPECT_EQ(rectOf(leadingKey).left(), c.inset);
    EXPECT_EQ(rectOf(actionKey).right(), c.width - c.inset);
    // Centred in the 72-pixel toolbar.
    EXPECT_EQ(rectOf(leadingKey).top(), 14);
  }
}

TEST_F(BarFixture, TheTitleScalesUpTo134Percent) {
  for (const double scale : {1.0, 1.2, 1.4, 2.0}) {
    resize(1000, scale);
    double seen = 0;
    auto bar = tk::make<AppBar>();
    // The scale is read from inside the title, because the limit applies to what the title's
    // subtree sees, not to the media data set on the tester.
    bar->title = tk::make<tk::Builder>([&seen](tk::BuildContext& c) {
      seen = tk::MediaQuery::textScalerOf(c).factor;
      return tk::SizedBox::shrink();
    });
    tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topCenter(), bar));
    // 1.0 and 1.2 pass through unchanged; 1.4 and 2.0 both come out as 1.34.
    EXPECT_DOUBLE_EQ(seen, std::min(scale, 1.34)) << scale;
  }
}

TEST_F(BarFixture, ATallTitleOverflowsEvenly) {
  auto bar = tk::make<AppBar>();
  bar->title = tk::make<tk::SizedBox>(100.0, 92.0, nullptr, barKey);
  tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topCenter(), bar));
  const QRectF title = rectOf(barKey);
  EXPECT_EQ(title.height(), 92);
  // The 92-pixel title is centred on the 72-pixel toolbar: (72 - 92) / 2 = -10, so 10 pixels stick
  // out at each end.
  EXPECT_EQ(title.top(), -10);
}

TEST_F(BarFixture, TheLoadingStripSitsJustUnderTheBar) {
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "floating");
    auto bar = tk::make<ScaffoldBar>([this](tk::BuildContext&) { return tk::make<tk::SizedBox>(tk::kInfinity, 72.0, nullptr, barKey); });
    bar->inCompactSheet = compact;
    bar->loading = std::make_shared<tk::ValueNotifier<bool>>(true);
    // A compact sheet reports 48 although the bar built here is 72 high. The strip's position
    // below is the same in both rounds, so it follows the laid-out bar and not this number.
    EXPECT_EQ(bar->preferredHeight(), compact ? 48 : 72);
    tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topCenter(), bar));
    tester.pump(std::chrono::milliseconds(300));
    tk::Element* strip = tester.findWidget<LoadingBar>();
    ASSERT_NE(strip, nullptr);
    auto* box = static_cast<tk::RenderBox*>(strip->findRenderObject());
    EXPECT_EQ(box->localToGlobal(QPointF()).y(), 72 + 3);
    // Only a floating bar has a scrim.
    const bool scrim = tester.find([](tk::Element& e) {
      auto* d = dynamic_cast<const tk::DecoratedBox*>(&e.widget());
      return d && d->decoration.gradient.has_value();
    });
    EXPECT_EQ(scrim, !compact);
  }
}

}  // namespace
}  // namespace tavik
