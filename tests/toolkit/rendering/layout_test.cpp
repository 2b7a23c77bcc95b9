#include "toolkit/rendering/flex.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/rendering/view.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// A render tree under a view, laid out by its own pipeline.
struct Harness {
  explicit Harness(QSizeF size = {400, 300}) {
    view.setConfiguration({size, 1.0});
    view.prepareInitialFrame(pipeline);
  }
  void layout() {
    pipeline.flushLayout();
    pipeline.flushCompositingBits();
    pipeline.flushPaint();
  }
  PipelineOwner pipeline;
  RenderView view;
};

// A leaf of a fixed preferred size, counting its layouts.
class Leaf final : public RenderBox {
 public:
  explicit Leaf(QSizeF preferred) : preferred(preferred) {}
  QSizeF preferred;
  int layouts = 0;

 protected:
  void performLayout() override {
    ++layouts;
    setSize(boxConstraints().constrain(preferred));
  }
  QSizeF computeDryLayout(const BoxConstraints& c) override { return c.constrain(preferred); }
  double computeMinIntrinsicWidth(double) override { return preferred.width(); }
  double computeMaxIntrinsicWidth(double) override { return preferred.width(); }
  double computeMinIntrinsicHeight(double) override { return preferred.height(); }
  double computeMaxIntrinsicHeight(double) override { return preferred.height(); }
  bool hitTestSelf(QPointF) override { return true; }
};

QPointF offsetOf(RenderBox& b) { return b.parentDataAs<BoxParentData>()->offset; }

}  // namespace

TEST(BoxConstraints, Operations) {
  const BoxConstraints c(10, 100, 20, 200);
  EXPECT_EQ(c.constrain(QSizeF(5, 500)), QSizeF(10, 200));
  EXPECT_EQ(c.deflate(EdgeInsets::all(15)), BoxConstraints(0, 70, 0, 170));
  EXPECT_EQ(c.loosen(), BoxConstraints(0, 100, 0, 200));
  EXPECT_EQ(BoxConstraints(0, 50, 0, 50).enforce(c), BoxConstraints(10, 50, 20, 50));
  EXPECT_EQ(c.tighten(60.0, std::nullopt), BoxConstraints(60, 60, 20, 200));
  EXPECT_TRUE(BoxConstraints::tight(QSizeF(3, 4)).isTight());
  EXPECT_FALSE(BoxConstraints().hasBoundedWidth());
}

