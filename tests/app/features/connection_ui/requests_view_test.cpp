// The requests page in the app's root against a core that records what it is asked: its
// segments and the HTTP flag, the menu's actions and what they ask and show, how a connection the
// user closed reads, the layout that follows the page's own width, the detail's way back, and
// polling only while the page is shown.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/features/connection/http_segment_flag.h"
#include "app/features/connection/ui/requests_view.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/ticker_mode.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

// The least a connection needs for these tests. All of them share one start time and host; tests
// that need more, such as a process or a bare address, write it into the returned object.
Json connectionJson(const QString& id) {
  return Json{{"id", id.toStdString()},
              {"download", 0},
              {"upload", 0},
              {"start", "2024-05-06T07:08:09Z"},
              {"metadata", {{"host", "127.0.0.1"}, {"destinationPort", "8080"}, {"network", "tcp"}}},
              {"chains", {"DIRECT"}},
              {"rule", "MATCH"},
              {"rulePayload", ""}};
}

// The core's closing record of `id`: it ends every close it makes itself with the reason "core",
// whoever asked for it.
ClosedRequest closedByTheCore(const QString& id) {
  // Built on the same JSON as the open connection, so id, host and start agree with the entry
  // already in the log. It ends 71 s after the start, which is 4 s before the fixture's clock.
  Json record = connectionJson(id);
  record["closedAt"] = "2024-05-06T07:09:20Z";
  record["end"] = {{"reason", "core"}, {"endedAt", "2024-05-06T07:09:20Z"}, {"message", "closed by the core"}};
  return ClosedRequest{id, TrackerInfo::fromJson(record)};
}

// Answers at once; with `stopped` every call fails as it does while the core is not running.
class RecordingCore final : public CoreHandlerInterface {
 public:
  // Tests replace this between polls; the page learns of the change at its next connectionList
  // call, not before.
  Json connections = Json{{"connections", Json::array()}};
  bool stopped = false;
  QList<CoreMethod> calls;
  qsizetype callsOf(CoreMethod m) const { return calls.count(m); }

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json, std::optional<CoreResultModel> model,
                              std::optional<std::chrono::milliseconds>) override {
    // Recorded before the failure below, so a refused call counts as asked. The tests on a stopped
    // core rely on that when they expect one more call.
    calls.append(method);
    // Thrown inside the coroutine, so the caller meets it when it awaits the task, as with a call
    // that really failed.
    if (stopped) throw CoreMethodException(QStringLiteral("transport_disconnected"), QStringLiteral("the core is not running"));
    // Only the connection list has content. Other methods get a null answer, which is enough for
    // calls such as closing or clearing, where the tests look at the call and at what the page
    // shows.
    const Json answer = method == CoreMethod::connectionList ? connections : Json();
    if (model) co_return model->fromJson(answer);
    co_return std::any(answer);
  }
};

// Members are destroyed in reverse order, so the order here matters: the scoped clock goes before
// the clock it refers to, and the probe and the pointer go before the tester they work on.
struct PageFixture : ::testing::Test {
  FakeClock clock;
  ScopedAppClock scoped{clock};
  std::shared_ptr<RecordingCore> core = std::make_shared<RecordingCore>();
  tk::ViewTester tester{QSizeF(1200, 800)};
  tk::PointerTester pointer{tester};
  testing::SemanticsProbe probe{tester, pointer};
  tk::GlobalKeyRef pageKey = tk::makeGlobalKey();
  // Held outside the widget tree so that resize() can change the page's box without building a new
  // page, which would lose its state.
  std::shared_ptr<tk::ValueNotifier<double>> width = std::make_shared<tk::ValueNotifier<double>>(1200.0);
  tk::BuildContext* home = nullptr;  // the app's home page, once built

