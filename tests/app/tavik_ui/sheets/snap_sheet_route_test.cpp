// Snap sheets as a user meets them: pushed over a page, dragged and flung between detents,
// stepped by the wheel, dismissed by the barrier, Escape or a downward fling, stacked over one
// another, and handing drags over to the content that scrolls inside them.
#include "app/tavik_ui/sheets/sheet_scroll.h"
#include "app/tavik_ui/sheets/snap_sheet.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include "probe.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

const QColor kTint(0, 0, 0, 100);

class SheetFixture : public ::testing::Test {
 protected:
  ~SheetFixture() override { tk::FocusManager::instance().rootScope().requestFocus(); }

  void SetUp() override {
    auto page = std::make_shared<tk::PageRoute>([this](tk::BuildContext&) { return tk::make<Probe>(&caller); });
    tester.pumpWidget(tk::make<Theme>(ThemeData::create(),
                                      tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page},
                                                              std::make_shared<tk::UniqueKey>())));
    nav = tester.findState<tk::NavigatorState>();
  }

  // A sheet whose content is one box filling its room, or what `content` builds.
  std::shared_ptr<SnapSheetRoute> open(std::vector<double> detents = {0.5625, 0.9}, SnapSheetRoute::ContentBuilder content = {},
                                       QColor tint = kTint) {
    if (!content)
      content = [this](tk::BuildContext&, std::shared_ptr<tk::ScrollController>) -> tk::WidgetRef {
        return tk::make<tk::SizedBox>(std::nullopt, std::nullopt, nullptr, contentKey);
      };
    auto route = std::make_shared<SnapSheetRoute>(QStringLiteral("Close"), content, tint, std::move(detents));
    closed = false;
    nav->push<int>(route).then([this](const std::optional<int>&) { closed = true; });
    tester.pumpAndSettle();
    return route;
  }
  _RenderSheetViewport* viewport(const SnapSheetRoute& route) const {
    tk::Element* e = tester.find([&](tk::Element& x) {
      auto* v = dynamic_cast<_RenderSheetViewport*>(x.renderObject());
      return v && v->model() == route.model();
    });
    return e ? static_cast<_RenderSheetViewport*>(e->renderObject()) : nullptr;
  }
  // The visible sheet on screen: its top left, width and visible height after scaling.
  QRectF visibleSheet(_RenderSheetViewport& v) const {
    double h = 0;
    const QTransform t = v.placement(&h);
    return t.mapRect(QRectF(0, 0, v.size().width(), h));
  }
  void wheel(QPointF at, double dy, tk::Duration when) {
    tk::PointerEvent e;
    e.type = tk::PointerEventType::scroll;
    e.position = at;
    e.scrollDelta = QPointF(0, dy);
    e.timeStamp = when;
    tk::GestureBinding::instance().handlePointerEvent(e);
  }
  void escape() {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Escape, Qt::NoModifier, {}});
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::up, Qt::Key_Escape, Qt::NoModifier, {}});
  }

  tk::ViewTester tester{QSizeF(400, 1000)};
  tk::BuildContext* caller = nullptr;
  tk::NavigatorState* nav = nullptr;
  tk::KeyRef contentKey = std::make_shared<tk::UniqueKey>();
  bool closed = false;
};

TEST_F(SheetFixture, RestsFloatingAtItsFirstDetentAndDocksAtItsLast) {
  auto route = open();
  _RenderSheetViewport* v = viewport(*route);
  ASSERT_NE(v, nullptr);
  // At the lowest detent it floats: 8 px in from each side and from the bottom edge.
  QRectF r = visibleSheet(*v);
  EXPECT_NEAR(r.left(), 8, 1e-9);
  EXPECT_NEAR(r.right(), 392, 1e-9);
  EXPECT_NEAR(r.top(), 1000 - 562.5, 1e-9);
  EXPECT_NEAR(r.bottom(), 992, 1e-9);
  EXPECT_EQ(route->model()->corners->value(), tk::BorderRadius::circular(28));
  EXPECT_EQ(tester.renderBoxOf(contentKey)->localToGlobal({}), QPointF(8, 437.5));

  tk::PointerTester mouse(tester);
  mouse.drag({200, 700}, {0, -400});
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(route->model()->height(), 900);
  r = visibleSheet(*v);
  EXPECT_NEAR(r.left(), 0, 1e-9);
  EXPECT_NEAR(r.right(), 400, 1e-9);
  EXPECT_NEAR(r.top(), 100, 1e-9);
  EXPECT_NEAR(r.bottom(), 1000, 1e-9);
  EXPECT_EQ(route->model()->corners->value(),
            (tk::BorderRadius{tk::Radius::circular(28), tk::Radius::circular(28), tk::Radius::circular(0), tk::Radius::circular(0)}));
  EXPECT_FALSE(closed);
}

