#include "app/tavik_ui/focus/page_traversal.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

tk::KeyEvent key(int k) { return tk::KeyEvent{tk::KeyEvent::Type::down, k, Qt::NoModifier, {}}; }

// A shell under the root: a bar across the top (two controls, the second far right), a
// sidebar on the left (three items), and a page scope with a 2x2 grid of controls; a hidden
// page beside it whose scope skips traversal, and a stray node directly under the root.
class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.traversalPolicy = std::make_shared<PageTraversalPolicy>();
    shell.setParent(&manager.rootScope());
    add("bar0", QRectF(220, 0, 100, 40), shell);
    add("bar1", QRectF(900, 0, 60, 40), shell);
    for (int i = 0; i < 3; ++i) add(QStringLiteral("side%1").arg(i), QRectF(0, 60 + i * 100, 200, 40), shell);
    page.setParent(&shell);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) add(QStringLiteral("p%1%2").arg(r).arg(c), QRectF(240 + c * 200, 100 + r * 200, 150, 50), page);
    hidden.setParent(&shell);
    hidden.setSkipTraversal(true);
    add("hidden", QRectF(240, 40, 150, 30), hidden);
    add("stray", QRectF(240, -100, 150, 50), manager.rootScope());
  }
  void add(const QString& name, QRectF rect, tk::FocusNode& parent) {
    auto n = std::make_unique<tk::FocusNode>(name);
    n->rect = [rect] { return rect; };
    n->setParent(&parent);
    nodes[name] = std::move(n);
  }
  QString focused() const { return manager.primaryFocus() ? manager.primaryFocus()->debugLabel : QString(); }
  tk::FocusManager manager;
  tk::FocusScopeNode shell{QStringLiteral("shell")}, page{QStringLiteral("page")}, hidden{QStringLiteral("hidden page")};
  std::map<QString, std::unique_ptr<tk::FocusNode>> nodes;
};

TEST_F(ShellFixture, ArrowsLeaveThePageForTheNearestControlOutside) {
  struct Case {
    const char* from;
    int key;
    const char* to;
  } cases[] = {
      {"p00", Qt::Key_Left, "side0"},  // the sidebar item nearest across (centre 80 vs 125)
      {"p10", Qt::Key_Left, "side2"},
      {"p00", Qt::Key_Up, "bar0"},     // overlaps horizontally; the hidden page's node is skipped
      {"p01", Qt::Key_Up, "p01"},      // nothing overlaps above: Up never jumps sideways
      {"p00", Qt::Key_Right, "p01"},   // inside the page the platform's own search moves
      {"side1", Qt::Key_Right, "p00"}, // from the sidebar into the page (its own scope's search)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
    nodes[c.from]->requestFocus();
    manager.handleKeyEvent(key(c.key));
    EXPECT_EQ(focused(), QString::fromLatin1(c.to));
  }
}

// A sheet over the page (a scope that holds focus) keeps the arrows: from its edge nothing
// outside is searched, neither the page below it nor the sidebar.
TEST_F(ShellFixture, ArrowsNeverLeaveAScopeThatHoldsFocus) {
  tk::FocusScopeNode sheet{QStringLiteral("sheet")};
  sheet.holdsFocus = true;
  sheet.setParent(&page);
  add("s0", QRectF(300, 150, 100, 40), sheet);
  add("s1", QRectF(300, 210, 100, 40), sheet);
  for (const int k : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right}) {
    SCOPED_TRACE(k);
    nodes["s0"]->requestFocus();
    manager.handleKeyEvent(key(k));
    EXPECT_EQ(focused(), QStringLiteral("s0"));
  }
  manager.handleKeyEvent(key(Qt::Key_Down));
  EXPECT_EQ(focused(), QStringLiteral("s1")) << "inside it the arrows still move";
  nodes.erase("s0");
  nodes.erase("s1");
}

TEST_F(ShellFixture, OutwardSearchSkipsInsideAroundHiddenAndTheRootsOwn) {
  auto* policy = static_cast<PageTraversalPolicy*>(shell.traversalPolicy.get());
  // From above the page with nothing in the shell above: the stray node under the root is
  // never searched.
  EXPECT_EQ(policy->findOutside(page, QRectF(240, 0, 150, 10), tk::TraversalDirection::up), nullptr);
  EXPECT_FALSE(page_focus::isOutside(*nodes["p00"], page, shell));    // inside the page
  EXPECT_FALSE(page_focus::isOutside(shell, page, manager.rootScope()));  // around it
  EXPECT_FALSE(page_focus::isOutside(*nodes["hidden"], page, shell)); // on a skipped page
  EXPECT_TRUE(page_focus::isOutside(*nodes["bar0"], page, shell));
}

TEST(NearestInDirectionTest, BandFirstThenAcrossForSidewaysMovesOnly) {
  auto node = [](QRectF r) {
    auto n = std::make_unique<tk::FocusNode>();
    n->rect = [r] { return r; };
    return n;
  };
  const QRectF origin(100, 100, 100, 40);
  auto nearAcross = node(QRectF(260, 110, 40, 40));   // in band, gap 60, centres 10 apart across
  auto farAcross = node(QRectF(260, 80, 40, 30));     // in band, same gap, centre further off
  auto touching = node(QRectF(300, 140, 40, 40));     // only touches the band: not in it
  using D = tk::TraversalDirection;
  EXPECT_EQ(page_focus::nearestInDirection(origin, {farAcross.get(), nearAcross.get()}, D::right), nearAcross.get());
  EXPECT_EQ(page_focus::nearestInDirection(origin, {touching.get()}, D::right), touching.get());  // sideways fallback
  auto below = node(QRectF(300, 200, 40, 40));  // ahead downward but not overlapping horizontally
  EXPECT_EQ(page_focus::nearestInDirection(origin, {below.get()}, D::down), nullptr);
  auto onEdge = node(QRectF(180, 100, 40, 40));  // centre exactly on the right edge: ahead
  EXPECT_EQ(page_focus::nearestInDirection(origin, {onEdge.get()}, D::right), onEdge.get());
}

TEST(SkipTraversalFocusNodeTest, TakesFocusOnlyWhenAsked) {
  tk::FocusManager manager;
  tk::FocusScopeNode scope;
  scope.setParent(&manager.rootScope());
  tk::FocusNode a(QStringLiteral("a"));
  SkipTraversalFocusNode skip(QStringLiteral("skip"));
  tk::FocusNode b(QStringLiteral("b"));
  for (auto [n, x] : {std::pair<tk::FocusNode*, double>{&a, 0}, {&skip, 50}, {&b, 100}}) {
    n->rect = [x] { return QRectF(x, 0, 40, 20); };
    n->setParent(&scope);
  }
  skip.setSkipTraversal(false);  // stays skipped whatever it is set to
  a.requestFocus();
  manager.handleKeyEvent(key(Qt::Key_Tab));
  EXPECT_EQ(manager.primaryFocus(), &b);
  skip.requestFocus();
  EXPECT_EQ(manager.primaryFocus(), &skip);
}

}  // namespace
}  // namespace tavik
