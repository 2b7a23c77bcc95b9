#include "gallery_navigation.h"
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