TEST_F(SheetFixture, PresentationRunsOnItsSpringBothWays) {
  auto route = std::make_shared<SnapSheetRoute>(
      QStringLiteral("Close"), [](tk::BuildContext&, auto) { return tk::make<tk::SizedBox>(std::nullopt, std::nullopt); }, kTint);
  nav->push(route);
  tester.pump();  // the sheet's own first frame: built, at rest
  EXPECT_EQ(route->controller()->value(), 0);
  std::vector<double> values;
  for (int i = 0; i < 60 && route->controller()->isAnimating(); ++i) {
    tester.pump(16ms);
    values.push_back(route->controller()->value());
  }
  ASSERT_GE(values.size(), 3u);
  EXPECT_GT(values[1], 0);
  for (size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);
  EXPECT_EQ(values.back(), 1);
  // Critically damped from rest to within 0.001: about 0.6 s of frames.
  EXPECT_GT(values.size(), 30u);
  EXPECT_LT(values.size(), 45u);
  nav->pop();
  tester.pump(16ms);
  tester.pump(16ms);
  EXPECT_LT(route->controller()->value(), 1);
  EXPECT_EQ(route->controller()->status(), tk::AnimationStatus::reverse);
}

TEST_F(SheetFixture, DismissedByBarrierEscapeFlingOrATapJustBelowTheSheet) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Case> cases{
      {"barrier", [this] { tk::PointerTester(tester).tap({200, 100}); }},
      {"escape", [this] { escape(); }},
      {"flingDown", [this] { tk::PointerTester(tester).drag({200, 600}, {0, 350}, 4); }},
      // The visible bottom edge is at 992; 2 px below it is the barrier's.
      {"tapBelowTheEdge", [this] { tk::PointerTester(tester).tap({200, 994}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    ASSERT_FALSE(closed);
    c.act();
    tester.pumpAndSettle();
    EXPECT_TRUE(closed);
    EXPECT_EQ(tester.findByKey(contentKey), nullptr);
  }
  // A tap on the sheet itself, just above its bottom edge, keeps it.
  open();
  tk::PointerTester(tester).tap({200, 990});
  tester.pumpAndSettle();
  EXPECT_FALSE(closed);
}

TEST_F(SheetFixture, ARefusingDismissHandlerKeepsTheSheetPresentedAtItsFirstStop) {
  auto route = open();
  int asked = 0;
  route->dismissHandler->set([&asked] {
    ++asked;
    tk::Completer<tk::Unit> done;
    done.complete();
    return done.future();
  });
  tk::PointerTester(tester).drag({200, 600}, {0, 350}, 4);
  tester.pumpAndSettle();
  tk::PointerTester(tester).tap({200, 100});
  tester.pumpAndSettle();
  escape();
  tester.pumpAndSettle();
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(closed);
  EXPECT_EQ(route->controller()->value(), 1);
  EXPECT_DOUBLE_EQ(route->model()->height(), 562.5);
}

TEST_F(SheetFixture, AWheelTurnMovesTheSheetOneStopPerHalfSecond) {
  auto route = open({0.3, 0.6, 0.9});
  tk::PointerTester mouse(tester);  // keeps hit testing alive for the signals
  const tk::Duration t0 = tester.clock().now();
  wheel({200, 900}, 40, t0);
  wheel({200, 900}, 40, t0 + 300ms);  // within the window of the first: dropped
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(route->model()->height(), 600);
  wheel({200, 900}, 40, t0 + 800ms);  // 500 ms after the last counted one
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(route->model()->height(), 900);
  wheel({200, 900}, -40, t0 + 1400ms);
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(route->model()->height(), 600);
}

TEST_F(SheetFixture, ASheetAboveAnotherDimsLessAndMakesTheLowerOneRecede) {
  auto lower = open();
  tk::PointerTester mouse(tester);
  mouse.drag({200, 700}, {0, -400});
  tester.pumpAndSettle();
  _RenderSheetViewport* lowerViewport = viewport(*lower);
  ASSERT_NE(lowerViewport, nullptr);
  const QRectF alone = visibleSheet(*lowerViewport);

  tk::KeyRef upperKey = std::make_shared<tk::UniqueKey>();
  auto upper = open({0.5625, 0.9}, [upperKey](tk::BuildContext&, auto) -> tk::WidgetRef {
    return tk::make<tk::SizedBox>(std::nullopt, std::nullopt, nullptr, upperKey);
  });
  ASSERT_TRUE(upper->barrierColor);
  EXPECT_EQ(upper->barrierColor->alpha(), qRound(100 * 0.6));
  EXPECT_EQ(lower->barrierColor->alpha(), 100);
  mouse.drag({200, 700}, {0, -400});
  tester.pumpAndSettle();
  ASSERT_DOUBLE_EQ(upper->model()->reach(), 1);
  EXPECT_DOUBLE_EQ(lower->coverReach->value(), 1);
  const QRectF covered = visibleSheet(*lowerViewport);
  EXPECT_NEAR(covered.width() / alone.width(), 1 - 0.0796, 1e-9);
  EXPECT_NEAR(covered.top(), alone.top() - 10, 1e-9);

  // Pushing a page over the lower sheet instead leaves it uncovered.
  nav->pop();
  tester.pumpAndSettle();
  nav->push(std::make_shared<tk::PageRoute>([](tk::BuildContext&) { return tk::make<tk::SizedBox>(std::nullopt, std::nullopt); }));
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(lower->coverReach->value(), 0);
}

TEST_F(SheetFixture, AClearTintStillDismissesThroughAPlainBarrier) {
  auto route = open({0.5625, 0.9}, {}, QColor(0, 0, 0, 0));
  EXPECT_FALSE(route->barrierColor);
  tk::PointerTester(tester).tap({200, 100});
  tester.pumpAndSettle();
  EXPECT_TRUE(closed);
}

// ---- content that scrolls

class SheetScrollFixture : public SheetFixture {
 protected:
  std::shared_ptr<SnapSheetRoute> openList() {
    return open({0.5625, 0.9}, [this](tk::BuildContext&, std::shared_ptr<tk::ScrollController> c) -> tk::WidgetRef {
      controller = c;
      return tk::make<tk::ListView>([](tk::BuildContext&, int) { return tk::make<tk::SizedBox>(std::nullopt, 50.0); }, 100, 50.0,
                                    50, c);
    });
  }
  double pixels() const { return controller->position().pixels(); }
  std::shared_ptr<tk::ScrollController> controller;
};

TEST_F(SheetScrollFixture, PullingUpGrowsTheSheetUntilOpenThenScrollsTheContent) {
  auto route = openList();
  tk::PointerTester finger(tester, tk::PointerDeviceKind::touch);
  // 360 px up: the sheet takes its 337.5 px (in model units, at scale 0.96), the rest scrolls.
  finger.drag({200, 800}, {0, -400}, 20, false);
  EXPECT_DOUBLE_EQ(route->model()->height(), 900);
  EXPECT_GT(pixels(), 0);
  finger.up();
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(route->model()->height(), 900);
}

TEST_F(SheetScrollFixture, PullingDownScrollsBackFirstAndShrinksOnlyFromTheTop) {
  auto route = openList();
  route->model()->settleTowards(1);
  tester.pumpAndSettle();
  controller->jumpTo(200);
  tester.pump();
  tk::PointerTester finger(tester, tk::PointerDeviceKind::touch);
  // Scrolled down: the drag brings the content to its top and the sheet stays.
  finger.drag({200, 300}, {0, 400}, 20);
  tester.pumpAndSettle();
  EXPECT_EQ(pixels(), 0);
  EXPECT_DOUBLE_EQ(route->model()->height(), 900);
  // From the top: the sheet shrinks and the content never scrolls.
  finger.drag({200, 300}, {0, 200}, 20, false);
  EXPECT_EQ(pixels(), 0);
  EXPECT_LT(route->model()->height(), 900 - 150);
  finger.up();
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(route->model()->height(), 562.5);
  EXPECT_FALSE(closed);
}

TEST_F(SheetScrollFixture, WheelStepsOverContentMoveTheSheetAtTheContentsTop) {
  auto route = openList();
  tk::PointerTester mouse(tester);
  const tk::Duration t0 = tester.clock().now();
  wheel({200, 800}, 40, t0);  // not open: the sheet rises instead of the content
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(route->model()->height(), 900);
  EXPECT_EQ(pixels(), 0);
  wheel({200, 800}, 40, t0 + 100ms);  // open: now the content scrolls
  tester.pumpAndSettle();
  EXPECT_GT(pixels(), 0);
  controller->jumpTo(0);
  tester.pump();
  wheel({200, 800}, -40, t0 + 1000ms);  // at the top, upward: the sheet goes down one stop
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(route->model()->height(), 562.5);
}

}  // namespace
}  // namespace tavik
