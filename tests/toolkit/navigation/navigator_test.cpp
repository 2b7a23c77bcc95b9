#include "toolkit/navigation/navigator.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// A page route that logs each lifecycle moment as "<name>.<moment>".
class LoggingRoute final : public PageRoute {
 public:
  LoggingRoute(QString n, std::vector<std::string>& log)
      : PageRoute([](BuildContext&) -> WidgetRef { return make<SizedBox>(100.0, 100.0); }, std::move(n)), log(log) {}
  std::vector<std::string>& log;
  void note(const char* m) { log.push_back(name.toStdString() + "." + m); }
  void install() override { note("install"), PageRoute::install(); }
  TickerFuture didPush() override { return note("didPush"), PageRoute::didPush(); }
  void didAdd() override { note("didAdd"), PageRoute::didAdd(); }
  void didReplace(Route* o) override { note("didReplace"), PageRoute::didReplace(o); }
  bool didPop(const RouteResult& r) override { return note("didPop"), PageRoute::didPop(r); }
  void didComplete(const RouteResult& r) override { note("didComplete"), PageRoute::didComplete(r); }
  void didPopNext(Route* n) override { note("didPopNext"), PageRoute::didPopNext(n); }
  void didChangeNext(Route* n) override { note("didChangeNext"), PageRoute::didChangeNext(n); }
  void didChangePrevious(Route* p) override { note("didChangePrevious"), PageRoute::didChangePrevious(p); }
  void dispose() override { note("dispose"), PageRoute::dispose(); }
};

struct NavFixture {
  // Declared first so it outlives the tester: routes log their disposal while it tears down.
  std::vector<std::string> log;
  ViewTester tester{QSizeF(400, 300)};
  std::shared_ptr<LoggingRoute> home = std::make_shared<LoggingRoute>("home", log);
  NavigatorState* nav = nullptr;
  NavFixture() {
    tester.pumpWidget(make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{home}));
    nav = tester.findState<NavigatorState>();
    log.clear();
  }
  std::shared_ptr<LoggingRoute> route(const char* n) { return std::make_shared<LoggingRoute>(n, log); }
  using Log = std::vector<std::string>;
};

TEST(NavigatorTest, LifecycleMomentsInOrder) {
  NavFixture f;
  auto a = f.route("a");
  std::optional<int> result;
  f.nav->push<int>(a).then([&](const std::optional<int>& v) { result = v; });
  EXPECT_EQ(f.log, (NavFixture::Log{"a.install", "a.didPush", "a.didChangePrevious", "home.didChangeNext"}));
  EXPECT_TRUE(f.nav->isRouteMoving());
  f.tester.pumpAndSettle();
  EXPECT_EQ(f.nav->stateOf(*a), RouteEntryState::present);

  f.log.clear();
  f.nav->pop(42);
  EXPECT_EQ(f.nav->stateOf(*a), RouteEntryState::popping);
  EXPECT_EQ(result, 42);
  f.tester.pumpAndSettle();
  EXPECT_EQ(f.log, (NavFixture::Log{"a.didPop", "a.didComplete", "home.didPopNext", "a.dispose"}));
  EXPECT_EQ(f.nav->stateOf(*a), RouteEntryState::disposed);

  // Replace in place: no transitions; the old route completes and is disposed.
  auto b = f.route("b"), c = f.route("c");
  f.nav->push(b);
  f.tester.pumpAndSettle();
  f.log.clear();
  f.nav->replace(*b, c);
  EXPECT_EQ(f.log, (NavFixture::Log{"c.install", "c.didReplace", "c.didChangePrevious", "home.didChangeNext",
                                     "b.didComplete", "b.dispose"}));
  EXPECT_EQ(f.nav->currentRoute(), c.get());

  // Removing a route below the top tells its neighbours.
  auto d = f.route("d");
  f.nav->push(d);
  f.tester.pumpAndSettle();
  f.log.clear();
  f.nav->removeRoute(*c);
  EXPECT_EQ(f.log, (NavFixture::Log{"c.didComplete", "d.didChangePrevious", "home.didChangeNext", "c.dispose"}));
  EXPECT_EQ(f.nav->routes(), (std::vector<Route*>{f.home.get(), d.get()}));

  // Push-replacement: the old route leaves once the new one has arrived.
  auto e = f.route("e");
  f.log.clear();
  f.nav->pushReplacement(e, 7);
  EXPECT_EQ(f.nav->stateOf(*d), RouteEntryState::removing);
  f.tester.pumpAndSettle();
  EXPECT_EQ(f.log, (NavFixture::Log{"e.install", "e.didPush", "e.didChangePrevious", "home.didChangeNext",
                                     "d.didComplete", "d.dispose"}));
}

