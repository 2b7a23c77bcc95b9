// The live status deck's arithmetic and its memory: poses, slots of a cycling stack, drags,
// wheel steps, the front card's place in the route, and how the deck follows a changing list.
#include <gtest/gtest.h>

#include "app/features/dashboard/live_status_deck_model.h"

namespace ov {
namespace {

using std::chrono::milliseconds;

// Compares field by field with a tolerance, because poses between the whole depths come from
// floating-point interpolation. The text names the failing row.
void expectPose(const LiveStatusPose& got, const LiveStatusPose& want, const char* what) {
  EXPECT_NEAR(got.opacity, want.opacity, 1e-9) << what;
  EXPECT_NEAR(got.tilt, want.tilt, 1e-9) << what;
  EXPECT_NEAR(got.turn, want.turn, 1e-9) << what;
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
  EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

// Whole depths from -1 to 3 have fixed poses, and a depth between two of them is a linear mix: at
// 2.5 the opacity is halfway from 0.85 to 0, which is 0.425. Depths outside the range take the
// pose of the nearest end.
TEST(LiveStatusDeckPoses, RowsAndWhatLiesBetweenThem) {
  struct Case {
    double depth;
    LiveStatusPose pose;
    const char* what;
  } cases[] = {
      {-1, {0, -14, 0, 0, 110, 80}, "fallen out"},
      {0, {1, 0, 0, 0, 0, 0}, "front"},
      {1, {1, 14, 8, -10, -44, -70}, "second"},
      {2, {0.85, 24, -8, 10, -92, -140}, "third"},
      {3, {0, 32, 0, 0, -120, -220}, "hidden"},
      {0.5, {1, 7, 4, -5, -22, -35}, "halfway back"},
      {2.5, {0.425, 28, -4, 5, -106, -180}, "between third and hidden"},
      {-0.5, {0.5, -7, 0, 0, 55, 40}, "halfway out"},
      {-3, {0, -14, 0, 0, 110, 80}, "clamped in front"},
      {7, {0, 32, 0, 0, -120, -220}, "clamped behind"},
  };
  for (const Case& c : cases) expectPose(_poseAt(c.depth), c.pose, c.what);
  // Only the exact front pose counts as identity; a card a hundredth of a step away still has a
  // transform to apply.
  EXPECT_TRUE(_poseAt(0).isIdentity());
  EXPECT_FALSE(_poseAt(0.01).isIdentity());
}

TEST(LiveStatusDeckPoses, SlotsOfACyclingStack) {
  // Two cards, the deck moving from 0 to 1: the first card falls out twice as fast, reaching the
  // exit halfway, then comes back in at the back, fading in, and ends at depth 1.
  struct Case {
    // The card's place less the deck's position, so it turns negative as the deck moves past the
    // card.
    double r;
    int count;
    double depth;
    double opacity;
  } cases[] = {
      {0, 2, 0, 1},
      {-0.25, 2, -0.5, 0.5},
      {-0.5, 2, -1, 0},
      {-0.75, 2, 1.5, 0.5 * 0.925},
      {-1, 2, 1, 1},
      {1, 2, 1, 1},
      {0.15, 1, 0.15, 1},  // a lone card does not cycle
      {-0.6, 1, -0.6, 0.4},
      {3, 5, 3, 0},  // the fourth of five stands hidden
      {-1, 5, 4, 0},  // the card gone round is behind the fourth
  };
  // At r = -0.75 of two, the card is halfway through its return from depth 2 to depth 1, so it
  // stands at 1.5. The pose there has opacity 0.925, and the half-finished fade multiplies it by
  // 0.5.
  for (const Case& c : cases) {
    const LiveStatusSlot slot = _slotOf(c.r, c.count);
    EXPECT_NEAR(slot.depth, c.depth, 1e-9) << c.r << " of " << c.count;
    EXPECT_NEAR(slot.pose.opacity, c.opacity, 1e-9) << c.r << " of " << c.count;
  }
}

// Where a card stands decides how it leaves. At depth 1 it keeps its whole pose and loses only its
// opacity; at 0.2 it counts as the front card and takes the pose at -1. The limits are strict:
// front means less than half a step either way, and drawn means strictly between -1 and 3, where
// both end poses are fully transparent.
TEST(LiveStatusDeckPoses, LeavingCardsFadeInPlaceOrFallOut) {
  const LiveStatusSlot behind{1, _poseAt(1)};
  LiveStatusSlot faded = behind;
  faded.pose.opacity = 0;
  EXPECT_EQ(_exitOf(behind), faded);
  EXPECT_EQ(_exitOf(LiveStatusSlot{0.2, _poseAt(0.2)}), (LiveStatusSlot{-1, _poseAt(-1)}));
  EXPECT_TRUE(isFrontDepth(0.49));
  EXPECT_FALSE(isFrontDepth(0.5));
  EXPECT_FALSE(isFrontDepth(-0.5));
  EXPECT_FALSE(isDrawnDepth(-1));
  EXPECT_FALSE(isDrawnDepth(3));
  EXPECT_TRUE(isDrawnDepth(2.99));
}

// Distance must exceed 60 px or speed 700 px/s; reaching the limit exactly is not enough. The sign
// gives the direction, and a longer drag still moves one card.
TEST(LiveStatusDeckGestures, OneDragMovesTheDeckByOneCardAtMost) {
  struct Case {
    double dy;
    double velocity;  // px/s
    double target;
  } cases[] = {
      {61, 0, 1},     // a slow swipe past 60 px
      {59, 701, 1},   // a fling
      {59, 700, 0},   // neither
      {60, 0, 0},
      {500, 0, 1},    // however far
      {-61, 0, -1},
      {-59, -701, -1},
      {10, -800, -1},  // a fling upwards beats a short drag down
  };
  for (const Case& c : cases) EXPECT_EQ(dragSettleTarget(0, c.dy, c.velocity), c.target) << c.dy << " at " << c.velocity;
  // The target counts from where the drag began: 3 plus one card is 4.
  EXPECT_EQ(dragSettleTarget(3, 61, 0), 4);
  // A drag of 220 px equals one card. For a lone card the result is damped: 110 / 220 × 0.3 =
  // 0.15.
  EXPECT_DOUBLE_EQ(dragPosition(0, 220, 2), 1);
  EXPECT_DOUBLE_EQ(dragPosition(0, 110, 1), 0.15);  // a lone card gives 30 %
  // A lone card has nowhere to go, so its target returns to 0. With more cards the position is not
  // wrapped into the list: -4 of three stays -4, and indexOf turns a page into a list index
  // separately.
  EXPECT_EQ(settleTarget(1, 1), 0);
  EXPECT_EQ(settleTarget(-4, 3), -4);
}

// The quiet time runs from the last event that moved the deck, so the caller must store the time
// only when a step comes back. A delta of 4 still gives a single step.
TEST(LiveStatusDeckGestures, WheelEventsNeedQuietAndAWholeStep) {
  std::optional<milliseconds> last;
  int moves = 0;
  // Events 300 ms apart: every second one moves the deck (each counted one restarts the quiet).
  for (int i = 0; i < 6; ++i) {
    const milliseconds at(1000 + 300 * i);
    if (auto step = wheelStep(last, at, 4)) {
      EXPECT_EQ(*step, 1);
      last = at;
      ++moves;
    }
  }
  // Events at 1000, 1600 and 2200 ms count. Those at 1300, 1900 and 2500 come only 300 ms after a
  // counted one, under the 350 required.
  EXPECT_EQ(moves, 3);
  EXPECT_EQ(wheelStep(milliseconds(0), milliseconds(350), 1), 1);
  EXPECT_EQ(wheelStep(milliseconds(0), milliseconds(349), 1), std::nullopt);
  // The sign of the delta picks the direction, and its size must reach 1, so 0.9 does nothing even
  // with no earlier event.
  EXPECT_EQ(wheelStep(std::nullopt, milliseconds(0), -1.5), -1);
  EXPECT_EQ(wheelStep(std::nullopt, milliseconds(0), 0.9), std::nullopt);
}

TEST(LiveStatusDeckRoute, TheFrontCardsPlace) {
  const QRectF anchor(1180, 8, 44, 44);
  struct Case {
    const char* what;
    bool mobile;
    QSizeF size;
    QMarginsF padding;
    QRectF expected;
  } cases[] = {
      {"below the button", false, {1280, 720}, {}, {920, 108, 320, 300}},
      {"kept above the bottom padding", false, {1280, 400}, {0, 0, 0, 20}, {920, 64, 320, 300}},
      {"narrower than the card", false, {300, 720}, {}, {0, 108, 320, 300}},
      {"centred on a phone", true, {400, 800}, {0, 40, 0, 0}, {40, 270, 320, 300}},
      {"kept 24 px from the right edge", true, {360, 800}, {}, {16, 250, 320, 300}},
  };
  // On a wide window the card ends 40 px from the right edge and starts 56 px below the anchor's
  // bottom: 1280 - 40 - 320 = 920 and 52 + 56 = 108. With 400 of height and 20 of padding the top
  // is pulled up to 400 - 20 - 16 - 300 = 64. On the phone the top padding shifts the centre: 40 +
  // (760 - 300) / 2 = 270.
  for (const Case& c : cases) EXPECT_EQ(liveStatusFrontRect(c.mobile, c.size, c.padding, anchor), c.expected) << c.what;
  // Maps a point to a range of -1 to 1 on each axis, with the middle of the area at 0.
  EXPECT_EQ(alignmentOf(QPointF(1080, 258), QSizeF(1280, 720)), QPointF(2 * 1080.0 / 1280 - 1, 2 * 258.0 / 720 - 1));
  EXPECT_EQ(alignmentOf(QPointF(640, 360), QSizeF(1280, 720)), QPointF(0, 0));
  EXPECT_EQ(liveStatusPreviewAnchor(QSizeF(1280, 720), 30), QRectF(1220, 38, 44, 44));
}

// ---- following the list (a live list holds one status of each kind)

const LiveStatus kStopped = CoreLiveStatus{CoreStatus::disconnected};
// The core's states share one key, so the deck treats a change between them as the same card with
// new content.
const LiveStatus kStarting = CoreLiveStatus{CoreStatus::connecting};
const LiveStatus kRunning = CoreLiveStatus{CoreStatus::connected};
const LiveStatus kReady = UpdateStatus{UpdateReady{"v2", "x"}};
const LiveStatus kConsent = MitmConsentStatus{{"Ads"}};

UpdateStatus downloading(qint64 received) { return UpdateStatus{UpdateDownloading{"v2", received, 100}}; }

// Matches by key and by whether the card is leaving, not by content. The pointer refers into the
// given list, so the caller must keep that list alive while using it.
const LiveStatusLayoutEntry* entryOf(const QList<LiveStatusLayoutEntry>& entries, const LiveStatus& status, bool leaving = false) {
  for (const LiveStatusLayoutEntry& e : entries)
    if (e.leaving == leaving && LiveStatusExt::keyOf(e.status) == LiveStatusExt::keyOf(status)) return &e;
  return nullptr;
}

// The model does not own the animated position; the fixture holds it as the view would. After
// settle a test has to set the position itself, or the next layout is computed from the old place.
class DeckModelTest : public ::testing::Test {
 protected:
  // Follows a list and runs what the view does with the answer: jumps the position.
  LiveStatusDeckModel::Followed follow(const QList<LiveStatus>& list, bool animationsDisabled = false) {
    const auto f = model.follow(list, position, 1, animationsDisabled);
    if (f.jumpTo) position = *f.jumpTo;
    return f;
  }
  LiveStatusDeckModel model;
  double position = 0;
};

// The running core moves from index 1 to 2 when a status is inserted before it, so the page moves
// along to keep it in front. The new card at index 0 is then next in the cycle and ends at depth
// 1.
TEST_F(DeckModelTest, ANewStatusBeforeTheFrontFadesInBehindIt) {
  follow({kReady, kRunning});
  ASSERT_EQ(model.settle(1), 1);
  position = 1;
  const auto f = follow({kConsent, kReady, kRunning});
  EXPECT_TRUE(f.startsReflow);
  EXPECT_EQ(model.page(), 2);  // the running core stays in front
  const auto start = model.layout(position, 0);
  EXPECT_NEAR(entryOf(start, kRunning)->slot.depth, 0, 1e-9);
  EXPECT_EQ(entryOf(start, kConsent)->slot.pose.opacity, 0);  // fading in
  const auto end = model.layout(position, 1);
  EXPECT_NEAR(entryOf(end, kConsent)->slot.depth, 1, 1e-9);
  EXPECT_NEAR(entryOf(end, kConsent)->slot.pose.opacity, 1, 1e-9);
}

// The ready update stood at index 1, and the running core takes over that index when it goes. The
// lost card stays in the layout as a leaving entry even at the end of the reflow; endReflow is
// what drops it.
TEST_F(DeckModelTest, TheFrontStatusGoneFallsOutAndTheNextComesForward) {
  follow({kConsent, kReady, kRunning});
  model.settle(1);
  position = 1;  // the ready update in front
  const auto f = follow({kConsent, kRunning});
  EXPECT_TRUE(f.startsReflow);
  EXPECT_EQ(model.indexOf(model.page()), 1);
  EXPECT_EQ(model.frontKey(), LiveStatusExt::keyOf(kRunning));
  ASSERT_EQ(model.leaving().size(), 1);
  const auto end = model.layout(position, 1);
  const LiveStatusLayoutEntry* gone = entryOf(end, kReady, true);
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->slot.depth, -1);
  EXPECT_EQ(gone->slot.pose.opacity, 0);
  EXPECT_NEAR(entryOf(end, kRunning)->slot.depth, 0, 1e-9);
  model.endReflow();
  EXPECT_TRUE(model.leaving().isEmpty());
  EXPECT_FALSE(model.isReflowing());
}

// Here the consent card is in front and the ready update one step behind it, so it keeps depth 1
// while its opacity goes to 0.
TEST_F(DeckModelTest, AStatusGoneFromBehindFadesWhereItStands) {
  follow({kConsent, kReady, kRunning});
  follow({kConsent, kRunning});
  const auto end = model.layout(position, 1);
  const LiveStatusLayoutEntry* gone = entryOf(end, kReady, true);
  ASSERT_NE(gone, nullptr);
  EXPECT_NEAR(gone->slot.depth, 1, 1e-9);
  EXPECT_EQ(gone->slot.pose.opacity, 0);
}

// The core's card changes index from 0 to 1 as well as state. In a cycle of two, the other card is
// one step behind either way, so no depth may differ at any moment of the reflow.
TEST_F(DeckModelTest, TheCoreConnectingKeepsItsCardInFrontAndNothingMoves) {
  follow({kStarting, kReady});
  const auto before = model.layout(position, 1);
  follow({kReady, kRunning});
  EXPECT_EQ(model.indexOf(model.page()), 1);
  for (double t : {0.0, 0.5, 1.0}) {
    const auto now = model.layout(position, t);
    EXPECT_NEAR(entryOf(now, kRunning)->slot.depth, entryOf(before, kStarting)->slot.depth, 1e-9) << t;
    EXPECT_NEAR(entryOf(now, kReady)->slot.depth, entryOf(before, kReady)->slot.depth, 1e-9) << t;
  }
}

TEST_F(DeckModelTest, ProgressKeepsTheKeysAndStartsNoReflow) {
  follow({downloading(10), kRunning});
  const auto f = follow({downloading(20), kRunning});
  EXPECT_FALSE(f.startsReflow);
  EXPECT_FALSE(f.jumpTo);
  // The kept key must not keep the old content: the stored status has to show the new byte count.
  EXPECT_EQ(std::get<UpdateDownloading>(std::get<UpdateStatus>(model.statuses()[0]).download).received, 20);
}

// Removing the front status would normally start a reflow; with animations disabled the new list
// simply applies.
TEST_F(DeckModelTest, AnEmptyListClosesAndDisabledAnimationsSkipTheReflow) {
  follow({kStopped, kReady});
  EXPECT_FALSE(follow({kReady}, true).startsReflow);
  EXPECT_TRUE(follow({}).closes);
}

// The question is held by key, but the key alone does not keep it open. An unchanged status leaves
// it standing; a core that goes from connected to disconnected drops it.
TEST_F(DeckModelTest, TheQuestionGoesWithItsConfirmationKind) {
  follow({kRunning});
  model.ask(LiveStatusExt::keyOf(kRunning));
  EXPECT_FALSE(follow({kRunning}).dropsQuestion);
  EXPECT_TRUE(model.isAsking(kRunning));
  // The core disconnects: same key, no question any more.
  EXPECT_TRUE(follow({kStopped}).dropsQuestion);
  EXPECT_FALSE(model.isAsking());
}

// 61 px is only about 0.28 of a card, yet it passes the 60 px limit and settles on page 1. That
// page is looked up in the list as it is when the drag ends, so the consent card inserted
// meanwhile comes to the front.
TEST_F(DeckModelTest, DragsSettleByOneAndALoneCardSpringsBack) {
  follow({kReady, kRunning});
  model.startDrag();
  EXPECT_DOUBLE_EQ(model.updateDrag(61), 61.0 / 220);
  // The list changing during a drag does not move the deck.
  EXPECT_FALSE(follow({kReady, kConsent, kRunning}).jumpTo);
  EXPECT_EQ(model.endDrag(0), 1);
  EXPECT_EQ(model.frontKey(), LiveStatusExt::keyOf(kConsent));
  EXPECT_EQ(model.endDrag(0), std::nullopt);  // no drag any more

  // Neither a strong fling nor a step moves a single card off position 0; the drag only gives way
  // a little.
  LiveStatusDeckModel lone;
  lone.follow({kRunning}, 0, 1, false);
  lone.startDrag();
  EXPECT_DOUBLE_EQ(lone.updateDrag(110), 0.15);
  EXPECT_EQ(lone.endDrag(5000), 0);
  EXPECT_EQ(lone.step(1), 0);
}

// The five cards stand at depths 0 to 4, and those at 3 and 4 are left out because they are not
// drawn. Going from deepest to front lets each nearer card cover the ones behind it.
TEST_F(DeckModelTest, FiveStatusesShowThreeDepths) {
  follow(liveStatusSamples().mid(0, 5));
  QList<double> depths;
  for (const auto& e : model.paintOrder(position, 1)) depths.append(e.slot.depth);
  EXPECT_EQ(depths, (QList<double>{2, 1, 0}));  // deepest first
}

}  // namespace
}  // namespace ov
