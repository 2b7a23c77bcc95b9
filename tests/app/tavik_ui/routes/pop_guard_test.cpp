// Back requests on a page: open back layers close first, newest first; then a pop guard's
// handler decides; a guarded page cannot be dragged back.
#include "app/tavik_ui/goo/page_activity.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/pop_scope.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;
using namespace tavik;
using namespace std::chrono_literals;

namespace {

// A page whose layers and guard the test switches on.
struct Screen {
  std::vector<std::string> log;
  bool layerA = false, layerB = false;
  bool active = true;  // the page's activity scope
  std::optional<Completer<bool>> answer;  // the handler's pending answer
  bool guarded = true;
  StatefulBuilder::SetState setState;

  WidgetRef page() {
    return make<StatefulBuilder>([this](BuildContext&, const StatefulBuilder::SetState& set) -> WidgetRef {
      setState = set;
      WidgetRef body = ColoredBox(QColor(Qt::white));
      // A outermost, so opening B inside it keeps A's scope where it is.
      if (layerB) body = make<BackLayerScope>(body, [this] { log.push_back("B closed"), layerB = false; }, valueKey("B"));
      if (layerA) body = make<BackLayerScope>(body, [this] { log.push_back("A closed"), layerA = false; }, valueKey("A"));
      body = make<PageActivityScope>(active, body);
      if (!guarded) return body;
      return make<PopGuard>(
          body,
          [this](BuildContext&) {
            log.push_back("asked");
            answer.emplace();
            return answer->future();
          },
          [this] {
            log.push_back("after pop");
            Completer<Unit> done;
            done.complete();
            return done.future();
          });
    });
  }
};

struct Stage {
  Stage() : tester(QSizeF(800, 600)) {
    MediaQueryData m = tester.mediaData();
    m.refreshRate = 0;
    tester.setMediaData(m);
    tester.pumpWidget(make<Navigator>(std::vector<PageRef>{}, nullptr,
                                      std::vector<RouteRef>{std::make_shared<PageRoute>(
                                          [](BuildContext&) { return ColoredBox(QColor(Qt::gray)); })}));
    nav = tester.findState<NavigatorState>();
    route = std::make_shared<CardPageRoute>([this](BuildContext&) { return screen.page(); });
    nav->push(route);
    tester.pumpAndSettle();
  }
  void open(bool Screen::*layer) {
    screen.setState([&] { screen.*layer = true; });
    tester.pump();
    tester.pump();  // registered at the end of the frame that first sees it
  }
  void back() {
    nav->maybePop();
    tester.pumpAndSettle();
  }
  bool onPage() const { return nav->routes().size() == 2; }
  Screen screen;
  ViewTester tester;
  NavigatorState* nav = nullptr;
  std::shared_ptr<CardPageRoute> route;
};

using Log = std::vector<std::string>;

}  // namespace

TEST(PopGuardTest, LayersCloseNewestFirstThenTheHandlerDecides) {
  Stage s;
  s.open(&Screen::layerA);
  s.open(&Screen::layerB);
  EXPECT_TRUE(s.route->willHandlePopInternally());
  s.back();
  EXPECT_EQ(s.screen.log, (Log{"B closed"}));
  s.back();
  EXPECT_EQ(s.screen.log, (Log{"B closed", "A closed"}));
  EXPECT_TRUE(s.onPage());
  EXPECT_FALSE(s.route->willHandlePopInternally());

  // No layer left: the handler is asked. "No" keeps the page.
  s.back();
  EXPECT_EQ(s.screen.log.back(), "asked");
  s.screen.answer->complete(false);
  s.tester.pumpAndSettle();
  EXPECT_TRUE(s.onPage());
  // "Yes" pops once, then the after-pop step runs.
  s.screen.log.clear();
  s.back();
  s.screen.answer->complete(true);
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.screen.log, (Log{"asked", "after pop"}));
  EXPECT_FALSE(s.onPage());
  EXPECT_EQ(s.nav->routes().size(), 1u);
}

// The usual question: a dialog over the page whose answer, given as the dialog pops, says leave.
// The page goes too, not the dialog a second time.
TEST(PopGuardTest, AnAnswerGivenAsAQuestionRoutePopsLeavesThePage) {
  Stage s;
  s.back();
  ASSERT_TRUE(s.screen.answer);
  auto question = std::make_shared<PageRoute>([](BuildContext&) { return ColoredBox(QColor(Qt::red)); });
  s.nav->push(question).then([&](const RouteResult&) { s.screen.answer->complete(true); });
  s.tester.pumpAndSettle();
  ASSERT_EQ(s.nav->routes().size(), 3u);
  s.nav->pop();  // the question's button
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.nav->routes().size(), 1u) << "question and page both gone";
  EXPECT_EQ(s.screen.log.back(), "after pop");
}

TEST(PopGuardTest, AnAnswerAfterThePageWentPopsNothing) {
  Stage s;
  s.back();
  ASSERT_TRUE(s.screen.answer);
  s.nav->pop();  // a direct pop by code is not asked about
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.nav->routes().size(), 1u);
  s.screen.answer->complete(true);
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.nav->routes().size(), 1u) << "the home page stays";
}

TEST(PopGuardTest, AGuardWithoutHandlerOrAClosedLayerChangesNothing) {
  Stage s;
  s.screen.guarded = false;
  s.open(&Screen::layerA);
  // The layer's scope goes away: its entry is removed quietly.
  s.screen.setState([&] { s.screen.layerA = false; });
  s.tester.pump();
  EXPECT_FALSE(s.route->willHandlePopInternally());
  EXPECT_TRUE(s.screen.log.empty());
  s.back();
  EXPECT_FALSE(s.onPage());
}

TEST(PopGuardTest, AGuardedPageOrOneWithAnOpenLayerIsNotDraggedBack) {
  for (const bool layer : {false, true}) {
    SCOPED_TRACE(layer ? "open layer" : "guard");
    Stage s;
    if (layer) {
      s.screen.guarded = false;
      s.open(&Screen::layerA);
    }
    PointerTester mouse(s.tester);
    mouse.down(QPointF(100, 300));
    s.tester.pump();
    for (int i = 1; i <= 10; ++i) {
      mouse.moveTo(QPointF(100 + 60 * i, 300));
      s.tester.pump(16ms);
    }
    EXPECT_FALSE(s.route->dragBackActive());
    EXPECT_EQ(s.route->animation()->value(), 1);
    mouse.up();
    s.tester.pumpAndSettle();
    EXPECT_TRUE(s.onPage());
  }
}

// A page that stops being active (another navigation page shown) closes its open layer at once
// and keeps no back entry; shown again, the back action leaves the page as usual.
TEST(PopGuardTest, APageThatGoesInactiveClosesItsLayer) {
  Stage s;
  s.screen.guarded = false;
  s.open(&Screen::layerA);
  ASSERT_TRUE(s.route->willHandlePopInternally());
  s.screen.setState([&] { s.screen.active = false; });
  s.tester.pump();
  s.tester.pump();
  EXPECT_EQ(s.screen.log, (Log{"A closed"}));
  EXPECT_FALSE(s.route->willHandlePopInternally());
  s.screen.setState([&] { s.screen.active = true; });
  s.tester.pump();
  s.back();
  EXPECT_EQ(s.screen.log, (Log{"A closed"}));
  EXPECT_FALSE(s.onPage());
}
