// The touch loupe on the manual clock: only touch platforms build it; it grows out of the caret,
// springs after the finger and keeps on the screen, shrinks back when hidden and grows again
// from where it is; and what it shows over text followed by a touch drag (a reference picture).
#include "app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/text_loupe/text_loupe.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// The centre is (101, 130); the expected loupe positions below are worked out from it.
const QRectF kCaret(100, 120, 2, 20);

// Springs settle within their tolerance, not exactly on their targets.
void expectNear(const QRectF& actual, const QRectF& expected) {
  EXPECT_NEAR(actual.left(), expected.left(), 1.0);
  EXPECT_NEAR(actual.top(), expected.top(), 1.0);
  EXPECT_NEAR(actual.width(), expected.width(), 1.5);
  EXPECT_NEAR(actual.height(), expected.height(), 1.5);
}

class TextLoupeTest : public ::testing::Test {
 protected:
  // A line of text with the loupe (from the kit's configuration) over it, as an overlay would.
  void pump(tk::TargetPlatform platform = tk::TargetPlatform::android) {
    auto text = tk::make<tk::Positioned>(tk::make<tk::Text>(QStringLiteral("Rules match in order"), style()));
    text->left = 40;
    text->top = kCaret.top();
    auto loupe = tk::make<tk::Builder>([this](tk::BuildContext& c) -> tk::WidgetRef {
      // The builder gives null on platforms without a loupe, and an empty box stands in because a
      // build has to return a widget.
      tk::WidgetRef built = textLoupeConfiguration().builder(c, controller, info);
      return built ? built : tk::make<tk::SizedBox>(0.0, 0.0);
    });
    // Children paint in order, so the loupe comes last, over the background and the text it
    // magnifies.
    auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::ColoredBox(Qt::white), text, tk::Positioned::fill(loupe)});
    stack->fit = tk::StackFit::expand;
    // Pumping again updates the mounted tree, so a test can change the platform or the media data
    // and keep the same tester, controller and info.
    tester.pumpWidget(tk::make<Theme>(ThemeData::create({.platform = platform}), stack));
  }
  static tk::TextStyle style() {
    tk::TextStyle s;
    s.fontSize = 18;
    s.color = QColor(20, 20, 20);
    return s;
  }
  // Null while the platform builds no loupe.
  _TextLoupeState* loupe() const { return tester.findState<_TextLoupeState>(); }
  // Moves finger and caret together: moveTo(200) puts the finger at (200, 130) and the caret's
  // left edge at 200. Setting the value is what tells a mounted loupe to follow.
  void moveTo(double x) { info->setValue({QPointF(x, kCaret.center().y()), QRectF(x, kCaret.top(), 2, 20)}); }

  tk::ViewTester tester{QSizeF(400, 240)};
  std::shared_ptr<LoupeController> controller = std::make_shared<LoupeController>();
  std::shared_ptr<tk::ValueNotifier<LoupeInfo>> info =
      std::make_shared<tk::ValueNotifier<LoupeInfo>>(LoupeInfo{kCaret.center(), kCaret});
};

TEST_F(TextLoupeTest, OnlyTouchPlatformsBuildALoupe) {
  for (auto [platform, built] : {std::pair{tk::TargetPlatform::windows, false}, std::pair{tk::TargetPlatform::linuxOS, false},
                                 std::pair{tk::TargetPlatform::android, true}, std::pair{tk::TargetPlatform::iOS, true}}) {
    // The loop goes from desktop to touch on one tester, so the loupe also has to appear in a tree
    // that was mounted without it.
    pump(platform);
    EXPECT_EQ(loupe() != nullptr, built) << int(platform);
  }
  EXPECT_TRUE(textLoupeConfiguration().showsHandles);
}

TEST_F(TextLoupeTest, ItGrowsOutOfTheCaretAndSpringsAfterTheFinger) {
  pump();
  ASSERT_TRUE(loupe());
  EXPECT_EQ(loupe()->rect(), kCaret) << "at the start it sits exactly on the caret";
  EXPECT_EQ(loupe()->x(), kCaret.center().x()) << "the first target is taken at once";
  double highest = 0;
  // Records the peak frame by frame, since the settled value alone would not show that growth
  // passed 1 on its way.
  for (int i = 0; i < 60; ++i) {
    tester.pump(16ms);
    highest = std::max(highest, loupe()->grow());
  }
  tester.pumpAndSettle();
  EXPECT_GT(highest, 1.05) << "the spring overshoots";
  EXPECT_NEAR(loupe()->grow(), 1.0, 0.01);
  // Full size is 115 by 85, centred on the finger sideways and with its middle 75 above the
  // caret's: left 101 - 57.5 = 43.5, top 130 - 75 - 42.5 = 12.5.
  expectNear(loupe()->rect(), QRectF(kCaret.center().x() - 57.5, kCaret.center().y() - 75 - 42.5, 115, 85));

  moveTo(200);
  tester.pump(16ms);  // the spring starts
  tester.pump(16ms);
  // One moving frame after the start, x has left 101 but is well short of 200, unlike the first
  // target, which was taken without a spring.
  EXPECT_GT(loupe()->x(), 101);
  EXPECT_LT(loupe()->x(), 190) << "later moves spring towards the finger";
  tester.pumpAndSettle();
  EXPECT_NEAR(loupe()->x(), 200, 0.5);
}

