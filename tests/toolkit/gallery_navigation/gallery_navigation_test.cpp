/*
 * Drives a navigation demo with simulated frames, keys and mouse taps, then checks which routes
 * the navigator holds. OnDetailPage builds the common starting point, a page pushed over the home
 * route, and each WayBack entry supplies one action that must remove that page. Input enters
 * through the shared focus manager or a PointerTester, and the tester pumps until things settle
 * before routes and widgets are looked up. The last test reads rendered pixels instead.
 */
#include "gallery_navigation.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

TEST(GalleryNavigationTest, DemoPushesAPageThenAModal) {
  ViewTester tester(QSizeF(1100, 640));
  tester.pumpWidget(gallery::galleryWithNavigation());
  EXPECT_TRUE(tester.findByKey(gallery::GalleryNavigation::list()));
  EXPECT_FALSE(tester.findByKey(gallery::GalleryNavigation::detail()));
  for (int i = 0; i < 120; ++i) tester.pump(16ms);  // 1.9 s
  EXPECT_TRUE(tester.findByKey(gallery::GalleryNavigation::detail()));
  for (int i = 0; i < 100; ++i) tester.pump(16ms);  // 3.5 s
  EXPECT_TRUE(tester.findByKey(gallery::GalleryNavigation::dialog()));
  auto* nav = tester.findState<NavigatorState>();
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->routes().size(), 3u);
  EXPECT_EQ(nav->currentRoute()->name, "dialog");
}

namespace {

// The detail page pushed over the home route, settled.
struct OnDetailPage {
  ViewTester tester{QSizeF(1100, 640)};
  NavigatorState* nav = nullptr;
  OnDetailPage() {
    tester.pumpWidget(gallery::galleryWithNavigation(false));
    nav = tester.findState<NavigatorState>();
    gallery::GalleryNavigation::pushDetail(*nav, 7);
    tester.pumpAndSettle();
  }
  // The focus manager is a shared instance that outlives this struct, so focus returns to its root
  // scope here. A destructor's body runs before the members are destroyed, so the tester still
  // exists at this point.
  ~OnDetailPage() { FocusManager::instance().rootScope().requestFocus(); }
  bool onDetail() const { return tester.findByKey(gallery::GalleryNavigation::detail()) != nullptr; }
  // The result is taken from the dispatch itself, before any frame is pumped, so a caller can tell
  // a handled key from an ignored one and then look at the settled tree.
  KeyEventResult key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    const KeyEventResult r = FocusManager::instance().handleKeyEvent(KeyEvent{KeyEvent::Type::down, k, m, {}});
    tester.pumpAndSettle();
    return r;
  }
};

struct WayBack {
  const char* name;
  std::function<void(OnDetailPage&)> go;
};

class GalleryWayBack : public ::testing::TestWithParam<WayBack> {};

// GoogleTest finds this through argument-dependent lookup and prints the name of a failing
// parameter instead of its raw bytes.
void PrintTo(const WayBack& w, std::ostream* os) { *os << w.name; }

}  // namespace

TEST_P(GalleryWayBack, PopsTheDetailPage) {
  OnDetailPage s;
  ASSERT_TRUE(s.onDetail());
  ASSERT_EQ(s.nav->routes().size(), 2u);
  GetParam().go(s);
  // The mouse ways return right after the tap, so the pop has to settle here; key() has already
  // done so itself.
  s.tester.pumpAndSettle();
  EXPECT_FALSE(s.onDetail());
  EXPECT_EQ(s.nav->routes().size(), 1u);
  EXPECT_TRUE(s.tester.findByKey(gallery::GalleryNavigation::list())) << "back on the home page";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, GalleryWayBack,
    ::testing::Values(WayBack{"escape", [](OnDetailPage& s) { s.key(Qt::Key_Escape); }},
                      WayBack{"alt_left", [](OnDetailPage& s) { s.key(Qt::Key_Left, Qt::AltModifier); }},
                      WayBack{"mouse_back_button",
                              [](OnDetailPage& s) {
                                PointerTester mouse(s.tester);
                                mouse.tap(QPointF(500, 400), int(Qt::BackButton));
                              }},
                      WayBack{"back_control",
                              [](OnDetailPage& s) {
                                RenderBox* back = s.tester.renderBoxOf(gallery::GalleryNavigation::backButton());
                                // ASSERT leaves only this lambda: without a control the tap is
                                // skipped, and the calling test goes on to its own checks.
                                ASSERT_TRUE(back) << "the page shows a back control";
                                PointerTester mouse(s.tester);
                                mouse.tap(back->localToGlobal(QPointF(back->size().width() / 2, back->size().height() / 2)));
                              }}),
    [](const ::testing::TestParamInfo<WayBack>& i) { return std::string(i.param.name); });

// Escape closes the dialog first, then the page; on the home route the keys stay unhandled
// (nothing to go back to) and the mouse's back button does nothing.
TEST(GalleryNavigationTest, BackStepsOneRouteAtATimeAndStopsAtHome) {
  OnDetailPage s;
  gallery::GalleryNavigation::showDialog(*s.nav);
  s.tester.pumpAndSettle();
  ASSERT_TRUE(s.tester.findByKey(gallery::GalleryNavigation::dialog()));
  EXPECT_EQ(s.key(Qt::Key_Escape), KeyEventResult::handled);
  EXPECT_FALSE(s.tester.findByKey(gallery::GalleryNavigation::dialog()));
  EXPECT_TRUE(s.onDetail());
  EXPECT_EQ(s.key(Qt::Key_Escape), KeyEventResult::handled);
  EXPECT_FALSE(s.onDetail());
  EXPECT_EQ(s.key(Qt::Key_Escape), KeyEventResult::ignored);
  EXPECT_EQ(s.key(Qt::Key_Left, Qt::AltModifier), KeyEventResult::ignored);
  PointerTester mouse(s.tester);
  mouse.tap(QPointF(500, 400), int(Qt::BackButton));
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.nav->routes().size(), 1u);
}

// Between the list's rows the list's own background shows, not the window's black.
TEST(GalleryNavigationTest, GapsBetweenListRowsShowTheListBackground) {
  ViewTester tester(QSizeF(1100, 640));
  tester.pumpWidget(gallery::galleryWithNavigation(false));
  tester.pump(16ms);
  const QImage img = tester.render().copy();
  RenderBox* list = tester.renderBoxOf(gallery::GalleryNavigation::list());
  ASSERT_TRUE(list);
  const QRectF r(list->localToGlobal(QPointF()), list->size());
  int black = 0, checked = 0;
  // The rows are inset 8 px on each side and 2 px from one another: walk the left margin and a
  // column through the rows.
  for (int y = int(r.top()); y < int(r.bottom()); ++y)
    for (int x : {int(r.left()) + 3, int(r.center().x())}) {
      const QRgb c = img.pixel(x, y);
      ++checked;
      // Counts a pixel that is not fully opaque or whose channels add up to less than 60: (19, 20,
      // 20) counts, (20, 20, 20) does not.
      black += qAlpha(c) < 255 || (qRed(c) + qGreen(c) + qBlue(c)) < 60;
    }
  if (black) writeTestPng(img, QStringLiteral(OV_TEST_BINARY_DIR), QStringLiteral("gallery_list_gaps"));
  // With two pixels checked per row, this needs a list over 500 px high, so an empty rectangle
  // cannot pass unnoticed.
  EXPECT_GT(checked, 1000);
  EXPECT_EQ(black, 0);
}