TEST(NavigatorTest, PopScopeRefusesAndLocalHistoryPopsFirst) {
  NavFixture f;
  bool canPop = false;
  std::vector<bool> invoked;
  auto guarded = std::make_shared<PageRoute>([&](BuildContext&) -> WidgetRef {
    return make<PopScope>(make<SizedBox>(10.0, 10.0), canPop, [&](bool did, const RouteResult&) { invoked.push_back(did); });
  });
  f.nav->push(guarded);
  f.tester.pumpAndSettle();
  EXPECT_TRUE(f.nav->canPop());
  bool handled = false;
  f.nav->maybePop().then([&](const bool& h) { handled = h; });
  f.tester.pumpAndSettle();
  EXPECT_TRUE(handled);
  EXPECT_EQ(f.nav->currentRoute(), guarded.get());
  EXPECT_EQ(invoked, (std::vector<bool>{false}));

  // A local history entry is popped before the route; then the route goes once allowed.
  canPop = true;
  guarded->changedInternalState();
  f.tester.pump();
  bool removed = false;
  auto local = std::make_shared<LocalHistoryEntry>(LocalHistoryEntry{[&] { removed = true; }});
  guarded->addLocalHistoryEntry(local);
  f.nav->maybePop();
  EXPECT_TRUE(removed);
  EXPECT_EQ(f.nav->currentRoute(), guarded.get());
  f.nav->maybePop();
  f.tester.pumpAndSettle();
  EXPECT_EQ(f.nav->currentRoute(), f.home.get());
  EXPECT_EQ(invoked.back(), true);

  // The first route bubbles: nothing to pop.
  bool popped = true;
  f.nav->maybePop().then([&](const bool& h) { popped = h; });
  EXPECT_FALSE(popped);
  EXPECT_FALSE(f.nav->canPop());
}

TEST(NavigatorTest, ModalBarrierDismissesAndLendsTransitions) {
  NavFixture f;
  auto dialog = std::make_shared<ModalDialogRoute>([](BuildContext&) -> WidgetRef {
    return make<Center>(make<MouseRegion>(make<SizedBox>(50.0, 50.0)));  // opaque to hits
  });
  bool lent = false;
  dialog->delegatedTransition = [&](BuildContext&, AnimationRef<double> secondary, WidgetRef child) -> WidgetRef {
    lent = secondary != nullptr;
    return child;
  };
  std::optional<int> result = 1;
  f.nav->push<int>(dialog).then([&](const std::optional<int>& v) { result = v; });
  f.tester.pumpAndSettle();
  EXPECT_TRUE(lent);  // the home route wrapped its page with the dialog's transition
  EXPECT_DOUBLE_EQ(f.home->secondaryAnimation()->value(), 1.0);
  // The home route stays built below the translucent dialog.
  EXPECT_EQ(dialog->barrierLabel, "Dismiss");

  PointerTester pointer(f.tester, PointerDeviceKind::touch);
  // A drag that starts on the barrier is no tap: the dialog stays.
  pointer.drag({10, 10}, {0, 120});
  f.tester.pumpAndSettle();
  EXPECT_EQ(f.nav->currentRoute(), dialog.get());
  EXPECT_EQ(result, 1);
  // A press on the dialog itself is not the barrier's.
  pointer.tap({200, 150});
  f.tester.pumpAndSettle();
  EXPECT_EQ(f.nav->currentRoute(), dialog.get());

  // A tap on the barrier (outside the dialog) pops it without a result.
  pointer.tap({10, 10});
  f.tester.pumpAndSettle();
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(f.nav->currentRoute(), f.home.get());
  EXPECT_DOUBLE_EQ(f.home->secondaryAnimation()->value(), 0.0);

  // A non-dismissible barrier keeps the route.
  auto sticky = std::make_shared<ModalDialogRoute>([](BuildContext&) -> WidgetRef { return make<SizedBox>(5.0, 5.0); });
  sticky->barrierDismissible = false;
  f.nav->push(sticky);
  f.tester.pumpAndSettle();
  pointer.tap({200, 200});
  f.tester.pumpAndSettle();
  EXPECT_EQ(f.nav->currentRoute(), sticky.get());
}

