/*
 * Mounts a FloatingScrollbar over a list of fixed-height rows, steps the clock by hand and checks
 * where the hint pill stands, what it says and when it fades. The widget tests adjust the
 * fixture's fields, then call pump(), since the tree is built from those fields at that moment.
 * After that a simulated pointer drags the thumb, or handleScrub reports a drag directly, and the
 * tester is pumped before geometry, opacity or text is read back from the tree. The last test
 * needs no view and checks the thumb arithmetic and the rate text on plain numbers.
 */
#include "app/tavik_ui/scroll/floating_scrollbar.h"

#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// 200 rows of 50 in a 400 × 600 view (10,000 of content); the pill shows the fraction.
struct PillFixture {
  tk::ViewTester tester{QSizeF(400, 600)};
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  tk::TargetPlatform platform = tk::TargetPlatform::windows;
  int rows = 200;
  int taps = 0;

  // Jumps away by one pixel and back so that the bar shows while the offset ends at 0, then waits
  // out its fade-in. Tests can therefore grab the thumb at once and count movement from the start.
  void pump() {
    auto list = tk::make<tk::ListView>(
        [this](tk::BuildContext&, int i) -> tk::WidgetRef {
          auto row = tk::make<tk::GestureDetector>(tk::make<tk::SizedBox>(std::nullopt, 50.0), tk::valueKey(i));
          row->onTap = [this] { ++taps; };
          // The row is an empty box, so the detector itself claims hits over its whole area and a
          // tap anywhere on it counts.
          row->behavior = tk::HitTestBehavior::opaque;
          return row;
        },
        rows, 50.0, 64, controller);
    auto floating = tk::make<FloatingScrollbar>(controller, [](double f) { return QString::number(int(f * 100)) + "%"; }, list);
    tester.pumpWidget(tk::make<Theme>(ThemeData::create({.platform = platform}), floating));
    tester.pump();
    controller->jumpTo(1);
    tester.pump();
    controller->jumpTo(0);
    tester.pump();
    tester.pump(250ms);
  }
  _AppScrollbarState& bar() { return *tester.findState<_AppScrollbarState>(); }
  _FloatingScrollbarState& floating() { return *tester.findState<_FloatingScrollbarState>(); }
  // The painter's rectangle is local to the bar's box, while pointers work in view coordinates,
  // hence the conversion.
  QPointF thumbCentre() {
    auto* box = dynamic_cast<tk::RenderBox*>(bar().context().findRenderObject());
    return box->localToGlobal(bar().painter().thumbRect().center());
  }
  tk::RenderBox* pill() { return tester.renderBoxOf(tk::valueKey("scrollbarHintPill")); }
  QRectF pillRect() {
    tk::RenderBox* p = pill();
    return QRectF(p->localToGlobal(QPointF()), p->size());
  }
  // Gives -1 when no fade is in the tree, so a missing pill can't be mistaken for a transparent
  // one.
  double pillOpacity() {
    tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(tk::FadeTransition); });
    return e ? static_cast<const tk::FadeTransition&>(e->widget()).opacity->value() : -1;
  }
  QString pillText() {
    tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(_ScrollbarHintPill); });
    return e ? static_cast<const _ScrollbarHintPill&>(e->widget()).text : QString();
  }
  bool rateShown() { return tester.findByKey(tk::valueKey("scrollbarScrubRate")) != nullptr; }
};

