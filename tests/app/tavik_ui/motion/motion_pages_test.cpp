#include "app/tavik_ui/gallery/pages.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Every page mounts offscreen, runs a few frames, renders and unmounts without fault.
TEST(MotionGalleryTest, EveryPageMountsAndPaints) {
  const auto pages = tavik::gallery::motionPages();
  ASSERT_FALSE(pages.empty());
  for (const auto& page : pages) {
    SCOPED_TRACE(page.title.toStdString());
    tk::ViewTester tester(QSizeF(480, 640));
    tester.pumpWidget(page.build());
    tester.pump(100ms);
    tester.pump(100ms);
    const QImage frame = tester.render();
    EXPECT_FALSE(frame.isNull());
    tester.hitTest(QPointF(40, 40));
    tester.pumpWidget(nullptr);
  }
}

}  // namespace