TEST(Layout, BasicBoxesUnderConstraints) {
  struct Case {
    const char* name;
    std::function<RenderBox*(std::vector<std::unique_ptr<RenderObject>>&, Leaf*&)> build;
    QSizeF rootSize;
    QPointF leafOffset;  // relative to its parent
    QSizeF leafSize;
  };
  auto keep = [](std::vector<std::unique_ptr<RenderObject>>& pool, auto* p) {
    pool.emplace_back(p);
    return p;
  };
  const Case cases[] = {
      {"padding", [&](auto& pool, Leaf*& leaf) {
         auto* p = keep(pool, new RenderPadding(EdgeInsets::only(10, 20, 30, 40)));
         auto* a = keep(pool, new RenderPositionedBox(Alignment::topLeft()));
         leaf = keep(pool, new Leaf({50, 60}));
         a->setChild(p);
         p->setChild(leaf);
         return a;
       }, {400, 300}, {10, 20}, {50, 60}},
      {"align bottom right", [&](auto& pool, Leaf*& leaf) {
         auto* a = keep(pool, new RenderPositionedBox(Alignment::bottomRight()));
         leaf = keep(pool, new Leaf({50, 60}));
         a->setChild(leaf);
         return a;
       }, {400, 300}, {350, 240}, {50, 60}},
      {"align with factors shrink-wraps", [&](auto& pool, Leaf*& leaf) {
         auto* outer = keep(pool, new RenderPositionedBox(Alignment::topLeft()));
         auto* a = keep(pool, new RenderPositionedBox(Alignment::center()));
         a->setWidthFactor(2.0);
         a->setHeightFactor(1.5);
         leaf = keep(pool, new Leaf({50, 60}));
         outer->setChild(a);
         a->setChild(leaf);
         return outer;
       }, {400, 300}, {25, 15}, {50, 60}},
      {"constrained box clamps the child", [&](auto& pool, Leaf*& leaf) {
         auto* a = keep(pool, new RenderPositionedBox(Alignment::topLeft()));
         auto* c = keep(pool, new RenderConstrainedBox(BoxConstraints(70, 80, 10, 20)));
         leaf = keep(pool, new Leaf({50, 60}));
         a->setChild(c);
         c->setChild(leaf);
         return a;
       }, {400, 300}, {0, 0}, {70, 20}},
      {"flex shares free space", [&](auto& pool, Leaf*& leaf) {
         auto* f = keep(pool, new RenderFlex(Axis::horizontal));
         auto* fixed = keep(pool, new Leaf({100, 10}));
         leaf = keep(pool, new Leaf({1, 10}));
         auto* other = keep(pool, new Leaf({1, 10}));
         f->insert(fixed);
         f->insert(leaf, fixed);
         f->insert(other, leaf);
         leaf->template parentDataAs<FlexParentData>()->flex = 2;
         other->template parentDataAs<FlexParentData>()->flex = 1;
         f->setCrossAxisAlignment(CrossAxisAlignment::start);
         return f;
       }, {400, 300}, {100, 0}, {200, 10}},
      {"stack positions by edges", [&](auto& pool, Leaf*& leaf) {
         auto* s = keep(pool, new RenderStack());
         leaf = keep(pool, new Leaf({10, 10}));
         s->insert(leaf);
         auto* pd = leaf->template parentDataAs<StackParentData>();
         pd->left = 5;
         pd->right = 15;
         pd->bottom = 20;
         return s;
       }, {400, 300}, {5, 270}, {380, 10}},
  };
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<RenderObject>> pool;
    Leaf* leaf = nullptr;
    Harness h;
    RenderBox* root = c.build(pool, leaf);
    h.view.setChild(root);
    h.layout();
    EXPECT_EQ(root->size(), c.rootSize) << c.name;
    EXPECT_EQ(offsetOf(*leaf), c.leafOffset) << c.name;
    EXPECT_EQ(leaf->size(), c.leafSize) << c.name;
    h.view.setChild(nullptr);
  }
}

TEST(Layout, IntrinsicSizes) {
  RenderPadding padding(EdgeInsets::symmetric(10, 5));
  Leaf leaf({40, 30});
  padding.setChild(&leaf);
  EXPECT_EQ(padding.getMinIntrinsicWidth(kInfinity), 60);
  EXPECT_EQ(padding.getMaxIntrinsicHeight(kInfinity), 40);

  RenderFlex row(Axis::horizontal);
  Leaf a({40, 30}), b({25, 50}), flexible({30, 10});
  row.insert(&a);
  row.insert(&b, &a);
  row.insert(&flexible, &b);
  flexible.parentDataAs<FlexParentData>()->flex = 1;
  row.setSpacing(5);
  EXPECT_EQ(row.getMaxIntrinsicWidth(kInfinity), 40 + 25 + 30 + 10);
  EXPECT_EQ(row.getMaxIntrinsicHeight(kInfinity), 50);

  // A stack is as large as its largest unpositioned child, on each axis and for each of the
  // four measures (asked in turn at one extent, so each has its own cache entry).
  RenderStack stack;
  Leaf narrowTall({20, 15}), wideFlat({50, 5}), positioned({500, 500});
  stack.insert(&narrowTall);
  stack.insert(&wideFlat, &narrowTall);
  stack.insert(&positioned, &wideFlat);
  positioned.parentDataAs<StackParentData>()->left = 0;
  EXPECT_EQ(stack.getMinIntrinsicWidth(kInfinity), 50);
  EXPECT_EQ(stack.getMaxIntrinsicWidth(kInfinity), 50);
  EXPECT_EQ(stack.getMinIntrinsicHeight(kInfinity), 15);
  EXPECT_EQ(stack.getMaxIntrinsicHeight(kInfinity), 15);

  RenderParagraph text(QStringLiteral("alpha beta gamma"));
  const double minW = text.getMinIntrinsicWidth(kInfinity), maxW = text.getMaxIntrinsicWidth(kInfinity);
  EXPECT_GT(minW, 0);
  EXPECT_GT(maxW, minW * 2);
  // Laid out at its min intrinsic width it wraps one word per line.
  const QSizeF dry = text.getDryLayout(BoxConstraints(0, minW, 0, kInfinity));
  EXPECT_GE(dry.height(), text.getMinIntrinsicHeight(kInfinity) * 2.5);

  RenderIntrinsicWidth intrinsic;
  Leaf inner({33, 10});
  intrinsic.setChild(&inner);
  intrinsic.setStepWidth(10);
  EXPECT_EQ(intrinsic.getMaxIntrinsicWidth(kInfinity), 40);
  row.removeAll();
  intrinsic.setChild(nullptr);
  padding.setChild(nullptr);
}