TEST_F(TextLoupeTest, TheLoupeKeepsOnTheScreenNearItsEdges) {
  struct Case {
    // The centre stays 65.5 from either edge, half the width plus 8, so on 400 the range is 65.5
    // to 334.5. On 120 the right limit would be 54.5, below the left one, and the left one wins
    // for both fingers.
    double screen, finger, target;
  } cases[] = {{400, 10, 65.5}, {400, 390, 334.5}, {400, 200, 200}, {120, 60, 65.5}, {120, 100, 65.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen << " " << c.finger);
    tk::MediaQueryData d = tester.mediaData();
    // Only the reported screen size changes; the tester's own view stays 400 wide.
    d.size = QSizeF(c.screen, 240);
    tester.setMediaData(d);
    info->setValue({QPointF(c.finger, 130), kCaret});
    pump();
    // Later cases reuse the loupe of the one before, which springs over from its old place, so x
    // is read only after it has settled.
    tester.pumpAndSettle();
    EXPECT_NEAR(loupe()->x(), c.target, 0.5);
  }
}

TEST_F(TextLoupeTest, HidingShrinksIntoTheCaretAndShowingAgainGrowsFromWhereItIs) {
  controller->show();
  pump();
  tester.pumpAndSettle();
  ASSERT_TRUE(controller->shown());
  controller->hide();
  tester.pump(16ms);
  tester.pump(100ms);
  // The hide is caught halfway. `shown` drops as soon as shrinking begins, while `visible` stays
  // true until the loupe has shrunk to nothing.
  const double mid = loupe()->grow();
  EXPECT_GT(mid, 0.2);
  EXPECT_LT(mid, 0.9);
  EXPECT_FALSE(controller->shown()) << "shrinking is not shown";
  EXPECT_TRUE(controller->visible());

  moveTo(120);  // new information while shrinking grows it again from its size
  tester.pump(16ms);
  // One frame later the size is still close to `mid`. As `mid` is above 0.2, growth that started
  // over from 0 would fall outside the tolerance.
  EXPECT_NEAR(loupe()->grow(), mid, 0.15);
  tester.pumpAndSettle();
  EXPECT_NEAR(loupe()->grow(), 1.0, 0.01);
  EXPECT_TRUE(controller->visible());

  controller->hide();
  tester.pump(16ms);
  tester.pump(300ms);
  tester.pumpAndSettle();
  // Unlike the springs' resting places this end is exact, so the rect can be compared for equality
  // with the caret, which moveTo(120) had shifted.
  EXPECT_EQ(loupe()->grow(), 0);
  EXPECT_FALSE(controller->visible()) << "gone once shrunk";
  EXPECT_EQ(loupe()->rect(), QRectF(120, kCaret.top(), 2, 20)) << "into the caret";
}

// A touch drag along the text moves the caret under the finger, as dragging a selection handle
// does; the loupe follows and shows the letters under the caret magnified.
TEST_F(TextLoupeTest, ALoupeFollowingATouchDragShowsTheTextMagnified) {
  pump();
  auto surface = tk::make<tk::Listener>(tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity));
  surface->behavior = tk::HitTestBehavior::translucent;
  // Stands in for a selection handle: each move of the finger becomes new loupe information at the
  // finger's x.
  surface->onPointerMove = [this](const tk::PointerEvent& e) { moveTo(e.position.x()); };
  auto text = tk::make<tk::Positioned>(tk::make<tk::Text>(QStringLiteral("Rules match in order"), style()));
  text->left = 40;
  text->top = kCaret.top();
  auto overlay = tk::make<tk::Builder>([this](tk::BuildContext& c) { return textLoupeConfiguration().builder(c, controller, info); });
  // The listening surface lies above the text and below the loupe, so the loupe is painted over
  // everything and moves still have to reach the surface through it.
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::ColoredBox(Qt::white), text, tk::Positioned::fill(surface),
                                                              tk::Positioned::fill(overlay)});
  stack->fit = tk::StackFit::expand;
  tester.pumpWidget(tk::make<Theme>(ThemeData::create({.platform = tk::TargetPlatform::android}), stack));
  tk::PointerTester finger(tester, tk::PointerDeviceKind::touch);
  // From x 60, 80 to the right in 8 steps, ending at 140; the loupe's left edge is then 140 - 57.5
  // = 82.5.
  finger.drag(QPointF(60, 130), QPointF(80, 0), 8);
  tester.pumpAndSettle();
  ASSERT_TRUE(loupe());
  EXPECT_NEAR(loupe()->x(), 140, 0.5);
  expectNear(loupe()->rect(), QRectF(140 - 57.5, 130 - 75 - 42.5, 115, 85));
  // Compared only after settling, so the picture does not depend on a frame in the middle of a
  // spring.
  expectMatchesReference(tester.render(), "loupe_over_text");
}

}  // namespace
}  // namespace tavik
