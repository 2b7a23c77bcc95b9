// The beat on fake time: the first value at once; later ones on the next sample, at most 1.5 s
// after the first of them was held; only the last of several; at once while the proxy is
// stopped or when it stops; never after the card is gone.
#include <gtest/gtest.h>

#include "app/features/dashboard/traffic_beat.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

class TrafficBeatTest : public ::testing::Test {
 protected:
  TrafficBeat::Update value(int v) {
    return [this, v] { shown.push_back(v); };
  }
  FakeClock clock;
  bool alive = true;
  TrafficBeat beat{clock, [this] { return alive; }};
  std::vector<int> shown;
};

TEST_F(TrafficBeatTest, TheFirstValueShowsAtOnceLaterOnesOnTheBeat) {
  beat.showOnBeat(value(1), true);
  EXPECT_EQ(shown, std::vector<int>{1});
  beat.showOnBeat(value(2), true);
  clock.advance(1000ms);
  EXPECT_EQ(shown, std::vector<int>{1}) << "held until a sample";
  beat.showPending();
  EXPECT_EQ(shown, (std::vector<int>{1, 2}));
  clock.advance(2000ms);
  EXPECT_EQ(shown, (std::vector<int>{1, 2})) << "the fallback went with the beat";
}

TEST_F(TrafficBeatTest, OfTwoBetweenBeatsOnlyTheLastShowsAndTheFallbackCountsFromTheFirst) {
  beat.showOnBeat(value(1), true);
  beat.showOnBeat(value(2), true);
  clock.advance(1000ms);
  beat.showOnBeat(value(3), true);
  clock.advance(499ms);
  EXPECT_EQ(shown, std::vector<int>{1});
  clock.advance(1ms);
  EXPECT_EQ(shown, (std::vector<int>{1, 3})) << "1.5 s after the first held value, not extended";
}

TEST_F(TrafficBeatTest, WhileStoppedEveryValueShowsAtOnce) {
  beat.showOnBeat(value(1), false);
  beat.showOnBeat(value(2), false);
  EXPECT_EQ(shown, (std::vector<int>{1, 2}));
  EXPECT_FALSE(beat.holding());
}

TEST_F(TrafficBeatTest, AStopShowsTheHeldValue) {
  beat.showOnBeat(value(1), true);
  beat.showOnBeat(value(2), true);
  beat.showPending();  // what the card does when the run time becomes none
  EXPECT_EQ(shown, (std::vector<int>{1, 2}));
}

TEST_F(TrafficBeatTest, AValueHeldWhenTheCardGoesIsNeverShown) {
  beat.showOnBeat(value(1), true);
  beat.showOnBeat(value(2), true);
  alive = false;
  clock.advance(2000ms);
  EXPECT_EQ(shown, std::vector<int>{1});
  beat.showOnBeat(value(3), true);
  beat.cancel();
  EXPECT_EQ(clock.pendingTimers(), 0) << "the disposal cancels the timer";
}

}  // namespace
}  // namespace ov