TEST(Layout, RelayoutBoundariesAndSettersThatCompare) {
  Harness h;
  RenderPositionedBox align(Alignment::topLeft());
  RenderConstrainedBox fixed(BoxConstraints::tight(QSizeF(100, 100)));
  RenderPadding padding(EdgeInsets::all(4));
  Leaf leaf({10, 10});
  Leaf sibling({5, 5});
  RenderFlex column(Axis::vertical);
  h.view.setChild(&column);
  column.insert(&align);
  column.insert(&sibling, &align);
  align.setChild(&fixed);
  fixed.setChild(&padding);
  padding.setChild(&leaf);
  h.layout();
  const int siblingLayouts = sibling.layouts;
  // Tight constraints make the padding a relayout boundary: a change inside stays inside.
  padding.setPadding(EdgeInsets::all(8));
  EXPECT_TRUE(padding.isRelayoutBoundary());
  EXPECT_TRUE(padding.needsLayout());
  EXPECT_FALSE(fixed.needsLayout());
  EXPECT_FALSE(column.needsLayout());
  h.layout();
  EXPECT_EQ(offsetOf(leaf), QPointF(8, 8));
  EXPECT_EQ(sibling.layouts, siblingLayouts);
  // Setting an equal value marks nothing.
  padding.setPadding(EdgeInsets::all(8));
  EXPECT_FALSE(padding.needsLayout());
  const int leafLayouts = leaf.layouts;
  h.layout();
  EXPECT_EQ(leaf.layouts, leafLayouts);
  h.view.setChild(nullptr);
  column.removeAll();
  align.setChild(nullptr);
  fixed.setChild(nullptr);
  padding.setChild(nullptr);
}

namespace {

// A subtree with a repaint boundary and an effect that always composites, so its compositing
// bits differ from node to node.
struct Subtree {
  RenderFlex row{Axis::horizontal};
  RenderPadding padding{EdgeInsets::all(2)};
  RenderRepaintBoundary boundary;
  RenderOpacity opacity{0.5};
  Leaf leaf{{30, 20}};
  RenderPositionedBox align{Alignment::center()};
  Leaf small{{10, 10}};

  std::vector<RenderBox*> nodes() { return {&row, &padding, &boundary, &opacity, &leaf, &align, &small}; }
  // Each child adopted by a parent that is already in place: the order elements mount in.
  void linkTopDown(RenderPadding& host) {
    host.setChild(&row);
    row.insert(&padding);
    padding.setChild(&boundary);
    boundary.setChild(&opacity);
    opacity.setChild(&leaf);
    row.insert(&align, &padding);
    align.setChild(&small);
  }
  // Put together bottom up while detached, then adopted whole.
  void linkBottomUp(RenderPadding& host) {
    opacity.setChild(&leaf);
    boundary.setChild(&opacity);
    padding.setChild(&boundary);
    align.setChild(&small);
    row.insert(&padding);
    row.insert(&align, &padding);
    host.setChild(&row);
  }
  void unlink() {
    row.removeAll();
    padding.setChild(nullptr);
    boundary.setChild(nullptr);
    opacity.setChild(nullptr);
    align.setChild(nullptr);
  }
};

struct NodeState {
  bool attached, needsLayout, needsPaint, needsCompositing;
  QSizeF size;
  QPointF origin;  // in the view
  bool operator==(const NodeState&) const = default;
};

}  // namespace