  PageFixture() {
    // The lifecycle is global to the process and one test here sets it to paused, so each test
    // begins by setting it to resumed.
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
    // 75 s after the connections started: their lifetimes read 1:15.
    clock.setWallMicros(QDateTime::fromString(QStringLiteral("2024-05-06T07:09:24Z"), Qt::ISODate).toMSecsSinceEpoch() * 1000);
    // The container replaces the core with the recording one and runs on the fake clock. It has to
    // exist before a page is built, as container() reads it from the global state.
    globalState().setContainer(std::make_unique<ProviderContainer>(
        QList<StateOverride>{coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(core))}, nullptr, &clock));
    container().notifier(coreStatusProvider).setValue(CoreStatus::connected);
  }
  ~PageFixture() override {
    // The tree goes first, while the container its widgets read from still exists. Focus then
    // returns to the root scope, as the focus manager is shared by the tests, and the container is
    // dropped last.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    globalState().setContainer(nullptr);
  }
  ProviderContainer& container() { return globalState().container(); }

  // The page alone in a box of `pageWidth` inside the window, as a home page places it.
  void show(RequestsSegment segment = RequestsSegment::connections, ConnectionStatus status = ConnectionStatus::active,
            double pageWidth = 1200, bool shown = true, tk::Brightness brightness = tk::Brightness::light) {
    auto page = tk::make<RequestsView>(nullptr, segment, status, pageKey);
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    width->setValue(pageWidth);
    auto sized = tk::make<tk::ValueListenableBuilder<double>>(width, [page](tk::BuildContext&, const double& w, const tk::WidgetRef&) -> tk::WidgetRef {
      return tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(w, std::nullopt, page));
    });
    // Turning tickers off stands for a page that is built but not on show; the polling test uses
    // this.
    app->home = tk::make<tk::TickerMode>(shown, sized);
    app->navigatorKey = tavik::rootNavigatorKey();
    // An empty tree comes first so that the old page is really gone. The new one has the same
    // global key, and it must start from the segment and status given here, not from the earlier
    // state.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    // The language is fixed to English, as the tests find buttons and texts by their English
    // wording.
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    settle();
  }
  // The page in a window `windowWidth` wide, opened as the dashboard opens it: the first page of
  // a sheet whose pages can be pushed (a side sheet on a desktop window, a bottom sheet on a
  // mobile one).
  _RequestsViewState* openAsTheDashboardDoes(double windowWidth) {
    tk::MediaQueryData media = tester.mediaData();
    media.size = QSizeF(windowWidth, 800);
    tester.setMediaData(media);
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    // Reset so that a context from an earlier window is not mistaken for the new one. The builder
    // below fills it in during the first frame, and the check after settle() returns null if that
    // did not happen.
    home = nullptr;
    app->home = tk::make<tk::Builder>([this](tk::BuildContext& c) -> tk::WidgetRef {
      home = &c;
      return tk::SizedBox::shrink();
    });
    app->navigatorKey = tavik::rootNavigatorKey();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    settle();
    if (!home) return nullptr;
    openRequestsPage(*home, RequestsSegment::connections, ConnectionStatus::all);
    settle();
    // Found by type, because openRequestsPage makes its own page without pageKey. state() can't be
    // used for a page opened this way; callers keep the returned pointer.
    return tester.findState<_RequestsViewState>();
  }
  // The page's area changes; the window stays.
  void resize(double pageWidth) {
    width->setValue(pageWidth);
    settle();
  }
  // Answers and events that wait in Qt's queue run only in processEvents, and what they change
  // needs frames again, hence the second pump after it.
  void settle() {
    tester.pumpAndSettle();
    QCoreApplication::processEvents();
    tester.pumpAndSettle();
  }
  void advance(std::chrono::milliseconds by) {
    // The clock moves in one jump and the frames follow, so what has come due is handled within
    // settle().
    clock.advance(by);
    settle();
  }
  // Valid only between a show() and the next removal of the tree, as it dereferences the state
  // found under pageKey.
  _RequestsViewState& state() { return *pageKey->currentState<_RequestsViewState>(); }
  // Opens the page's "More" menu.
  bool openMenu() { return probe.tap("More"); }
  const tk::SemanticsNode* find(const tk::SemanticsNode& tree, const QString& name) {
    return tree.find([&](const tk::SemanticsNode& n) { return n.label == name; });
  }
};