TEST(FloatingScrollbarTest, ThePillFadesInBesideTheThumbAndLeavesAfterTheDrag) {
  PillFixture f;
  f.pump();
  EXPECT_FALSE(f.pill());
  tk::PointerTester mouse(f.tester);
  const QPointF start = f.thumbCentre();
  mouse.down(start);
  f.tester.pump();
  // First laid out transparent at its place, then faded in over 150 ms.
  ASSERT_TRUE(f.pill());
  // The first frame after the press holds the pill fully transparent, which lets its size be known
  // before it becomes visible.
  EXPECT_DOUBLE_EQ(f.pillOpacity(), 0);
  EXPECT_TRUE(f.floating().shown());
  f.tester.pump();
  // Half of the 150 ms fade; the next 100 ms bring the total to 175 and pass its end.
  f.tester.pump(75ms);
  EXPECT_NEAR(f.pillOpacity(), 0.5, 0.12);
  f.tester.pump(100ms);
  EXPECT_DOUBLE_EQ(f.pillOpacity(), 1);
  // The pill follows the thumb: centred on it, 20 from the right edge on the desktop.
  for (int i = 1; i <= 10; ++i) {
    // Ten steps make 264 pixels. With the minimum thumb of 48 the free track is 552, so the
    // fraction is 264 / 552 = 0.478 and the pill reads 47%, cut off rather than rounded.
    mouse.moveTo(start + QPointF(0, 26.4 * i));
    f.tester.pump(16ms);
  }
  f.tester.pump(16ms);
  EXPECT_NEAR(f.pillRect().center().y(), f.thumbCentre().y(), 0.5);
  EXPECT_DOUBLE_EQ(f.pillRect().right(), 380);
  const auto& p = f.controller->position();
  EXPECT_EQ(f.pillText(), QString::number(int(p.pixels() / p.maxScrollExtent() * 100)) + "%");
  EXPECT_FALSE(f.rateShown());

  // Released: kept 500 ms, then faded over 150 ms and removed.
  f.tester.pump(300ms);
  mouse.up();
  f.tester.pump();
  // 490 ms is just inside the 500 ms hold; the 20 ms after it cross the limit and start the
  // fade-out.
  f.tester.pump(490ms);
  EXPECT_DOUBLE_EQ(f.pillOpacity(), 1);
  f.tester.pump(20ms);
  f.tester.pump();
  EXPECT_FALSE(f.floating().shown());
  f.tester.pump(160ms);
  f.tester.pump();
  EXPECT_FALSE(f.pill());
  EXPECT_FALSE(f.floating().scrubbing());
}

TEST(FloatingScrollbarTest, GrabbingAgainBeforeItFadesKeepsThePillWithoutANewFadeIn) {
  PillFixture f;
  f.pump();
  tk::PointerTester mouse(f.tester);
  mouse.down(f.thumbCentre());
  f.tester.pump();
  f.tester.pump();
  f.tester.pump(200ms);
  mouse.up();
  f.tester.pump(300ms);
  // Only 300 of the 500 ms have passed since the release, so the pill is still fully visible when
  // the thumb is grabbed again.
  mouse.down(f.thumbCentre());
  f.tester.pump();
  EXPECT_TRUE(f.floating().shown());
  EXPECT_DOUBLE_EQ(f.pillOpacity(), 1);
  // A full second is longer than the hold and the fade together: a hide left pending by the first
  // release would have removed the pill by now.
  f.tester.pump(1s);
  EXPECT_TRUE(f.pill());
  EXPECT_DOUBLE_EQ(f.pillOpacity(), 1);
  mouse.up();
  f.tester.pump(500ms);
  f.tester.pumpAndSettle();
  EXPECT_FALSE(f.pill());
}

TEST(FloatingScrollbarTest, ThePillStaysInsideTheAreaAboveTheBottomInset) {
  PillFixture f;
  tk::MediaQueryData data = f.tester.mediaData();
  data.padding.bottom = 40;
  f.tester.setMediaData(data);
  f.pump();
  tk::PointerTester mouse(f.tester);
  const QPointF start = f.thumbCentre();
  mouse.down(start);
  f.tester.pump();
  f.tester.pump();
  // At the start the pill's top is at the view's top, not above it.
  EXPECT_GE(f.pillRect().top(), -1e-9);
  // 700 pixels is more than the whole track, so the thumb is pushed to its end and the offset to
  // its maximum, which the assertion confirms before the pill is measured.
  mouse.moveTo(start + QPointF(0, 700));
  f.tester.pump(16ms);
  f.tester.pump(16ms);
  ASSERT_DOUBLE_EQ(f.controller->offset(), f.controller->position().maxScrollExtent());
  // The lowest place allowed is 552: the view's 600 less the inset of 40 and a margin of 8.
  EXPECT_LE(f.pillRect().bottom(), 600 - 40 - 8 + 1e-9);
  EXPECT_GT(f.pillRect().height(), 0);
  f.tester.pump(300ms);
  mouse.up();
  f.tester.pumpAndSettle();
}

