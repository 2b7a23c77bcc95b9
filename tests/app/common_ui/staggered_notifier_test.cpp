/*
 * Checks a notifier that spreads its listener calls over frames, at most four in each, instead of
 * calling them all at once. A notification only queues the listeners, and each pump of the
 * tester's clock runs the next batch. The listeners write their index into a shared list, which
 * shows both the order and the number of calls.
 */
#include "app/common/ui/staggered_notifier.h"

#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ov::testing {
namespace {

// Frames come from the view tester's manual clock.
class StaggeredNotifierTest : public ::testing::Test {
 protected:
  tk::ViewTester tester;
  std::vector<int> calls;
  std::vector<QString> reports;
  // Failures end up here instead of reaching the test; only the context text is kept.
  StaggeredNotifier notifier{[this](std::exception_ptr, const QString& context) { reports.push_back(context); }};
  std::vector<StaggeredNotifier::Id> listen(int count, int throwing = -1) {
    std::vector<StaggeredNotifier::Id> ids;
    for (int i = 0; i < count; ++i)
      ids.push_back(notifier.addListener([this, i, throwing] {
        // Recorded before the throw, so a failing listener still appears in the list.
        calls.push_back(i);
        if (i == throwing) throw std::runtime_error("listener failed");
      }));
    return ids;
  }
};

TEST_F(StaggeredNotifierTest, TenListenersRunFourFourAndTwoOverThreeFramesInOrder) {
  listen(10);
  notifier.notify();
  EXPECT_TRUE(calls.empty()) << "nothing runs before a frame";
  // The fourth frame finds an empty queue and must add nothing.
  const std::vector<size_t> after{4, 8, 10, 10};
  for (size_t frame = 0; frame < after.size(); ++frame) {
    tester.pump(std::chrono::milliseconds(16));
    EXPECT_EQ(calls.size(), after[frame]) << "frame " << frame;
  }
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(StaggeredNotifierTest, AThrowingListenerIsReportedAndItsBatchGoesOn) {
  listen(6, 1);
  notifier.notify();
  tester.pump(std::chrono::milliseconds(16));
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], QStringLiteral("while notifying StaggeredNotifier listeners"));
  tester.pump(std::chrono::milliseconds(16));
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(StaggeredNotifierTest, PendingListenersKeepTheirPlaceAndRunOnce) {
  const auto ids = listen(6);
  notifier.notify();
  tester.pump(std::chrono::milliseconds(16));  // 0-3 ran; 4 and 5 wait
  notifier.notify();                            // 4 and 5 keep their place; 0-3 queue behind
  notifier.removeListener(ids[2]);              // leaves the queue too
  int extra = 0;
  notifier.schedule([&] { ++extra; });
  tester.pump(std::chrono::milliseconds(16));
  tester.pump(std::chrono::milliseconds(16));
  // The queue was 4, 5, 0, 1, 2, 3. Without the removed 2, the next frame runs 4, 5, 0 and 1, and
  // 3 is left for the one after.
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 3}));
  EXPECT_EQ(extra, 1);
  EXPECT_EQ(notifier.pendingCount(), 0u);
}

TEST_F(StaggeredNotifierTest, DisposingDropsEverythingWaiting) {
  listen(10);
  notifier.notify();
  tester.pump(std::chrono::milliseconds(16));
  notifier.dispose();
  tester.pump(std::chrono::milliseconds(16));
  // Four ran before the disposal, and the other six are gone.
  EXPECT_EQ(calls.size(), 4u);
  EXPECT_FALSE(notifier.hasListeners());
  // Work scheduled after the disposal is ignored, so 99 never shows up.
  notifier.schedule([&] { calls.push_back(99); });
  tester.pump(std::chrono::milliseconds(16));
  EXPECT_EQ(calls.size(), 4u);
}

}  // namespace
}  // namespace ov::testing