TEST(NavigatorTest, ADismissibleBarrierIsATappableNodeLessItsClip) {
  NavFixture f;
  auto barrierNode = [&f]() -> std::optional<SemanticsNode> {
    const SemanticsNode tree = buildSemanticsTree(f.tester.view().renderView());
    const SemanticsNode* n = tree.find([](const SemanticsNode& x) { return bool(x.onDismiss); });
    return n ? std::optional<SemanticsNode>(*n) : std::nullopt;
  };
  auto dialog = std::make_shared<ModalDialogRoute>([](BuildContext&) -> WidgetRef { return make<SizedBox>(5.0, 5.0); });
  dialog->barrierLabel = QStringLiteral("Close");
  dialog->barrierTapHint = QStringLiteral("Close the panel");
  auto clip = std::make_shared<ValueNotifier<EdgeInsets>>(EdgeInsets{0, 0, 150, 0});
  dialog->barrierSemanticsClip = clip;
  f.nav->push(dialog);
  f.tester.pumpAndSettle();

  std::optional<SemanticsNode> node = barrierNode();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->label, "Close") << "a node of its own, not merged into the view's";
  EXPECT_EQ(node->hint, "Close the panel");
  EXPECT_TRUE(node->hasTap());
  EXPECT_EQ(node->rect, QRectF(0, 0, 250, 300)) << "the clipped panel is left out";
  clip->setValue(EdgeInsets{10, 20, 400, 0});  // wider than the view: an empty area, never a negative one
  f.tester.pump();
  node = barrierNode();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->rect, QRectF(10, 20, 0, 280));
  clip->setValue(EdgeInsets{});
  f.tester.pump();
  EXPECT_EQ(barrierNode()->rect, QRectF(0, 0, 400, 300));

  // Tapped through accessibility, it pops the route like a click.
  barrierNode()->onTap();
  f.tester.pumpAndSettle();
  EXPECT_EQ(f.nav->currentRoute(), f.home.get());

  // A barrier that cannot dismiss tells nothing.
  auto sticky = std::make_shared<ModalDialogRoute>([](BuildContext&) -> WidgetRef { return make<SizedBox>(5.0, 5.0); });
  sticky->barrierDismissible = false;
  sticky->barrierLabel = QStringLiteral("Close");
  f.nav->push(sticky);
  f.tester.pumpAndSettle();
  EXPECT_FALSE(barrierNode());
  EXPECT_EQ(buildSemanticsTree(f.tester.view().renderView()).findByLabel(QStringLiteral("Close")), nullptr);
}