TEST(FloatingScrollbarTest, TheRateShowsOnlyDuringAFineTouchScrub) {
  PillFixture f;
  f.platform = tk::TargetPlatform::android;
  f.pump();
  tk::PointerTester touch(f.tester, tk::PointerDeviceKind::touch);
  const QPointF start = f.thumbCentre();
  touch.down(start);
  f.tester.pump();
  f.tester.pump();
  EXPECT_DOUBLE_EQ(f.pillRect().right(), 360);  // 40 from the edge on touch platforms
  EXPECT_FALSE(f.rateShown());
  // 100 pixels sideways slows the scrub to a quarter; 20 pixels, below, is close enough for full
  // speed, and the label goes away again.
  touch.moveTo(start + QPointF(-100, 0));
  f.tester.pump(16ms);
  ASSERT_TRUE(f.rateShown());
  tk::Element* rate = f.tester.findByKey(tk::valueKey("scrollbarScrubRate"));
  EXPECT_EQ(static_cast<const tk::Text&>(rate->widget()).data, QString::fromUtf8("0.25×"));
  touch.moveTo(start + QPointF(-20, 0));
  f.tester.pump(16ms);
  EXPECT_FALSE(f.rateShown());
  touch.up();
  f.tester.pumpAndSettle();
}

TEST(FloatingScrollbarTest, ContentThatFitsNeverShowsAPill) {
  PillFixture f;
  // Five rows make 250 pixels in a view of 600, so there is nothing to scroll.
  f.rows = 5;
  f.pump();
  f.floating().handleScrub(1.0);  // a drag report without a thumb to drag
  f.tester.pump();
  f.tester.pump();
  EXPECT_FALSE(f.pill());
  f.floating().handleScrub(std::nullopt);
  f.tester.pumpAndSettle();
}

TEST(FloatingScrollbarTest, TapsGoThroughThePill) {
  PillFixture f;
  f.pump();
  // Reporting the drag directly shows the pill without a pressed pointer, which leaves the pointer
  // free for the tap.
  f.floating().handleScrub(1.0);
  f.tester.pump();
  f.tester.pump();
  f.tester.pump(200ms);
  ASSERT_TRUE(f.pill());
  tk::PointerTester mouse(f.tester);
  mouse.tap(f.pillRect().center());
  f.tester.pump(300ms);
  // The row under the pill's centre counted the tap, so the pill did not take it.
  EXPECT_EQ(f.taps, 1);
  f.floating().handleScrub(std::nullopt);
  f.tester.pumpAndSettle();
}

TEST(FloatingScrollbarTest, ThumbCentreMirrorsTheBarAndFlipsForReversedLists) {
  tk::ScrollMetrics m;
  m.maxScrollExtent = 4400;
  m.viewportDimension = 600;
  m.pixels = 4400;
  // The thumb is 600 × 600 / 5,000 = 72 long, so at the end its centre is 36 short of the bottom;
  // with the axis reversed the same offset puts it 36 below the top.
  EXPECT_DOUBLE_EQ(FloatingScrollbar::thumbCenter(m, {}, 600), 600 - 36);
  m.axisDirection = tk::AxisDirection::up;
  EXPECT_DOUBLE_EQ(FloatingScrollbar::thumbCenter(m, {}, 600), 36);
  // Insets shorten the track; a short view keeps the minimum thumb of 48.
  m.axisDirection = tk::AxisDirection::down;
  m.pixels = 0;
  m.maxScrollExtent = 44000;
  // The track is 500 long after the inset and the proportional thumb would be under 7 pixels, so
  // the minimum applies and half of it, 24, is added to the inset.
  EXPECT_DOUBLE_EQ(FloatingScrollbar::thumbCenter(m, tk::EdgeInsets{0, 100, 0, 0}, 600), 100 + 24);
  EXPECT_EQ(_ScrollbarHintPill::rateText(0.125), QString::fromUtf8("0.125×"));
  EXPECT_EQ(_ScrollbarHintPill::rateText(0.5), QString::fromUtf8("0.5×"));
}

}  // namespace
}  // namespace tavik
