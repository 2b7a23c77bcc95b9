/*
 * Checks that a row subclass can change the paint order while its layout stays the base row's.
 * Each swatch appends its id to a shared vector as it paints, so the vector shows both the order
 * and whether anything repainted. A press is hit tested from the view and handed to every entry on
 * the path; the row then finds the child under the point and asks for a repaint, and the next
 * frame paints that child last.
 */
#include "toolkit/rendering/flex.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/rendering/view.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// A fixed-size box that notes when it paints.
class Swatch final : public RenderBox {
 public:
  Swatch(int id, std::vector<int>& painted) : id(id), _painted(painted) {}
  int id;
  void paint(PaintingContext&, QPointF) override { _painted.push_back(id); }

 protected:
  void performLayout() override { setSize(boxConstraints().constrain({50, 30})); }
  bool hitTestSelf(QPointF) override { return true; }

 private:
  std::vector<int>& _painted;
};

// A row that paints the child last pressed above the others, the way a strip of joined buttons
// lifts the one under the finger. Layout and hit testing stay the row's.
class RaisedRow final : public RenderFlex {
 public:
  RaisedRow() : RenderFlex(Axis::horizontal) {}
  RenderBox* raised = nullptr;

  // The entry's transform maps the global position into the row's space, where the child offsets
  // apply. Right and bottom edges are excluded, so a point on the border of two touching children
  // belongs to the later one alone. A press that matches no child leaves the raised one as it was.
  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override {
    if (event.type != PointerEventType::down) return;
    const QPointF local = entry.transform.map(event.position);
    for (auto* c : _children) {
      const QPointF o = c->parentDataAs<BoxParentData>()->offset;
      const QRectF r(o, c->size());
      if (local.x() >= r.left() && local.x() < r.right() && local.y() >= r.top() && local.y() < r.bottom()) {
        if (raised != c) {
          raised = c;
          markNeedsPaint();
        }
        return;
      }
    }
  }
  void paint(PaintingContext& context, QPointF offset) override {
    for (auto* c : _children)
      if (c != raised) context.paintChild(*c, offset + c->parentDataAs<BoxParentData>()->offset);
    if (raised) context.paintChild(*raised, offset + raised->parentDataAs<BoxParentData>()->offset);
  }
  // Cleared before the base class unlinks the child, or paint would go on drawing one the row no
  // longer has.
  void removeChildRenderObject(RenderObject* child) override {
    if (child == raised) raised = nullptr;
    RenderFlex::removeChildRenderObject(child);
  }
};

}  // namespace

TEST(FlexSubclassTest, RowSubclassKeepsTheRowLayoutAndAddsItsOwnPaintOrder) {
  PipelineOwner pipeline;
  RenderView view;
  view.setConfiguration({{400, 400}, 1.0});
  view.prepareInitialFrame(pipeline);
  std::vector<int> painted;
  Swatch a(0, painted), b(1, painted), c(2, painted);
  RaisedRow row;
  row.setSpacing(3);
  row.setMainAxisSize(MainAxisSize::min);
  row.setCrossAxisAlignment(CrossAxisAlignment::start);
  RenderPositionedBox loose(Alignment::topLeft());
  view.setChild(&loose);
  loose.setChild(&row);
  row.insert(&a);
  row.insert(&b, &a);
  row.insert(&c, &b);
  auto frame = [&] {
    // Emptied first, so a frame that repaints no swatch leaves an empty list.
    painted.clear();
    pipeline.flushLayout();
    pipeline.flushCompositingBits();
    pipeline.flushPaint();
  };
  auto press = [&](QPointF at) {
    HitTestResult r;
    view.hitTestRoot(r, at);
    PointerEvent e;
    e.type = PointerEventType::down;
    e.position = at;
    for (const auto& entry : r.path()) entry.target->handleEvent(e, entry);
  };
  frame();
  // Three children of 50 and two gaps of 3 make 156.
  EXPECT_EQ(row.size(), QSizeF(156, 30));
  EXPECT_EQ(b.parentDataAs<BoxParentData>()->offset, QPointF(53, 0));
  EXPECT_EQ(c.parentDataAs<BoxParentData>()->offset, QPointF(106, 0));
  EXPECT_EQ(painted, (std::vector<int>{0, 1, 2}));

  struct Case {
    const char* name;
    QPointF at;
    RenderBox* raised;
    std::vector<int> order;  // empty: no repaint
  };
  // The cases share one row and depend on their order: x = 51 falls in the gap between 50 and 53,
  // so b stays raised from the case before.
  const Case cases[] = {
      {"left edge of the middle child is inside it", {53, 10}, &b, {0, 2, 1}},
      {"a gap changes nothing", {51, 10}, &b, {}},
      {"the same child again needs no repaint", {60, 29}, &b, {}},
      {"first child", {0, 0}, &a, {1, 2, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    press(k.at);
    frame();
    EXPECT_EQ(row.raised, k.raised);
    EXPECT_EQ(painted, k.order);
  }
  row.removeChildRenderObject(&a);
  EXPECT_EQ(row.raised, nullptr);
  view.setChild(nullptr);
  loose.setChild(nullptr);
  row.removeAll();
}
