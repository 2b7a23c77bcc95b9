/*
 * Checks which render objects a point hits and where in their own coordinates it lands. The
 * harness owns a 400 by 400 view and its pipeline; a test links render objects under the view,
 * runs a layout, then asks for the hit on one target. Hit testing reads sizes and offsets, so the
 * layout has to come first. One test covers transforms in both directions, the other how a
 * region's behaviour and a rounded clip decide what is hit.
 */
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/rendering/view.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tk;

namespace {

class Target final : public RenderBox {
 public:
  explicit Target(QSizeF s) : preferred(s) {}
  QSizeF preferred;

 protected:
  // The preferred size yields to the incoming constraints, so small targets sit under an align
  // box.
  void performLayout() override { setSize(boxConstraints().constrain(preferred)); }
  bool hitTestSelf(QPointF) override { return true; }
};

struct Harness {
  Harness() {
    view.setConfiguration({{400, 400}, 1.0});
    view.prepareInitialFrame(pipeline);
  }
  void layout() {
    pipeline.flushLayout();
    pipeline.flushCompositingBits();
    pipeline.flushPaint();
  }
  // The local position at which `target` was hit, if it was.
  std::optional<QPointF> hit(QPointF global, const RenderObject* target) {
    HitTestResult r;
    view.hitTestRoot(r, global);
    for (const auto& e : r.path())
      if (e.target == target) return e.transform.map(global);
    return std::nullopt;
  }
  // Declared before the view, so it is destroyed after it.
  PipelineOwner pipeline;
  RenderView view;
};

// Both coordinates are divided by w = 1 - x * sin / depth, so points with positive x grow as they
// near the viewer. For 0.6 and 300, (40, -40) has w = 0.925 and maps to about (35.7, -43.3).
QTransform perspective(double radians, double depth) {
  const double c = std::cos(radians), s = std::sin(radians);
  return QTransform(c, 0, -s / depth, 0, 1, 0, 0, 0, 1);
}

}  // namespace

TEST(HitTesting, FollowsTransformsIncludingPerspective) {
  struct Case {
    const char* name;
    QTransform transform;
    QPointF global;
    std::optional<QPointF> local;
  };
  QTransform rotate;
  rotate.rotate(90);
  const QTransform tilt = perspective(0.6, 300);
  // A point of the target mapped forward gives the expected global position.
  const QPointF tiltedCorner = (QTransform::fromTranslate(-50, -50) * tilt * QTransform::fromTranslate(50, 50) *
                                QTransform::fromTranslate(100, 100))
                                   .map(QPointF(90, 10));
  // The target's corner is at (100, 100) and transforms act about its centre. Scaled by 2, global
  // (110, 110) is (10, 10) from the corner, and (10 - 50) / 2 + 50 = 30. Scaled by 0.5, 190 gives
  // (90 - 50) / 0.5 + 50 = 130, past the target's 100.
  const Case cases[] = {
      {"identity", QTransform(), {110, 120}, QPointF(10, 20)},
      {"scaled up about the centre", QTransform::fromScale(2, 2), {110, 110}, QPointF(30, 30)},
      {"scaled point outside", QTransform::fromScale(0.5, 0.5), {190, 190}, std::nullopt},
      {"rotated quarter turn", rotate, {110, 190}, QPointF(90, 90)},
      {"perspective", tilt, tiltedCorner, QPointF(90, 10)},
  };
  for (const auto& c : cases) {
    Harness h;
    RenderStack stack;
    RenderPadding place(EdgeInsets::only(100, 100));
    RenderPositionedBox align(Alignment::topLeft());
    RenderTransform transform;
    Target target({100, 100});
    h.view.setChild(&stack);
    stack.insert(&place);
    place.setChild(&align);
    align.setChild(&transform);
    transform.setChild(&target);
    transform.setTransform(c.transform);
    transform.setAlignment(Alignment::center());
    h.layout();
    auto local = h.hit(c.global, &target);
    // Checked first, so the expected point can be read below whenever a hit was found.
    ASSERT_EQ(local.has_value(), c.local.has_value()) << c.name;
    if (local) {
      EXPECT_NEAR(local->x(), c.local->x(), 1e-6) << c.name;
      EXPECT_NEAR(local->y(), c.local->y(), 1e-6) << c.name;
    }
    // The paint transform agrees with hit testing.
    if (c.local) {
      const QPointF back = target.localToGlobal(*c.local);
      EXPECT_NEAR(back.x(), c.global.x(), 1e-6) << c.name;
      EXPECT_NEAR(back.y(), c.global.y(), 1e-6) << c.name;
    }
    // These objects are locals declared after the harness and are destroyed before its view, so
    // the links are undone by hand first.
    h.view.setChild(nullptr);
    stack.removeAll();
    place.setChild(nullptr);
    align.setChild(nullptr);
    transform.setChild(nullptr);
  }
}

TEST(HitTesting, BehavioursAndClips) {
  struct Case {
    const char* name;
    HitTestBehavior behavior;
    bool childUnderPoint;
    bool regionHit, lowerHit;
  };
  // A mouse region over a lower sibling; the point is either on the region's child or not.
  const Case cases[] = {
      {"defer, on child", HitTestBehavior::deferToChild, true, true, false},
      {"defer, off child", HitTestBehavior::deferToChild, false, false, true},
      {"opaque, off child", HitTestBehavior::opaque, false, true, false},
      {"translucent, off child", HitTestBehavior::translucent, false, true, true},
  };
  for (const auto& c : cases) {
    Harness h;
    RenderStack stack;
    Target lower({400, 400});
    RenderMouseRegion region;
    RenderPositionedBox align(Alignment::topLeft());
    Target child({50, 50});
    h.view.setChild(&stack);
    stack.insert(&lower);
    // Placed after the lower target, so the region lies on top and its behaviour decides whether
    // the lower one is reached.
    stack.insert(&region, &lower);
    region.setChild(&align);
    align.setChild(&child);
    region.setBehavior(c.behavior);
    h.layout();
    const QPointF p = c.childUnderPoint ? QPointF(10, 10) : QPointF(200, 200);
    EXPECT_EQ(h.hit(p, &region).has_value(), c.regionHit) << c.name;
    EXPECT_EQ(h.hit(p, &lower).has_value(), c.lowerHit) << c.name;
    h.view.setChild(nullptr);
    stack.removeAll();
    region.setChild(nullptr);
    align.setChild(nullptr);
  }
  // A rounded clip excludes its corners from hits.
  Harness h;
  RenderClip clip(RenderClip::Kind::rrect);
  clip.setBorderRadius(BorderRadius::circular(40));
  Target t({400, 400});
  h.view.setChild(&clip);
  clip.setChild(&t);
  h.layout();
  // The corner circle is centred at (40, 40) with radius 40: (3, 3) is about 52 away and outside,
  // (40, 3) is 37 away and inside.
  EXPECT_FALSE(h.hit({3, 3}, &t));
  EXPECT_TRUE(h.hit({40, 3}, &t));
  h.view.setChild(nullptr);
  clip.setChild(nullptr);
}