// A modal route's barrier keeps what lies under it in its overlay from accessibility, as it keeps
// it from the pointer, dismissible or not: the lower page's button and text leave the tree while
// the route is up; what stands beside the navigator stays, and so does the route's own page.
TEST(NavigatorTest, AModalBarrierLeavesWhatLiesUnderItOutOfTheSemanticsTree) {
  auto labelled = [](const char* label, bool container, WidgetRef child) {
    SemanticsProperties p;
    p.label = QString::fromUtf8(label);
    p.onTap = container ? std::function<void()>([] {}) : nullptr;
    auto s = make<Semantics>(p, std::move(child));
    s->container = container;
    return s;
  };
  auto home = std::make_shared<PageRoute>([&](BuildContext&) -> WidgetRef {
    return make<Column>(std::vector<WidgetRef>{labelled("Save", true, make<SizedBox>(100.0, 40.0)),
                                               labelled("Unsaved changes", false, make<SizedBox>(100.0, 20.0))});
  });
  ViewTester tester{QSizeF(400, 300)};
  tester.pumpWidget(make<Row>(std::vector<WidgetRef>{
      labelled("Rail", true, make<SizedBox>(60.0, 300.0)), labelled("Ready", false, make<SizedBox>(10.0, 10.0)),
      make<Expanded>(make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{home}))}));
  auto* nav = tester.findState<NavigatorState>();
  auto has = [&](const char* label) {
    const SemanticsNode tree = buildSemanticsTree(tester.view().renderView());
    return bool(tree.find([&](const SemanticsNode& n) { return n.label.split(u'\n').contains(QString::fromUtf8(label)); }));
  };
  ASSERT_TRUE(has("Save") && has("Unsaved changes"));
  // A route that takes the keyboard is all a reader reaches, beside its navigator too; one that
  // leaves the keyboard where it was (a menu over a field) hides only what its barrier covers.
  const struct {
    bool dismissible, takesKeyboard;
  } cases[] = {{true, true}, {false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dismissible ? "dismissible" : "not dismissible") + (c.takesKeyboard ? "" : ", keyboard left below"));
    auto dialog = std::make_shared<ModalDialogRoute>(
        [&](BuildContext&) -> WidgetRef { return make<Center>(labelled("Confirm", true, make<SizedBox>(50.0, 30.0))); });
    dialog->barrierDismissible = c.dismissible;
    dialog->requestFocus = c.takesKeyboard;
    nav->push(dialog);
    tester.pumpAndSettle();
    EXPECT_FALSE(has("Save"));
    EXPECT_FALSE(has("Unsaved changes")) << "text merged into the node above is left out too";
    EXPECT_TRUE(has("Confirm"));
    EXPECT_EQ(has("Rail"), !c.takesKeyboard) << "beside the navigator";
    EXPECT_EQ(has("Ready"), !c.takesKeyboard) << "text merged into the view's own node";
    nav->pop();
    tester.pumpAndSettle();
    EXPECT_TRUE(has("Save") && has("Unsaved changes")) << "back once the route is gone";
  }
}

TEST(NavigatorTest, HooksRunInOrderAroundTheBase) {
  NavFixture f;
  auto a = f.route("a");
  a->addHook(RouteMoment::didPush, HookPoint::afterBase, [&](Route&) { f.log.push_back("after1"); });
  a->addHook(RouteMoment::didPush, HookPoint::beforeBase, [&](Route&) { f.log.push_back("before1"); });
  a->addHook(RouteMoment::didPush, HookPoint::beforeBase, [&](Route&) { f.log.push_back("before2"); });
  a->addHook(RouteMoment::didPush, HookPoint::afterBase, [&](Route&) { f.log.push_back("after2"); });
  a->addHook(RouteMoment::dispose, HookPoint::beforeBase, [&](Route&) { f.log.push_back("beforeDispose"); });
  f.nav->push(a);
  EXPECT_EQ(std::vector<std::string>(f.log.begin(), f.log.begin() + 6),
            (NavFixture::Log{"a.install", "before1", "before2", "a.didPush", "after1", "after2"}));
  f.tester.pumpAndSettle();
  f.log.clear();
  f.nav->pop();
  f.tester.pumpAndSettle();
  EXPECT_EQ(f.log.back(), "a.dispose");
  EXPECT_EQ(f.log[f.log.size() - 2], "beforeDispose");
}

TEST(NavigatorTest, NestedAndRootLookupsAndUserGesture) {
  ViewTester tester{QSizeF(400, 300)};
  BuildContext* inner = nullptr;
  auto innerHome = std::make_shared<PageRoute>([&](BuildContext& c) -> WidgetRef {
    inner = &c;
    return make<SizedBox>(10.0, 10.0);
  });
  auto outerHome = std::make_shared<PageRoute>([&](BuildContext&) -> WidgetRef {
    return make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{innerHome});
  });
  tester.pumpWidget(make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{outerHome}));
  ASSERT_TRUE(inner);
  NavigatorState& near = Navigator::of(*inner);
  NavigatorState& root = Navigator::of(*inner, true);
  EXPECT_NE(&near, &root);
  EXPECT_EQ(near.currentRoute(), innerHome.get());
  EXPECT_EQ(root.currentRoute(), outerHome.get());
  near.didStartUserGesture();
  EXPECT_TRUE(near.userGestureInProgress());
  near.didStopUserGesture();
  EXPECT_FALSE(near.userGestureInProgressNotifier().value());
}

