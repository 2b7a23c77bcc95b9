/*
 * Checks the timing of the search animation as pure functions of seconds since a move began, with
 * no clock or widgets. A move is derived from the previous move and the time at which it was
 * interrupted, and it yields a frame for any later time. Several channels follow fixed time
 * windows while the growth follows a spring, so a move ends only when both its end time has passed
 * and the spring has settled. The last test covers the rectangles from which the search field
 * grows.
 */
#include "app/common/ui/scaffold/search_motion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ov {
namespace {

constexpr double kNear = 1e-9;

// An opening that starts from the closed rest state at time zero. Most tests here build on it.
_SearchMove opened() { return nextSearchMove(_SearchMove::jump(false), 0, true, _SearchReturn::group); }

// The first time from `from` on, in 1 ms steps, at which the move is done.
double doneTime(const _SearchMove& move, double from = 0) {
  // The search stops at 5 s, so a move that never finishes gives INFINITY instead of looping for
  // ever.
  for (double t = from; t < 5; t += 0.001)
    if (move.isDoneAt(t)) return t;
  return INFINITY;
}

TEST(SearchMotion, RestFrames) {
  const _SearchFrame out = _SearchFrame::rest(false), in = _SearchFrame::rest(true);
  EXPECT_EQ(out.growth, 0);
  EXPECT_EQ(out.glyphShown, 1);
  EXPECT_EQ(out.titleUnderSearch, 1);
  EXPECT_EQ(in.growth, 1);
  EXPECT_EQ(in.searchOverBar, 1);
  EXPECT_EQ(in.leadUnderSearch, 0);
  EXPECT_EQ(in.scale, 1);
  EXPECT_EQ(in.swell, 0);
  // A jump shows its rest frame from its first instant.
  EXPECT_EQ(_SearchMove::jump(true).at(0), in);
  EXPECT_EQ(_SearchMove::jump(false).at(0), out);
}

TEST(SearchMotion, OpeningChannelsAtTheirWindows) {
  const _SearchMove move = opened();
  const _SearchFrame at25 = move.at(0.025);
  EXPECT_NEAR(at25.searchOverBar, 0.5, kNear);              // linear over [0, 0.05]
  // Leaves 0.6875, as the title takes 0.08 s to go.
  EXPECT_NEAR(at25.titleUnderSearch, 1 - 0.025 / 0.08, kNear);
  // The actions begin to fade only at 0.02, so just 0.005 s of their 0.06 s have passed.
  EXPECT_NEAR(at25.actionsUnderSearch, 1 - 0.005 / 0.06, kNear);
  EXPECT_NEAR(at25.glyphShown, 1 - 0.025 / 0.03, kNear);
  EXPECT_NEAR(at25.edges, 0, kNear);                        // waits for 0.08
  EXPECT_NEAR(at25.leadingUnderSearch, 0, kNear);           // gone by 0.02
  EXPECT_NEAR(at25.growth, 0, kNear);                       // the growth waits out its 0.05 s delay
  // The swell rises to 1 by 0.12 and holds until 0.16.
  EXPECT_NEAR(move.at(0.14).swell, 1, kNear);
  EXPECT_NEAR(move.at(0.14).path, 1, kNear);
  // At 0.2 the spring has had 0.15 s, because its delay comes off first.
  EXPECT_GT(move.at(0.2).growth, 0.5);
}

TEST(SearchMotion, OpeningEndsAtItsTimeAndOnlyOnceTheGrowthHasSettled) {
  const _SearchMove move = opened();
  EXPECT_EQ(move.delay(), 0.05);
  EXPECT_FALSE(move.isDoneAt(0.28));
  const double done = doneTime(move);
  // The end time alone would not finish the move; the growth has to have settled as well.
  EXPECT_GE(done, 0.29);
  EXPECT_TRUE(move.growthSettledAt(done));
  // Two steps back instead of one leaves room for the rounding that builds up when 0.001 is added
  // repeatedly. That the growth is unsettled here shows that the spring decides the end.
  EXPECT_FALSE(move.growthSettledAt(done - 0.002));
  // An exact comparison: the finished move gives the rest frame itself, not something close to it.
  EXPECT_EQ(move.at(done), _SearchFrame::rest(true));
  // The spring overshoots on its way.
  double peak = 0;
  for (double t = 0; t < done; t += 0.001) peak = std::max(peak, move.at(t).growth);
  EXPECT_GT(peak, 1.0);
}

TEST(SearchMotion, DelaysOnlyAfterASettledGrowth) {
  const _SearchMove open = opened();
  const double rest = doneTime(open);
  struct Case {
    _SearchReturn style;
    double settledDelay;
    double end;
  };
  for (const Case& c : {Case{_SearchReturn::group, 0.04, 0.55}, Case{_SearchReturn::morph, 0, 0.75},
                        Case{_SearchReturn::droplet, 0, 0.80}, Case{_SearchReturn::pinch, 0.04, 0.70}}) {
    const _SearchMove close = nextSearchMove(open, rest, false, c.style);
    // The delay applies because the opening is finished at `rest`. Only group and pinch wait;
    // morph and droplet start at once even then.
    EXPECT_EQ(close.delay(), c.settledDelay) << int(c.style);
    EXPECT_EQ(close.endTime(), c.end) << int(c.style);
    EXPECT_GE(doneTime(close), c.end) << int(c.style);
    // Interrupted while the growth still moves: no delay.
    EXPECT_EQ(nextSearchMove(open, 0.1, false, c.style).delay(), 0) << int(c.style);
  }
}

TEST(SearchMotion, AReversalKeepsTheFrameAndTheGrowthContinuous) {
  const _SearchMove open = opened();
  // The earliest time is 0.01 s after the growth starts, the later ones are further into its
  // motion.
  for (double t0 : {0.06, 0.1, 0.2}) {
    const _SearchMove back = nextSearchMove(open, t0, false, _SearchReturn::group);
    EXPECT_EQ(back.from(), open.at(t0)) << t0;
    EXPECT_NEAR(back.growthAt(0), open.growthAt(t0), kNear) << t0;
    // Matching the position alone would still allow a kink, so the speed has to carry over too.
    EXPECT_NEAR(back.growthVelocityAt(0), open.growthVelocityAt(t0), 1e-6) << t0;
    const _SearchFrame a = open.at(t0), b = back.at(0);
    EXPECT_NEAR(b.growth, a.growth, kNear);
    EXPECT_NEAR(b.searchOverBar, a.searchOverBar, kNear);
    EXPECT_NEAR(b.titleUnderSearch, a.titleUnderSearch, kNear);
    EXPECT_NEAR(b.swell, a.swell, kNear);
    EXPECT_NEAR(b.path, a.path, kNear);
    // Growth stays continuous a step later too (no jump from a restarted spring).
    EXPECT_NEAR(back.growthAt(0.001), open.growthAt(t0) + 0.001 * open.growthVelocityAt(t0), 2e-3) << t0;
  }
  // Opening again while closing starts from the shown frame and velocity.
  const _SearchMove close = nextSearchMove(open, doneTime(open), false, _SearchReturn::group);
  const _SearchMove again = nextSearchMove(close, 0.15, true, _SearchReturn::group);
  // The closing growth began after 0.04 s and is still moving at 0.15, so reopening gets no delay.
  EXPECT_EQ(again.delay(), 0);
  EXPECT_EQ(again.from(), close.at(0.15));
  EXPECT_NEAR(again.growthVelocityAt(0), close.growthVelocityAt(0.15), 1e-6);
}

TEST(SearchMotion, ReturnStyles) {
  const _SearchMove open = opened();
  const double rest = doneTime(open);
  const _SearchMove morph = nextSearchMove(open, rest, false, _SearchReturn::morph);
  EXPECT_NEAR(morph.at(0.02).glyphShown, 1, kNear);
  EXPECT_NEAR(morph.at(0.62).searchOverBar, 1, kNear);
  // Half gone 0.04 s after it was still full at 0.62.
  EXPECT_NEAR(morph.at(0.66).searchOverBar, 0.5, kNear);
  EXPECT_NEAR(morph.at(0.51).leadSwell, 0.8, kNear);  // the bump's peak
  EXPECT_LT(morph.at(0.45).leadSwell, 0.8);
  EXPECT_LT(morph.at(0.57).leadSwell, 0.8);
  EXPECT_NEAR(morph.at(0.51).pillSwell, morph.at(0.51).leadSwell, kNear);

  const _SearchMove droplet = nextSearchMove(open, rest, false, _SearchReturn::droplet);
  EXPECT_NEAR(droplet.at(0).scale, 0.25, kNear);
  EXPECT_NEAR(droplet.at(0.31).scale, 0.25, kNear);
  // Looks from 0.31 on, where the scale still has its starting value of 0.25.
  double largest = 0;
  for (double t = 0.31; t < 0.8; t += 0.001) largest = std::max(largest, droplet.at(t).scale);
  EXPECT_GT(largest, 1.0);  // the droplet spring's overshoot
  EXPECT_NEAR(droplet.at(doneTime(droplet)).scale, 1, kNear);

  const _SearchMove pinch = nextSearchMove(open, rest, false, _SearchReturn::pinch);
  EXPECT_NEAR(pinch.at(0).shift, 0.46, kNear);
  EXPECT_NEAR(pinch.at(0).scale, 0, kNear);
  EXPECT_NEAR(pinch.at(0.2).homing, 1, kNear);
  // Half at 0.405 and zero at 0.41 mean a very steep drop: a straight line through both points
  // would start from 1 at 0.40.
  EXPECT_NEAR(pinch.at(0.405).homing, 0.5, kNear);
  EXPECT_NEAR(pinch.at(0.41).homing, 0, kNear);

  const _SearchMove group = nextSearchMove(open, rest, false, _SearchReturn::group);
  // In this style the lead has no timing of its own and comes back together with the other
  // actions.
  for (double t : {0.1, 0.2, 0.25})
    EXPECT_NEAR(group.at(t).leadUnderSearch, group.at(t).actionsUnderSearch, kNear) << t;
}

TEST(SearchOrigin, PairShrinksOntoThePartner) {
  const double e = 44;
  // Two buttons of 44 side by side, from 100 to 188. The shape starts as the whole pair and ends
  // as the half that is not the search button.
  const QRectF lead(100, 14, 88, 44);
  // The search button is the pair's first (left) half.
  const _SearchOrigin left = _SearchOrigin::of(lead, QRectF(100, 14, 44, 44), QRectF(20, 14, 44, 44), e);
  EXPECT_FALSE(left.alone);
  EXPECT_EQ(left.start, QRectF(QPointF(144 - 44, 14), QPointF(188, 58)));
  EXPECT_EQ(left.end, QRectF(QPointF(144, 14), QPointF(188, 58)));
  EXPECT_EQ(left.leading, std::optional<QRectF>(QRectF(20, 14, 44, 44)));
  // The right half.
  const _SearchOrigin right = _SearchOrigin::of(lead, QRectF(144, 14, 44, 44), std::nullopt, e);
  EXPECT_EQ(right.start, QRectF(QPointF(100, 14), QPointF(188, 58)));
  EXPECT_EQ(right.end, QRectF(QPointF(100, 14), QPointF(144, 58)));
  // Halfway, the right edge lies between 188 and 144, at 166, while the left edge stays at 100.
  EXPECT_EQ(right.at(0.5), QRectF(QPointF(100, 14), QPointF(166, 58)));
  // Alone.
  const _SearchOrigin alone = _SearchOrigin::of(QRectF(300, 14, 44, 44), std::nullopt, std::nullopt, e);
  EXPECT_TRUE(alone.alone);
  EXPECT_EQ(alone.toField(), 0);
  // The distance runs from centre to centre: 500 + 100 for the field and 300 + 22 for the button,
  // so 278. Without a field it is zero.
  EXPECT_EQ(alone.withField(QRectF(500, 14, 200, 44)).toField(), 600 - 322);
}

}  // namespace
}  // namespace ov