TEST_F(PageFixture, TitledRequestsWithConnectionsAndDnsAndHttpOnlyWithTheFlag) {
  show(RequestsSegment::http);
  EXPECT_TRUE(probe.shows("Requests")) << probe.describe();
  EXPECT_TRUE(probe.shows("Connections"));
  EXPECT_TRUE(probe.shows("DNS"));
  EXPECT_FALSE(probe.shows("HTTP")) << "the flag is off in the program";
  // The request for HTTP is not kept for later: the page falls back at once, and once the flag is
  // on, the test has to tap the segment to get there.
  EXPECT_EQ(state().segment(), RequestsSegment::connections) << "a page asked for HTTP opens on connections";
  EXPECT_EQ(state().connectionFilter().status(), ConnectionStatus::active);

  container().notifier(httpSegmentFlagProvider).setValue(true);
  settle();
  EXPECT_TRUE(probe.shows("HTTP"));
  ASSERT_TRUE(probe.tap("HTTP"));
  EXPECT_EQ(state().segment(), RequestsSegment::http);
  // Turned off while HTTP is the open segment, the case in which the page has to move and not
  // merely hide a button.
  container().notifier(httpSegmentFlagProvider).setValue(false);
  settle();
  EXPECT_EQ(state().segment(), RequestsSegment::connections) << "the flag turning off leaves HTTP";
  EXPECT_FALSE(probe.shows("HTTP"));
}

TEST_F(PageFixture, CloseAllIsOfferedOnlyWithAnActiveConnectionAndAsksFirst) {
  show();
  ASSERT_TRUE(openMenu()) << probe.describe();
  std::optional<tk::SemanticsNode> item = probe.named("Close all active connections");
  ASSERT_TRUE(item) << probe.describe();
  // With nothing to close the menu still lists the action, only disabled, so the test looks for
  // the item first and then at its state.
  EXPECT_FALSE(item->isEnabled) << "no connection is open";
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));

  core->connections["connections"] = {connectionJson("a")};
  show();
  // No time has passed since show(), so the connection can only come from a poll made as the page
  // opened.
  ASSERT_EQ(container().read(requestsProvider).activeCount(), 1) << "the first poll runs at once";
  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(probe.tap("Close all active connections"));
  EXPECT_TRUE(probe.showsText(
      "1 active connection will close. Apps using them reconnect on their own, though downloads and calls in progress may drop."))
      << probe.describe();
  EXPECT_EQ(core->callsOf(CoreMethod::connectionCloseAll), 0) << "nothing closes before the answer";

  // Emptied before the answer is given: the list read after the close must find no connection, or
  // the active count would stay at 1.
  core->connections["connections"] = Json::array();
  const qsizetype listsBefore = core->callsOf(CoreMethod::connectionList);
  ASSERT_TRUE(probe.tap("Close"));
  settle();
  EXPECT_EQ(core->callsOf(CoreMethod::connectionCloseAll), 1);
  // The fake clock stands still between the two counts, so the extra call can't be the one-second
  // poll.
  EXPECT_GT(core->callsOf(CoreMethod::connectionList), listsBefore) << "the list is read at once, not at the next poll";
  EXPECT_EQ(container().read(requestsProvider).activeCount(), 0);
}