TEST(NavigatorTest, PagesDriveTheStack) {
  ViewTester tester{QSizeF(400, 300)};
  auto build = [](BuildContext&) -> WidgetRef { return make<SizedBox>(10.0, 10.0); };
  std::vector<PageRef> pages{std::make_shared<BuilderPage>(valueKey("a"), build, "a")};
  std::vector<QString> removed;
  auto nav = [&] {
    return make<Navigator>(pages, [&](const Page& p) { removed.push_back(p.name); });
  };
  tester.pumpWidget(nav());
  auto* state = tester.findState<NavigatorState>();
  pages.push_back(std::make_shared<BuilderPage>(valueKey("b"), build, "b"));
  tester.pumpWidget(nav());
  tester.pumpAndSettle();
  ASSERT_EQ(state->routes().size(), 2u);
  EXPECT_EQ(state->currentRoute()->name, "b");
  state->pop();
  EXPECT_EQ(removed, (std::vector<QString>{"b"}));
  pages.pop_back();
  tester.pumpWidget(nav());
  tester.pumpAndSettle();
  EXPECT_EQ(state->routes().size(), 1u);
}

}  // namespace

namespace {

TEST(NavigatorTest, TypedResultsCompleteWithTheValueOrNone) {
  struct Case {
    const char* what;
    std::function<void(NavFixture&, Route&)> end;
    std::optional<QString> expected;
  };
  const std::vector<Case> cases{
      {"popped with a value", [](NavFixture& f, Route&) { f.nav->pop(QStringLiteral("picked")); }, QStringLiteral("picked")},
      {"popped without one", [](NavFixture& f, Route&) { f.nav->pop(); }, std::nullopt},
      {"maybe-popped with a value", [](NavFixture& f, Route&) { f.nav->maybePop(QStringLiteral("kept")); }, QStringLiteral("kept")},
      {"removed", [](NavFixture& f, Route& r) { f.nav->removeRoute(r); }, std::nullopt},
      {"replaced", [](NavFixture& f, Route& r) { f.nav->replace(r, f.route("other")); }, std::nullopt},
      {"its navigator went away", [](NavFixture& f, Route&) { f.tester.pumpWidget(make<SizedBox>(1.0, 1.0)); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavFixture f;
    auto a = f.route("a");
    bool completed = false;
    std::optional<QString> got = QStringLiteral("unset");
    f.nav->push<QString>(a).then([&](const std::optional<QString>& v) { completed = true, got = v; });
    f.tester.pumpAndSettle();
    EXPECT_FALSE(completed);
    c.end(f, *a);
    f.tester.pumpAndSettle();
    EXPECT_TRUE(completed);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(NavigatorTest, APopWithAResultOfTheWrongTypeIsRefused) {
  NavFixture f;
  auto a = f.route("a");
  std::optional<int> got;
  bool completed = false;
  f.nav->push<int>(a).then([&](const std::optional<int>& v) { completed = true, got = v; });
  f.tester.pumpAndSettle();
  EXPECT_THROW(f.nav->pop(QStringLiteral("not a number")), std::invalid_argument);
  EXPECT_THROW(f.nav->maybePop(2.5), std::invalid_argument);
  EXPECT_EQ(f.nav->currentRoute(), a.get());
  EXPECT_FALSE(completed);
  f.nav->pop(3);
  EXPECT_EQ(got, 3);
}

// A guard whose answers the test gives by hand, counting how often it was asked.
struct AskingGuard {
  int asked = 0;
  std::vector<Completer<bool>> answers;
  WillPopCallback callback() {
    return [this] {
      ++asked;
      answers.emplace_back();
      return answers.back().future();
    };
  }
};

TEST(NavigatorTest, AGuardThatAnswersLaterHoldsThePop) {
  NavFixture f;
  AskingGuard guard;
  std::vector<bool> invoked;
  auto guarded = std::make_shared<PageRoute>([&](BuildContext&) -> WidgetRef {
    return make<PopScope>(make<SizedBox>(10.0, 10.0), true, [&](bool did, const RouteResult&) { invoked.push_back(did); },
                          guard.callback());
  });
  f.nav->push(guarded);
  f.tester.pumpAndSettle();

  // The first request asks; a second back press while the answer is pending asks nothing more
  // and shares the answer.
  std::vector<bool> handled;
  f.nav->maybePop().then([&](const bool& h) { handled.push_back(h); });
  f.nav->maybePop().then([&](const bool& h) { handled.push_back(h); });
  EXPECT_EQ(guard.asked, 1);
  EXPECT_TRUE(f.nav->isPopPending());
  EXPECT_TRUE(handled.empty());
  EXPECT_EQ(f.nav->currentRoute(), guarded.get());

  // "Stay": the route remains and hears the refused attempt.
  guard.answers[0].complete(false);
  EXPECT_EQ(handled, (std::vector<bool>{true, true}));
  EXPECT_FALSE(f.nav->isPopPending());
  EXPECT_EQ(f.nav->currentRoute(), guarded.get());
  EXPECT_EQ(invoked, (std::vector<bool>{false}));

  // "Leave": asked again, then popped.
  f.nav->maybePop();
  EXPECT_EQ(guard.asked, 2);
  guard.answers[1].complete(true);
  f.tester.pumpAndSettle();
  EXPECT_EQ(f.nav->currentRoute(), f.home.get());
  EXPECT_EQ(invoked.back(), true);
}

TEST(NavigatorTest, AnAnswerForARouteThatLeftMeanwhilePopsNothing) {
  NavFixture f;
  AskingGuard guard;
  auto guarded = std::make_shared<PageRoute>([&](BuildContext&) -> WidgetRef {
    return make<PopScope>(make<SizedBox>(10.0, 10.0), true, nullptr, guard.callback());
  });
  auto below = f.route("below");
  f.nav->push(below);
  f.nav->push(guarded);
  f.tester.pumpAndSettle();
  std::optional<bool> handled;
  f.nav->maybePop().then([&](const bool& h) { handled = h; });
  f.nav->removeRoute(*guarded);
  guard.answers[0].complete(true);
  f.tester.pumpAndSettle();
  EXPECT_EQ(handled, false);
  EXPECT_EQ(f.nav->currentRoute(), below.get());  // the route below was not popped in its place

  // A synchronous refusal (canPop false) never asks the guard.
  bool canPop = false;
  auto strict = std::make_shared<PageRoute>([&](BuildContext&) -> WidgetRef {
    return make<PopScope>(make<SizedBox>(10.0, 10.0), canPop, nullptr, guard.callback());
  });
  f.nav->push(strict);
  f.tester.pumpAndSettle();
  f.nav->maybePop();
  EXPECT_EQ(guard.asked, 1);
  EXPECT_FALSE(f.nav->isPopPending());
  EXPECT_EQ(f.nav->currentRoute(), strict.get());
}

}  // namespace

#include "toolkit/widgets/focus_widgets.h"

namespace {

TEST(NavigatorTest, EachRouteHasItsFocusScopeAndPoppingRestoresTheFocusBelow) {
  FocusNode homeField(QStringLiteral("home field")), pageField(QStringLiteral("page field"));
  {
    std::vector<std::string> log;
    ViewTester tester{QSizeF(400, 300)};
    auto field = [](FocusNode& n) { return make<Focus>(make<SizedBox>(10.0, 10.0), &n); };
    auto home = std::make_shared<PageRoute>([&](BuildContext&) { return field(homeField); }, "home");
    tester.pumpWidget(make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{home}));
    auto* nav = tester.findState<NavigatorState>();
    // The first route takes focus once built.
    EXPECT_TRUE(home->focusScopeNode().hasFocus());
    homeField.requestFocus();
    EXPECT_TRUE(homeField.hasPrimaryFocus());

    // Pushing moves focus into the new route's scope.
    auto page = std::make_shared<PageRoute>([&](BuildContext&) { return field(pageField); }, "page");
    nav->push(page);
    tester.pumpAndSettle();
    EXPECT_FALSE(homeField.hasFocus());
    EXPECT_TRUE(page->focusScopeNode().hasFocus());
    EXPECT_TRUE(pageField.isDescendantOf(&page->focusScopeNode()));
    pageField.requestFocus();

    // A dialog over it takes focus too; dismissing it gives the page its field back.
    auto dialog = std::make_shared<ModalDialogRoute>([](BuildContext&) -> WidgetRef { return make<SizedBox>(5.0, 5.0); });
    nav->push(dialog);
    tester.pumpAndSettle();
    EXPECT_TRUE(dialog->focusScopeNode().hasFocus());
    EXPECT_FALSE(pageField.hasFocus());
    nav->pop();
    EXPECT_TRUE(pageField.hasPrimaryFocus());  // at once, not only after the exit transition
    tester.pumpAndSettle();

    // Popping the page restores what had focus on the home route.
    nav->pop();
    EXPECT_TRUE(homeField.hasPrimaryFocus());
    tester.pumpAndSettle();
    EXPECT_TRUE(homeField.hasPrimaryFocus());

    // Removing the top route does the same.
    nav->push(page = std::make_shared<PageRoute>([&](BuildContext&) { return field(pageField); }, "page2"));
    tester.pumpAndSettle();
    EXPECT_FALSE(homeField.hasFocus());
    nav->removeRoute(*page);
    EXPECT_TRUE(homeField.hasPrimaryFocus());
    tester.pumpAndSettle();
  }
  FocusManager::instance().rootScope().requestFocus();
}

// Pages wrap their controls in focus nodes of their own (groups, back handlers) that never take
// focus: what a dialog over the page hands back is still the control, and when the control was
// disabled meanwhile, the page's own scope, so keys reach the page either way.
TEST(NavigatorTest, PoppingADialogRefocusesThePageBelowNodesThatTakeNoFocus) {
  for (const bool disabledMeanwhile : {false, true}) {
    SCOPED_TRACE(disabledMeanwhile ? "the control disabled meanwhile" : "the control as it was");
    FocusNode outer(QStringLiteral("outer")), inner(QStringLiteral("inner")), field(QStringLiteral("field"));
    {
      ViewTester tester{QSizeF(400, 300)};
      auto wrap = [](WidgetRef child, FocusNode& n) {
        auto f = make<Focus>(std::move(child), &n);
        f->canRequestFocus = false;
        return f;
      };
      auto home = std::make_shared<PageRoute>(
          [&](BuildContext&) { return wrap(wrap(make<Focus>(make<SizedBox>(10.0, 10.0), &field), inner), outer); }, "home");
      tester.pumpWidget(make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{home}));
      auto* nav = tester.findState<NavigatorState>();
      field.requestFocus();
      ASSERT_TRUE(field.hasPrimaryFocus());

      nav->push(std::make_shared<ModalDialogRoute>([](BuildContext&) -> WidgetRef { return make<SizedBox>(5.0, 5.0); }));
      tester.pumpAndSettle();
      ASSERT_FALSE(field.hasFocus());
      if (disabledMeanwhile) field.setCanRequestFocus(false);
      nav->pop();
      tester.pumpAndSettle();
      if (disabledMeanwhile) EXPECT_TRUE(home->focusScopeNode().hasPrimaryFocus());
      else EXPECT_TRUE(field.hasPrimaryFocus());
    }
    FocusManager::instance().rootScope().requestFocus();
  }
}

}  // namespace

namespace {

// A dialog as apps build one: a plain coloured box centred on the barrier, no handler of its
// own; nothing above the navigator maps Escape.
TEST(NavigatorTest, ADismissibleDialogLeavesOnABarrierClickOrEscape) {
  struct Way {
    const char* name;
    std::function<void(NavFixture&, bool dismissible)> go;
  };
  auto escape = [] {
    return FocusManager::instance().handleKeyEvent(KeyEvent{KeyEvent::Type::down, Qt::Key_Escape, Qt::NoModifier, {}});
  };
  const std::vector<Way> ways{
      {"mouse click on the barrier", [](NavFixture& f, bool) { PointerTester(f.tester).tap({12, 12}); }},
      {"touch tap on the barrier", [](NavFixture& f, bool) { PointerTester(f.tester, PointerDeviceKind::touch).tap({390, 290}); }},
      {"escape", [&](NavFixture&, bool dismissible) {
         EXPECT_EQ(escape(), dismissible ? KeyEventResult::handled : KeyEventResult::ignored);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    for (const bool dismissible : {true, false}) {
      NavFixture f;
      auto dialog = std::make_shared<ModalDialogRoute>([](BuildContext&) -> WidgetRef {
        return make<Center>(make<SizedBox>(120.0, 80.0, ColoredBox(QColor(255, 255, 255), nullptr)));
      });
      dialog->barrierDismissible = dismissible;
      f.nav->push(dialog);
      f.tester.pumpAndSettle();
      way.go(f, dismissible);
      f.tester.pumpAndSettle();
      EXPECT_EQ(f.nav->currentRoute(), dismissible ? static_cast<Route*>(f.home.get()) : dialog.get()) << "dismissible " << dismissible;
    }
  }

  // A focused view inside the dialog that takes Escape itself keeps the dialog; the home route
  // (a page, not dismissible) lets Escape go on unhandled.
  NavFixture f;
  FocusNode field(QStringLiteral("field"));
  auto dialog = std::make_shared<ModalDialogRoute>([&](BuildContext&) -> WidgetRef {
    auto focus = make<Focus>(make<SizedBox>(20.0, 20.0), &field);
    focus->onKeyEvent = [](FocusNode&, const KeyEvent&) { return KeyEventResult::handled; };
    return make<Center>(focus);
  });
  f.nav->push(dialog);
  f.tester.pumpAndSettle();
  field.requestFocus();
  escape();
  f.tester.pumpAndSettle();
  EXPECT_EQ(f.nav->currentRoute(), dialog.get());
  f.nav->pop();
  f.tester.pumpAndSettle();
  EXPECT_EQ(escape(), KeyEventResult::ignored);
  EXPECT_EQ(f.nav->currentRoute(), f.home.get());
  FocusManager::instance().rootScope().requestFocus();
}

}  // namespace

namespace {

// The navigator drops its last hold of a popped route when the exit ends, before the route's
// page is torn down at the next build: the page's pop scope must not reach back into it.
TEST(NavigatorTest, APopScopeOutlivingItsFreedRouteTouchesNothing) {
  NavFixture f;
  std::weak_ptr<Route> weak;
  {
    auto guarded = std::make_shared<ModalDialogRoute>([](BuildContext&) -> WidgetRef {
      return make<PopScope>(make<SizedBox>(10.0, 10.0), true);
    });
    weak = guarded;
    f.nav->push(guarded);
  }
  f.tester.pumpAndSettle();
  f.nav->pop();
  f.tester.pumpAndSettle();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(f.nav->currentRoute(), f.home.get());
}

}  // namespace

namespace {

// In a navigator whose routes hand Tab on to the scope around it (a page area beside a rail), a
// page pushed there still does, but a route over a barrier keeps Tab and the arrows inside it:
// what lies behind the barrier takes no pointer, so no key reaches it either.
TEST(NavigatorTest, ARouteOverABarrierKeepsTheKeyboardInside) {
  struct Case {
    const char* what;
    bool overBarrier;
    Qt::Key key;
    const char* expected;  // after the key from the route's last field
  };
  const Case cases[] = {
      {"a page: Tab goes on to the rail", false, Qt::Key_Tab, "rail"},
      {"a dialog: Tab wraps inside it", true, Qt::Key_Tab, "first"},
      {"a dialog: an arrow stops at its edge", true, Qt::Key_Down, "last"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FocusNode rail(QStringLiteral("rail")), first(QStringLiteral("first")), last(QStringLiteral("last"));
    {
      ViewTester tester{QSizeF(400, 300)};
      auto home = std::make_shared<PageRoute>([](BuildContext&) -> WidgetRef { return make<SizedBox>(10.0, 10.0); });
      auto navigator = make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{home});
      navigator->routeTraversalEdgeBehavior = TraversalEdgeBehavior::parentScope;
      navigator->routeDirectionalTraversalEdgeBehavior = TraversalEdgeBehavior::parentScope;
      tester.pumpWidget(make<Row>(std::vector<WidgetRef>{make<Focus>(make<SizedBox>(60.0, 300.0), &rail),
                                                         make<Expanded>(navigator)}));
      auto fields = [&](BuildContext&) -> WidgetRef {
        return make<Center>(make<Column>(std::vector<WidgetRef>{make<Focus>(make<SizedBox>(50.0, 20.0), &first),
                                                                make<Focus>(make<SizedBox>(50.0, 20.0), &last)}));
      };
      RouteRef route = c.overBarrier ? RouteRef(std::make_shared<ModalDialogRoute>(fields)) : RouteRef(std::make_shared<PageRoute>(fields));
      tester.findState<NavigatorState>()->push(route);
      tester.pumpAndSettle();
      last.requestFocus();
      FocusManager::instance().handleKeyEvent(KeyEvent{KeyEvent::Type::down, c.key, Qt::NoModifier, {}});
      const FocusNode* now = FocusManager::instance().primaryFocus();
      EXPECT_EQ(now ? now->debugLabel : QString(), QString::fromLatin1(c.expected));
    }
    FocusManager::instance().rootScope().requestFocus();
  }
}

}  // namespace
