// The staggered switch of family names to their own font: one family per step, first come first
// served, held back while the route moves or the list scrolls, labels gone or already shown
// skipped, and a family shown once staying shown.
#include "app/features/font_family/font_label_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace ov {
namespace {

using namespace Qt::StringLiterals;
using Busy = FontLabelQueue::Busy;
using Next = FontLabelQueue::Next;

// Labels by id: whether each is still shown, and what its page is doing.
struct FontLabelWorld {
  std::set<FontLabelQueue::Id> gone;
  Busy busy = Busy::no;
  std::map<FontLabelQueue::Id, int> asked;  // how often each label was asked whether busy
  FontLabelQueue::Step step(FontLabelQueue& queue) {
    return queue.showNext([this](FontLabelQueue::Id id) { return !gone.contains(id); },
                          [this](FontLabelQueue::Id id) {
                            ++asked[id];
                            return busy;
                          });
  }
};

TEST(FontLabelQueueTest, OneLabelPerStepInTheOrderRequested) {
  FontLabelQueue queue;
  FontLabelWorld world;
  queue.request(1, u"Alpha"_s);
  queue.request(2, u"Beta"_s);
  queue.request(3, u"Gamma"_s);
  ASSERT_TRUE(queue.schedule());
  EXPECT_FALSE(queue.schedule()) << "one step pending at a time";
  for (const FontLabelQueue::Id expected : {1, 2, 3}) {
    const auto step = world.step(queue);
    EXPECT_EQ(step.next, Next::done);
    EXPECT_EQ(step.shown, std::optional<FontLabelQueue::Id>(expected));
    EXPECT_EQ(queue.schedule(), expected != 3) << "another step only while labels wait";
  }
  EXPECT_TRUE(queue.isShown(u"Alpha"_s) && queue.isShown(u"Beta"_s) && queue.isShown(u"Gamma"_s));
  EXPECT_EQ(queue.waiting(), 0);
}

TEST(FontLabelQueueTest, HeldBackWhileTheRouteMovesOrTheListScrolls) {
  struct Case {
    Busy busy;
    Next next;
  };
  for (const Case c : {Case{Busy::routeMoving, Next::retry}, Case{Busy::scrolling, Next::retryWithFrame}}) {
    SCOPED_TRACE(int(c.busy));
    FontLabelQueue queue;
    FontLabelWorld world;
    queue.request(1, u"Alpha"_s);
    ASSERT_TRUE(queue.schedule());
    world.busy = c.busy;
    for (int i = 0; i < 3; ++i) {
      const auto step = world.step(queue);
      EXPECT_EQ(step.next, c.next);
      EXPECT_EQ(step.shown, std::nullopt);
      EXPECT_TRUE(queue.stepPending()) << "the pending step goes on";
      EXPECT_FALSE(queue.schedule());
    }
    EXPECT_FALSE(queue.isShown(u"Alpha"_s));
    world.busy = Busy::no;
    EXPECT_EQ(world.step(queue).shown, std::optional<FontLabelQueue::Id>(1));
    EXPECT_TRUE(queue.isShown(u"Alpha"_s));
  }
}

TEST(FontLabelQueueTest, LabelsGoneOrOfAShownFamilyAreSkipped) {
  FontLabelQueue queue;
  FontLabelWorld world;
  queue.request(1, u"Alpha"_s);
  queue.request(2, u"Beta"_s);
  queue.request(3, u"Alpha"_s);  // a second label of a family that is shown before its turn
  queue.request(4, u"Delta"_s);
  ASSERT_TRUE(queue.schedule());
  world.gone = {2};
  world.busy = Busy::scrolling;  // asked only of a mounted first label: label 1 is mounted
  EXPECT_EQ(world.step(queue).next, Next::retryWithFrame);
  world.busy = Busy::no;
  EXPECT_EQ(world.step(queue).shown, std::optional<FontLabelQueue::Id>(1));
  ASSERT_TRUE(queue.schedule());
  // Label 2 went and label 3's family is shown: both are dropped and label 4 has its turn.
  world.busy = Busy::scrolling;
  world.gone = {1, 2};
  world.asked.clear();
  const auto step = queue.showNext([&](FontLabelQueue::Id id) { return !world.gone.contains(id); },
                                   [&](FontLabelQueue::Id id) {
                                     ++world.asked[id];
                                     return id == 2 ? Busy::scrolling : Busy::no;
                                   });
  EXPECT_EQ(step.shown, std::optional<FontLabelQueue::Id>(4)) << "a first label that went holds nothing back";
  EXPECT_TRUE(world.asked.empty()) << "a label no longer shown is not asked";
  EXPECT_EQ(queue.waiting(), 0);
}

TEST(FontLabelQueueTest, RequestsOfShownFamiliesAndRepeatsAddNothing) {
  FontLabelQueue queue;
  FontLabelWorld world;
  queue.request(1, u"Alpha"_s);
  ASSERT_TRUE(queue.schedule());
  ASSERT_EQ(world.step(queue).shown, std::optional<FontLabelQueue::Id>(1));
  // Later labels of a shown family start in it: nothing to queue.
  queue.request(5, u"Alpha"_s);
  EXPECT_EQ(queue.waiting(), 0);
  EXPECT_FALSE(queue.schedule());
  // A label asked again keeps its one place, with the family it has now.
  queue.request(6, u"Beta"_s);
  queue.request(7, u"Gamma"_s);
  queue.request(6, u"Epsilon"_s);
  EXPECT_EQ(queue.waiting(), 2);
  ASSERT_TRUE(queue.schedule());
  EXPECT_EQ(world.step(queue).shown, std::optional<FontLabelQueue::Id>(6));
  EXPECT_TRUE(queue.isShown(u"Epsilon"_s));
  EXPECT_FALSE(queue.isShown(u"Beta"_s));
  // A label removed while waiting leaves the queue.
  queue.remove(7);
  EXPECT_EQ(queue.waiting(), 0);
  EXPECT_FALSE(queue.schedule()) << "nobody waits";
  EXPECT_FALSE(queue.stepPending());
}

}  // namespace
}  // namespace ov