// A connection the user closed, by its detail's close button or with all the active ones, reads
// "Closed locally" once the core's closing record comes; one the core closed unasked, or whose
// close the core refused, keeps the core's "Closed by the Core".
TEST_F(PageFixture, AConnectionTheUserClosedReadsClosedLocally) {
  // How the connection ends in a case. In `button` and `refused` the user presses the same button,
  // and they differ only in whether the core accepts the call.
  enum class Close { button, all, none, refused };
  struct Case {
    const char* name;
    Close close;
    const char* reads;
    const char* readsNot;
  };
  const Case cases[] = {{"its close button", Close::button, "Closed locally", "Closed by the Core"},
                        {"Close all active connections", Close::all, "Closed locally", "Closed by the Core"},
                        {"the core's own close", Close::none, "Closed by the Core", "Closed locally"},
                        {"a close the core refused", Close::refused, "Closed by the Core", "Closed locally"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QString::fromLatin1(c.name);  // the log keeps the previous cases' connections
    core->connections["connections"] = {connectionJson(id)};
    // At 700 the page has no pane, so the detail opens in a sheet, and sheetOpen() tells whether
    // it is up. All statuses are listed so that the connection stays listed after it has closed.
    show(RequestsSegment::connections, ConnectionStatus::all, 700);
    ASSERT_TRUE(container().read(requestsProvider)[id]);
    // A failed ASSERT in a lambda leaves only the lambda, not the test. The later checks then run
    // without the sheet and report on their own.
    auto openDetail = [&] {
      state()._select(*container().read(requestsProvider)[id]);
      settle();
      ASSERT_TRUE(state().sheetOpen());
    };
    switch (c.close) {
      case Close::button:
      case Close::refused:
        // Stopping the core before the tap makes the close call throw. It still counts as one
        // call, and the core is started again straight after, so that the closing record and later
        // polls work as in the other cases.
        core->stopped = c.close == Close::refused;
        openDetail();
        ASSERT_TRUE(probe.tap("Close connection")) << probe.describe();
        settle();
        EXPECT_EQ(core->callsOf(CoreMethod::connectionClose), 1);
        core->stopped = false;
        break;
      case Close::all:
        ASSERT_TRUE(openMenu());
        ASSERT_TRUE(probe.tap("Close all active connections"));
        ASSERT_TRUE(probe.tap("Close"));
        settle();
        EXPECT_EQ(core->callsOf(CoreMethod::connectionCloseAll), 1);
        break;
      case Close::none: break;
    }
    // The user's close comes first and the core's record second, the order in which they reach the
    // page. That record says "core" in every case, so the different wording can only come from
    // what the page remembers of the user's own close.
    core->connections["connections"] = Json::array();
    container().notifier(requestsProvider).close(QList<ClosedRequest>{closedByTheCore(id)});
    // For the button cases the sheet is still open and must change in place. For the other two it
    // is opened only now, on a connection that has already ended and is read from the log.
    if (!state().sheetOpen()) openDetail();
    settle();
    EXPECT_TRUE(probe.showsText(QString::fromLatin1(c.reads))) << probe.describe();
    EXPECT_FALSE(probe.showsText(QString::fromLatin1(c.readsNot)));
    // The expected counts are exactly 1, so calls must not carry over into the next case.
    core->calls.clear();
    advance(10s);  // a refusal's banner goes
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

TEST_F(PageFixture, ClearDnsCacheTellsItsOutcomeInABanner) {
  struct Case {
    const char* name;
    bool stopped;
    QString banner;
  };
  for (const Case& c : {Case{"running", false, "DNS cache cleared"}, Case{"stopped", true, "Failed to clear DNS cache"}}) {
    // Set before the page is shown, so in the second case the page's own polls fail as well, and
    // the menu has to work regardless.
    core->stopped = c.stopped;
    show(RequestsSegment::dns, ConnectionStatus::all);
    ASSERT_EQ(state().segment(), RequestsSegment::dns) << c.name;
    ASSERT_TRUE(openMenu()) << c.name;
    // Calls add up over both cases, so the test compares with the count just before the tap and
    // not with a fixed number.
    const qsizetype before = core->callsOf(CoreMethod::dnsClearCache);
    ASSERT_TRUE(probe.tap("Clear DNS cache")) << c.name << probe.describe();
    settle();
    EXPECT_EQ(core->callsOf(CoreMethod::dnsClearCache), before + 1) << c.name;
    EXPECT_TRUE(probe.showsText(c.banner)) << c.name << probe.describe();
    advance(10s);  // the banner goes
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

// One pixel apart on purpose: the split begins at kRequestsSplitMinWidth itself, and one less
// gives the sheet.
TEST_F(PageFixture, ThePagesOwnWidthDecidesBetweenPaneAndSheet) {
  core->connections["connections"] = {connectionJson("a")};
  // The window is 1200 wide in both: only the page's area differs.
  show(RequestsSegment::connections, ConnectionStatus::all, kRequestsSplitMinWidth - 1);
  EXPECT_FALSE(state().split());
  state()._select(*container().read(requestsProvider)["a"]);
  settle();
  EXPECT_TRUE(state().sheetOpen()) << "a narrow page opens the selection in a sheet";

  show(RequestsSegment::connections, ConnectionStatus::all, kRequestsSplitMinWidth);
  EXPECT_TRUE(state().split());
  EXPECT_FALSE(state().sheetOpen());
  // The same call as on the narrow page, now with a different outcome: it sets the selection and
  // opens nothing.
  state()._select(*container().read(requestsProvider)["a"]);
  settle();
  EXPECT_FALSE(state().sheetOpen()) << "the pane shows the selection";
  EXPECT_EQ(state().selectedConnection()->value(), QStringLiteral("a"));
  // Selecting works as a switch in the pane, so calling it twice with the same connection ends
  // with no selection.
  state()._select(*container().read(requestsProvider)["a"]);
  EXPECT_FALSE(state().selectedConnection()->value()) << "the selected row again clears the pane";
}

TEST_F(PageFixture, WideningWithAnOpenSheetMovesTheDetailIntoThePane) {
  core->connections["connections"] = {connectionJson("a")};
  show(RequestsSegment::connections, ConnectionStatus::all, 700);
  state()._select(*container().read(requestsProvider)["a"]);
  settle();
  ASSERT_TRUE(state().sheetOpen());
  // Only the box changes, so the same page state lives through it. The sheet can't close while the
  // page is being laid out; settle() runs the frames in which that happens.
  resize(1000);
  EXPECT_TRUE(state().split());
  EXPECT_FALSE(state().sheetOpen()) << "the sheet closes after the frame";
  // Closing the sheet by hand clears the selection, as the next test shows; closing it because the
  // page grew must not, or the pane would come up empty.
  EXPECT_EQ(state().selectedConnection()->value(), QStringLiteral("a")) << "and the pane keeps the selection";
}

// In the sheet the dashboard opens, a connection's detail is the sheet's next page; its bar's
// "Back", on screen, leads back to the list and clears the selection.
TEST_F(PageFixture, TheConnectionDetailLeadsBackToTheList) {
  core->connections["connections"] = {connectionJson("a")};
  // Two windows for the two kinds of sheet: a side sheet at 1200 and a bottom sheet at 500. Even
  // the wide window gives a page too narrow to split.
  for (const double window : {1200.0, 500.0}) {
    SCOPED_TRACE(window);
    _RequestsViewState* page = openAsTheDashboardDoes(window);
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->split()) << "a sheet is too narrow for the pane";
    ASSERT_TRUE(container().read(requestsProvider)["a"]);
    // Checked before the detail opens, so that the "Back" found later is known to belong to the
    // detail's page.
    EXPECT_FALSE(probe.shows("Back")) << "the list is the sheet's first page";
    page->_select(*container().read(requestsProvider)["a"]);
    settle();
    ASSERT_TRUE(page->sheetOpen());
    ASSERT_TRUE(probe.shows("Timeline")) << probe.describe();
    const std::optional<tk::SemanticsNode> back = probe.named("Back");
    ASSERT_TRUE(back) << probe.describe();
    EXPECT_TRUE(back->hasTap());
    // A button can be in the semantics tree and still lie outside the window, so its rectangle is
    // compared with the window's.
    EXPECT_TRUE(QRectF(0, 0, window, 800).contains(back->rect)) << "on screen";
    ASSERT_TRUE(probe.tap("Back"));
    settle();
    EXPECT_FALSE(page->sheetOpen());
    EXPECT_FALSE(page->selectedConnection()->value());
    EXPECT_FALSE(probe.shows("Timeline"));
    EXPECT_TRUE(probe.shows("Requests")) << "the list's page again";
  }
}

TEST_F(PageFixture, PollsEverySecondOnlyWhileShown) {
  // The last argument but one is `shown`: the page is built but its tickers are off, so three
  // seconds bring no poll.
  show(RequestsSegment::connections, ConnectionStatus::all, 1200, false);
  advance(3s);
  EXPECT_EQ(core->callsOf(CoreMethod::connectionList), 0) << "a page with animations off asks nothing";

  show(RequestsSegment::connections, ConnectionStatus::all, 1200, true);
  // The earlier page asked nothing, so this count is the new page's alone: 1 at the start, 2 after
  // one second.
  const qsizetype first = core->callsOf(CoreMethod::connectionList);
  EXPECT_EQ(first, 1) << "the first poll runs at once";
  advance(1s);
  EXPECT_EQ(core->callsOf(CoreMethod::connectionList), first + 1);

  // Five seconds in the background add nothing, and nothing is made up for afterwards: the return
  // brings one poll, not five, and the count goes from 2 to 3.
  tk::setAppLifecycleState(tk::AppLifecycleState::paused);
  settle();
  advance(5s);
  EXPECT_EQ(core->callsOf(CoreMethod::connectionList), first + 1) << "nothing while the app is in the background";
  tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
  settle();
  EXPECT_EQ(core->callsOf(CoreMethod::connectionList), first + 2) << "and a poll at once on return";
}

// Connections closing under the Active status empty the list while its content leaves through
// the empty status's transition: the leaving list reads the rows as they are now.
TEST_F(PageFixture, ConnectionsClosingUnderTheActiveStatusLeaveTheListEmpty) {
  struct Case {
    const char* name;
    bool byHand;  // opened on all, Active picked from the status menu
  };
  for (const Case& c : {Case{"opened on Active", false}, Case{"Active picked by hand", true}}) {
    SCOPED_TRACE(c.name);
    // Ids of their own per case: the log keeps the previous case's ended connections.
    const QString a = QString(c.name) + "a", b = QString(c.name) + "b", d = QString(c.name) + "d";
    // Three connections, so that the list can first shrink to two and then empty in one step,
    // which are different changes for the rows on screen.
    core->connections["connections"] = {connectionJson(a), connectionJson(b), connectionJson(d)};
    show(RequestsSegment::connections, c.byHand ? ConnectionStatus::all : ConnectionStatus::active);
    advance(1s);
    if (c.byHand) {
      // The first tap opens the status menu by its current value and the second picks from it. The
      // filter then changes on a living page and not at its creation.
      ASSERT_TRUE(probe.tap("All")) << probe.describe();
      ASSERT_TRUE(probe.tap("Active")) << probe.describe();
      settle();
    }
    ASSERT_EQ(state().connectionFilter().status(), ConnectionStatus::active);
    ASSERT_EQ(state().rows().shownCount(), 3);

    // One closes, then the rest at once: the list shrinks, then empties.
    core->connections["connections"] = {connectionJson(b), connectionJson(d)};
    // The core's answer is changed just before the close is reported, so the poll in the following
    // second agrees and does not bring the connection back.
    container().notifier(requestsProvider).close(QList<QString>{a});
    advance(1s);
    EXPECT_EQ(state().rows().shownIds(), (QList<QString>{b, d}));
    core->connections["connections"] = Json::array();
    container().notifier(requestsProvider).close(QList<QString>{b, d});
    // Frame by frame through the switch to the empty status.
    for (int frame = 0; frame < 40; ++frame) {
      // Clock and frame move together, 40 times 16 ms or 640 ms in all. Stepping this way builds
      // the leaving list in frames between the two states, where a row that has gone could still
      // be asked for.
      clock.advance(16ms);
      tester.pump(16ms);
    }
    settle();
    // Both the rows and the count are checked, as the three ended connections are still in the log
    // and only the status keeps them out.
    EXPECT_EQ(state().rows().shownCount(), 0);
    EXPECT_EQ(state().rows().counts().active, 0);
    EXPECT_TRUE(probe.shows("No active connections")) << probe.describe();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

TEST_F(PageFixture, OpenedOnActiveConnectionsItListsNoneThatEndedBefore) {
  core->connections["connections"] = {connectionJson("a"), connectionJson("b")};
  show(RequestsSegment::connections, ConnectionStatus::all);
  // The first page is there to fill the log with one open and one ended connection. The log lives
  // in the container, so it stays when the page is removed.
  core->connections["connections"] = {connectionJson("a")};
  container().notifier(requestsProvider).close(QList<QString>{"b"});
  advance(1s);
  ASSERT_EQ(state().rows().counts().active, 1) << "b ended and the log keeps it";
  ASSERT_EQ(state().rows().shownCount(), 2);
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));

  show(RequestsSegment::connections, ConnectionStatus::active);
  // No time passes after show(), so the ended connection must be left out by the first listing and
  // not by a later refresh.
  EXPECT_EQ(state().rows().shownIds(), QList<QString>{"a"}) << "from the first frame on";
}

TEST_F(PageFixture, TheSearchFollowsTheSegmentAndTheMenusNarrowTheConnections) {
  // Two connections that differ where it counts: `bare` has an address but an empty host, and
  // `named` has a process but keeps the common host. Searching, hiding and filtering by app can
  // each tell them apart.
  Json bare = connectionJson("b");
  bare["metadata"]["host"] = "";
  bare["metadata"]["destinationIP"] = "10.0.0.2";
  Json named = connectionJson("a");
  named["metadata"]["process"] = "curl";
  core->connections["connections"] = {named, bare};
  show(RequestsSegment::connections, ConnectionStatus::all);
  advance(1s);
  ASSERT_EQ(state().rows().shownCount(), 2);

  state()._search("10.0.0.2");
  EXPECT_EQ(state().rows().shownIds(), QList<QString>{"b"});
  // The search text belongs to the page, not to a segment: on switching it is handed to the DNS
  // feed, without being typed again.
  ASSERT_TRUE(probe.tap("DNS"));
  EXPECT_EQ(state().dnsFeed().query(), "10.0.0.2") << "the search goes with the user to DNS";
  ASSERT_TRUE(probe.tap("Connections"));
  state()._search("");
  EXPECT_EQ(state().rows().shownCount(), 2);

  // A copy of the log as it is now, so the entries used below don't depend on later changes in the
  // provider.
  const ConnectionLog log = container().read(requestsProvider);
  // `b` has no host to exclude, so the condition is made from its destination address and the row
  // disappears all the same.
  state()._hideHost(*log["b"]);
  EXPECT_EQ(state().rows().shownIds(), QList<QString>{"a"}) << "without a host its address is hidden";
  EXPECT_TRUE(state().connectionFilter().conditions().first().excludes);
  state()._onlyApp(*log["a"]);
  // The app goes into filters(), apart from the excluding condition from the step before, so both
  // hold at once and `a` passes the two.
  EXPECT_EQ(state().connectionFilter().filters().size(), 1) << "only this app adds its app filter";
  EXPECT_EQ(state().rows().shownIds(), QList<QString>{"a"});
}

TEST_F(PageFixture, Pictures) {
  core->connections["connections"] = {connectionJson("a"), connectionJson("b")};
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    // Here the window and the page have the same width. 700 gives the list alone and 1200 the list
    // with its pane, which makes four images with names such as requests_narrow_light.
    for (auto [width, layout] : {std::pair{700.0, "narrow"}, std::pair{1200.0, "wide"}}) {
      tk::MediaQueryData media = tester.mediaData();
      media.size = QSizeF(width, 800);
      tester.setMediaData(media);
      show(RequestsSegment::connections, ConnectionStatus::all, width, true, brightness);
      advance(1s);  // the first refresh of the rows
      // The empty pane's picture draws its shape and accents at random: fixed here.
      for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<tavik::EmptyIllustrationState*>(x.stateBase()); })) {
        auto* illustration = static_cast<tavik::EmptyIllustrationState*>(e->stateBase());
        illustration->shapeIndex = 1;
        illustration->accentLayout = 0;
        // Fields set from outside don't cause a rebuild by themselves, so the element is marked
        // and the frames after the loop draw the fixed picture before it is compared.
        e->markNeedsBuild();
      }
      tester.pumpAndSettle();
      tavik::expectMatchesReference(tester.render(), (std::string("requests_") + layout + "_" + tone).c_str());
    }
  }
}

}  // namespace
}  // namespace ov