// However a subtree reaches the attached tree (child by child, assembled detached, or moved
// from another parent after a frame), the next frame leaves it in the same state.
TEST(Layout, SubtreeArrivingInPiecesWholeOrMovedEndsTheSame) {
  enum class Arrival { topDown, bottomUp, moved };
  std::vector<std::vector<NodeState>> results;
  std::vector<std::vector<bool>> dirtyBeforeLayout, marks;
  for (Arrival arrival : {Arrival::topDown, Arrival::bottomUp, Arrival::moved}) {
    SCOPED_TRACE(int(arrival));
    Harness h;
    RenderFlex column(Axis::vertical);
    RenderPadding first(EdgeInsets::all(3)), second(EdgeInsets::all(3));
    Subtree s;
    h.view.setChild(&column);
    column.insert(&first);
    column.insert(&second, &first);
    if (arrival == Arrival::moved) {
      s.linkTopDown(first);
      h.layout();
      first.setChild(nullptr);
      EXPECT_FALSE(s.leaf.attached());
      second.setChild(&s.row);
    } else if (arrival == Arrival::topDown) {
      s.linkTopDown(second);
    } else {
      s.linkBottomUp(second);
    }
    std::vector<bool> dirty;
    for (RenderBox* n : s.nodes()) {
      EXPECT_TRUE(n->attached());
      EXPECT_GT(n->depth(), n->parent()->depth());
      dirty.push_back(n->needsLayout());
      dirty.push_back(n->needsPaint());
    }
    if (arrival != Arrival::moved) dirtyBeforeLayout.push_back(dirty);
    EXPECT_TRUE(column.needsLayout());
    h.layout();
    std::vector<NodeState> states;
    for (RenderBox* n : s.nodes())
      states.push_back({n->attached(), n->needsLayout(), n->needsPaint(), n->needsCompositing(), n->size(),
                        n->localToGlobal(QPointF())});
    results.push_back(states);
    ASSERT_TRUE(s.boundary.layer());
    EXPECT_TRUE(s.boundary.layer()->parent());
    // A change deep inside marks the same objects whichever way the subtree arrived.
    s.small.preferred = {12, 12};
    s.small.markNeedsLayout();
    std::vector<bool> marked;
    for (RenderBox* n : s.nodes()) marked.push_back(n->needsLayout());
    marked.push_back(column.needsLayout());
    marks.push_back(marked);
    h.layout();
    EXPECT_EQ(s.small.size(), QSizeF(12, 12));
    h.view.setChild(nullptr);
    second.setChild(nullptr);
    s.unlink();
    column.removeAll();
  }
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
  EXPECT_EQ(dirtyBeforeLayout[0], dirtyBeforeLayout[1]);
  EXPECT_EQ(marks[0], marks[1]);
  EXPECT_EQ(marks[0], marks[2]);
  // The change reaches the leaf's parent, but not the boundary's side of the row.
  EXPECT_TRUE(marks[0][5] && marks[0][6]);
  EXPECT_FALSE(marks[0][2] || marks[0][3] || marks[0][4]);
  // The boundary, what lies above it and the half-transparent opacity composite; the rest draw
  // into pictures.
  const std::vector<bool> compositing{true, true, true, true, false, false, false};
  for (size_t i = 0; i < compositing.size(); ++i) EXPECT_EQ(results[0][i].needsCompositing, compositing[i]) << i;
}

// A parent that measured its child's intrinsic size lays out again when the child changes,
// though the child's own layout is a relayout boundary.
TEST(Layout, ChangedChildDropsTheIntrinsicsItsParentUsed) {
  Harness h;
  RenderPositionedBox align(Alignment::topLeft());
  RenderIntrinsicWidth intrinsic;
  Leaf inner({33, 10});
  h.view.setChild(&align);
  align.setChild(&intrinsic);
  intrinsic.setChild(&inner);
  h.layout();
  EXPECT_EQ(intrinsic.size().width(), 33);
  inner.preferred = {47, 10};
  inner.markNeedsLayout();
  EXPECT_TRUE(intrinsic.needsLayout());
  h.layout();
  EXPECT_EQ(intrinsic.size().width(), 47);
  // A box never asked for a measure marks only itself up to its boundary.
  Leaf plain({5, 5});
  RenderConstrainedBox tight(BoxConstraints::tight(QSizeF(20, 20)));
  intrinsic.setChild(&tight);
  tight.setChild(&plain);
  h.layout();
  plain.markNeedsLayout();
  EXPECT_TRUE(plain.needsLayout());
  EXPECT_FALSE(tight.needsLayout());
  h.layout();
  h.view.setChild(nullptr);
  align.setChild(nullptr);
  intrinsic.setChild(nullptr);
  tight.setChild(nullptr);
}
