#include "toolkit/rendering/mouse_tracker.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/rendering/view.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace tk;

namespace {

// A render object of its own (not a mouse region) that follows the mouse: the click cursor
// while interactive, the arrow otherwise; tracked only while attached.
class HoverCard final : public RenderBox, public MouseTrackerAnnotation {
 public:
  explicit HoverCard(QStringList& log) : _log(log) {}
  bool interactive = true;
  bool hovered = false;
  bool deferCursor = false;

  MouseCursor mouseCursor() const override {
    if (deferCursor) return MouseCursor::defer;
    return interactive ? MouseCursor::click : MouseCursor::basic;
  }
  void onMouseEnter(const PointerEvent& e) override {
    hovered = true;
    _log << QStringLiteral("card enter %1,%2").arg(e.localPosition.x()).arg(e.localPosition.y());
  }
  void onMouseHover(const PointerEvent& e) override {
    _log << QStringLiteral("card hover %1,%2").arg(e.localPosition.x()).arg(e.localPosition.y());
  }
  void onMouseExit(const PointerEvent&) override {
    hovered = false;
    _log << QStringLiteral("card exit");
  }
  bool validForMouseTracker() const override { return attached(); }

 protected:
  void performLayout() override { setSize(boxConstraints().constrain({100, 100})); }
  bool hitTestSelf(QPointF) override { return true; }

 private:
  QStringList& _log;
};

PointerEvent mouse(PointerEventType type, QPointF at) {
  PointerEvent e;
  e.kind = PointerDeviceKind::mouse;
  e.type = type;
  e.position = at;
  return e;
}

// A mouse region with the text cursor over the whole view; the card sits in its centre,
// at (150,150)-(250,250).
struct TrackerFixture {
  TrackerFixture() {
    view.setConfiguration({{400, 400}, 1.0});
    view.prepareInitialFrame(pipeline);
    view.setChild(&region);
    region.cursor = MouseCursor::text;
    region.onEnter = [this](const PointerEvent&) { log << QStringLiteral("region enter"); };
    region.onExit = [this](const PointerEvent&) { log << QStringLiteral("region exit"); };
    region.setChild(&centre);
    centre.setChild(card.get());
    tracker.onCursorChanged = [this](MouseCursor c) { cursors.push_back(c); };
    layout();
  }
  ~TrackerFixture() {
    centre.setChild(nullptr);
    region.setChild(nullptr);
    view.setChild(nullptr);
  }
  void layout() {
    pipeline.flushLayout();
    pipeline.flushCompositingBits();
    pipeline.flushPaint();
  }
  // The log since the last call.
  QStringList take() { return std::exchange(log, {}); }

  QStringList log;
  std::vector<MouseCursor> cursors;
  PipelineOwner pipeline;
  RenderView view;
  RenderMouseRegion region;
  RenderPositionedBox centre{Alignment::center()};
  std::unique_ptr<HoverCard> card = std::make_unique<HoverCard>(log);
  MouseTracker tracker{[this](HitTestResult& r, QPointF p) { view.hitTestRoot(r, p); }};
};

}  // namespace

TEST(MouseTrackerTest, CustomAnnotationGetsEnterHoverExitAndSetsTheCursor) {
  TrackerFixture f;
  struct Step {
    const char* name;
    std::function<void(TrackerFixture&)> change;  // applied before the event, if any
    PointerEventType type;
    QPointF at;
    QStringList log;
    MouseCursor cursor;
  };
  const Step steps[] = {
      {"outside the card", nullptr, PointerEventType::hover, {20, 20}, {"region enter"}, MouseCursor::text},
      {"onto the card: outer enters first, positions are local", nullptr, PointerEventType::hover, {160, 170},
       {"card enter 10,20", "card hover 10,20"}, MouseCursor::click},
      {"within the card", nullptr, PointerEventType::hover, {240, 150}, {"card hover 90,0"}, MouseCursor::click},
      {"not interactive: the card's own arrow, not the region's text",
       [](TrackerFixture& x) { x.card->interactive = false; }, PointerEventType::hover, {241, 150},
       {"card hover 91,0"}, MouseCursor::basic},
      {"deferring hands the cursor to the region", [](TrackerFixture& x) { x.card->deferCursor = true; },
       PointerEventType::hover, {242, 150}, {"card hover 92,0"}, MouseCursor::text},
      {"off the card", nullptr, PointerEventType::hover, {300, 300}, {"card exit"}, MouseCursor::text},
      {"back on", [](TrackerFixture& x) { x.card->deferCursor = false; }, PointerEventType::hover, {200, 200},
       {"card enter 50,50", "card hover 50,50"}, MouseCursor::basic},
      {"the pointer leaves the window", nullptr, PointerEventType::exit, {200, 200}, {"card exit", "region exit"},
       MouseCursor::basic},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.change) s.change(f);
    f.tracker.handleEvent(mouse(s.type, s.at));
    EXPECT_EQ(f.take(), s.log);
    if (s.type != PointerEventType::exit) {
      EXPECT_EQ(f.tracker.cursor(), s.cursor);
    }
  }
  EXPECT_FALSE(f.card->hovered);
  // Only changes are reported.
  const std::vector<MouseCursor> changes{MouseCursor::text, MouseCursor::click, MouseCursor::basic,
                                         MouseCursor::text, MouseCursor::basic};
  EXPECT_EQ(f.cursors, changes);
}

TEST(MouseTrackerTest, AnnotationThatLeavesTheTreeGetsItsExitAndNothingAfterDestruction) {
  TrackerFixture f;
  f.tracker.handleEvent(mouse(PointerEventType::hover, {200, 200}));
  ASSERT_TRUE(f.card->hovered);
  f.take();

  // Detached under a still pointer: the next frame's recheck exits it.
  f.centre.setChild(nullptr);
  f.layout();
  f.tracker.updateAllDevices();
  EXPECT_EQ(f.take(), QStringList{"card exit"});
  EXPECT_EQ(f.tracker.cursor(), MouseCursor::text);

  // Entered again, then destroyed while the tracker still remembers it (ASan checks the rest).
  f.centre.setChild(f.card.get());
  f.layout();
  f.tracker.handleEvent(mouse(PointerEventType::hover, {201, 200}));
  EXPECT_EQ(f.take(), (QStringList{"card enter 51,50", "card hover 51,50"}));
  f.centre.setChild(nullptr);
  f.card.reset();
  f.layout();
  f.tracker.handleEvent(mouse(PointerEventType::exit, {201, 200}));
  EXPECT_EQ(f.take(), QStringList{"region exit"});
}
