// The captured-exchange view against a core that answers "mitm.exchange" and "mitm.body" from
// tables and counts what it is asked: the refetch of a pending exchange, the gone state, the
// header and overview of its outcomes, the request and response tabs with the body hold, and the
// menu's privacy warning, its HAR export to a chosen file and its rule commands; pictures light
// and dark.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/dialogs_feedback.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/features/connection/http_segment_flag.h"
#include "app/features/connection/ui/mitm_exchange_detail.h"
#include "app/features/connection/ui/requests_view.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/manager/platform_choosers.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/mitm.h"
#include "app/providers/stored_lists.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/banners/banner_host.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/common/recording_file_chooser.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/models/profile/app_folder.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/text/clipboard.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

// Reports success without opening anything, so a test cannot start a browser.
class MitmNoLinks final : public UrlLauncher {
 public:
  bool launch(const QUrl&) override { return true; }
};

// Answers the capture methods from its tables; an id it does not hold answers null.
class CaptureCore final : public CoreHandlerInterface {
 public:
  // Tests may change an entry while a view is open; the next fetch then sees the new state, which
  // is how a pending exchange finishes.
  std::map<qint64, Json> exchanges;
  // Keyed by the exchange id and the side, true for the response.
  std::map<std::pair<qint64, bool>, Json> bodies;
  // By default capturing is on and the list is empty; a test of the list fills in its rows.
  Json query = Json{{"capturing", true}, {"exchanges", Json::array()}};
  // Every call is logged in order, also those answered with null, so tests can prove that
  // something was not asked for.
  QList<std::pair<CoreMethod, Json>> calls;
  // Counts the logged calls of one method. The optional filter looks at the arguments, for example
  // to tell the two sides of a body apart.
  qsizetype callsOf(CoreMethod m, std::function<bool(const Json&)> where = {}) const {
    qsizetype n = 0;
    for (const auto& [method, arguments] : calls) n += method == m && (!where || where(arguments));
    return n;
  }

 protected:
  // Logs the call, looks up the answer and passes it through the caller's model when there is one,
  // so the real parsing runs on the table's JSON. Without a model the raw JSON is returned.
  QCoro::Task<std::any> _call(CoreMethod method, Json arguments, std::optional<CoreResultModel> model,
                              std::optional<std::chrono::milliseconds>) override {
    calls.append({method, arguments});
    Json answer;
    // Calls without an id, such as the list query, get 0 here, and the tests use no exchange with
    // that id.
    const qint64 id = arguments.contains("id") ? arguments["id"].get<qint64>() : 0;
    if (method == CoreMethod::mitmExchange && exchanges.contains(id)) answer = exchanges[id];
    if (method == CoreMethod::mitmQuery) answer = query;
    if (method == CoreMethod::connectionList) answer = Json{{"connections", Json::array()}};
    if (method == CoreMethod::mitmBody) {
      const auto key = std::pair{id, arguments["response"].get<bool>()};
      if (bodies.contains(key)) answer = bodies[key];
    }
    if (model) co_return model->fromJson(answer);
    co_return std::any(answer);
  }
};

// A finished GET that tests alter for their case. Its numbers agree with what the views show: 1500
// ms in all with the first byte at 400 leaves 1100 for receiving, and 17 is the length of
// "<p>hello</p>\n<b/>", the body most tests give it. The request side has size 0, so it has no
// body to fetch.
Json exchangeJson(qint64 id) {
  return Json{{"id", id},
              {"start", "2024-05-06T07:08:09Z"},
              {"pending", false},
              {"duration", 1500},
              {"ttfb", 400},
              {"method", "GET"},
              {"url", "https://shop.test/cart?item=2"},
              {"proto", "HTTP/1.1"},
              {"status", 200},
              {"reason", "OK"},
              {"request-size", 0},
              {"response-size", 17},
              {"request-header", {{"User-Agent", {"curl/8"}}, {"Accept", {"*/*"}}}},
              {"response-header", {{"Server", {"origin"}}, {"Content-Type", {"text/html"}}}},
              {"actions", Json::array({{{"kind", "header-rewrite"}, {"phase", "response"}, {"detail", "header-del Server"}}})}};
}

// Takes plain bytes and encodes them as the base64 the answer carries. Truncated with no bytes
// stands for a body that was not kept at all.
Json bodyJson(const QByteArray& bytes, bool truncated = false) {
  return Json{{"data", bytes.toBase64().toStdString()}, {"truncated", truncated}, {"encoding", ""}};
}

// Runs the real views and providers with a fake core, clock, clipboard and file chooser. Several
// of these replace program-wide objects, so the destructor has to put the earlier ones back for
// the next test.
struct ExchangeViewFixture : ::testing::Test {
  FakeClock clock;
  ScopedAppClock scoped{clock};
  testing::ScopedAppFolder folder;
  std::shared_ptr<CaptureCore> core = std::make_shared<CaptureCore>();
  std::shared_ptr<tk::MemoryClipboard> clipboard = std::make_shared<tk::MemoryClipboard>();
  // The swap happens in the initializer, and the member keeps the Dialogs that were there before,
  // for the destructor. The clipboard above must be declared first because it is passed in here.
  std::shared_ptr<Dialogs> replaced = replaceDialogs(std::make_shared<Dialogs>(clipboard, std::make_shared<MitmNoLinks>()));
  std::shared_ptr<testing::RecordingChooser> chooser = std::make_shared<testing::RecordingChooser>();
  // The same exchange for the choosers. Without an answer set by the test, the recorded request
  // counts as cancelled.
  std::shared_ptr<PlatformChoosers> replacedChoosers = replacePlatformChoosers(std::make_shared<PlatformChoosers>(chooser));
  tk::ViewTester tester{QSizeF(420, 800)};
  tk::PointerTester pointer{tester};
  testing::SemanticsProbe probe{tester, pointer};
  // Read when the module list provider is built, not in the constructor, so a test has to fill it
  // before it shows a view.
  QList<MitmModule> modules;

  // The module editor's text lives in the native rope.
  static void SetUpTestSuite() {
    // The library is shared by the whole process, so an earlier suite may have opened it already.
    if (!OrvaneLib::instance().isInitialized()) {
      testing::Outcome<void> outcome;
      testing::watch(OrvaneLib::instance().init(), &outcome);
      ASSERT_TRUE(testing::turnLoopUntilDone(outcome));
    }
  }

  ExchangeViewFixture() {
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
    // The wall clock stands 75 s after the start time in exchangeJson, so anything worked out from
    // the present is the same on each run.
    clock.setWallMicros(QDateTime::fromString(QStringLiteral("2024-05-06T07:09:24Z"), Qt::ISODate).toMSecsSinceEpoch() * 1000);
    // The container gets the fake clock too, so provider timers move only when a test advances it.
    // The core handler override sends the providers' calls to the tables above.
    globalState().setContainer(std::make_unique<ProviderContainer>(
        QList<StateOverride>{coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(core)),
                             mitmModulesProvider.overrideWithBuild([this](Ref&, MitmModulesList&) {
                               return std::optional<QList<MitmModule>>(modules);
                             })},
        nullptr, &clock));
    // Sets the status by hand, as no real core is started here.
    container().notifier(coreStatusProvider).setValue(CoreStatus::connected);
    // As the program at start: the HAR names its version; failures reach the screen as banners.
    globalState().setPackageInfo(PackageInfo{QStringLiteral("OstrelVeltra"), QStringLiteral("1.4.0"), QStringLiteral("1")});
    // Failures become banners, which bannerTexts reads; the destructor goes back to feedback that
    // is just logged.
    globalState().setFeedback(std::make_shared<DialogsRunFeedback>());
  }
  ~ExchangeViewFixture() override {
    settle();  // nothing a pick started lands in the next test
    // The widgets go before the container, because they still listen to its providers and may use
    // them while being torn down.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    // Takes focus away from anything the removed page had focused, since the focus manager
    // outlives the test.
    tk::FocusManager::instance().rootScope().requestFocus();
    globalState().setContainer(nullptr);
    globalState().setFeedback(std::make_shared<LoggedRunFeedback>());
    replacePlatformChoosers(replacedChoosers);
    replaceDialogs(replaced);
  }
  ProviderContainer& container() { return globalState().container(); }

  void show(tk::WidgetRef home, tk::Brightness brightness = tk::Brightness::light) {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->home = std::move(home);
    app->navigatorKey = tavik::rootNavigatorKey();
    // Pumping an empty box first drops the old tree. Otherwise a second show could keep state from
    // the first, such as the selected tab.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    // The locale is fixed to English because the tests look for English texts, whatever the
    // machine is set to.
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    settle();
  }
  void showExchange(qint64 id, tk::Brightness brightness = tk::Brightness::light) {
    show(tk::make<MitmExchangeView>(id, true), brightness);
  }
  // Frames, then the work a pick hands to the thread pool (a copy's text, a HAR), whose result
  // lands on this loop: a busy machine runs the worker late, and a settle that returned before it
  // would leave the copy, and its notice over the menu button, to land in a later step or test.
  void settle() {
    tester.pumpAndSettle();
    QCoreApplication::processEvents();
    tester.pumpAndSettle();
    // A result delivered to the loop may start more work in the pool, so this repeats, but at most
    // 8 times so that endless work cannot hang the test.
    for (int round = 0; round < 8 && QThreadPool::globalInstance()->activeThreadCount() > 0; ++round) {
      QThreadPool::globalInstance()->waitForDone(10000);
      QCoreApplication::processEvents();
      tester.pumpAndSettle();
    }
  }
  void advance(std::chrono::milliseconds by) {
    // Moving the clock makes timers due; settling then runs what they start and draws the result.
    clock.advance(by);
    settle();
  }
  // "Add a reject rule" from the menu, into the target of that name.
  bool addRejectRuleInto(const QString& target) {
    // Gives up at the first entry that is missing, so false means the rule was not picked and the
    // caller's message shows the tree at that point.
    if (!probe.tap("More")) return false;
    settle();
    if (!probe.tap("Add a reject rule")) return false;
    settle();
    if (!probe.tap(target)) return false;
    settle();
    return true;
  }
  // The copy notice lies over the header's menu button until its display time (on the kit's clock) ends.
  void dismissNotice() {
    // Ten pumps of 500 ms make 5 s. The fake clock of the providers does not move here, so no
    // refetch is triggered.
    for (int i = 0; i < 10; ++i) tester.pump(std::chrono::milliseconds(500));
    settle();
  }
  // Lines of every label and value that read `text` exactly (a node's label joins its texts).
  int linesReading(const QString& text) const {
    int n = 0;
    std::function<void(const tk::SemanticsNode&)> walk = [&](const tk::SemanticsNode& node) {
      // Whole lines are compared, so "In progress" inside a longer line does not count. A node
      // with the text in both its label and its value counts twice.
      n += int(node.label.split(u'\n').count(text) + node.value.split(u'\n').count(text));
      for (const tk::SemanticsNode& child : node.children) walk(child);
    };
    walk(probe.tree());
    return n;
  }
  // Picks `item` from the header's menu.
  void choose(const QString& item) {
    EXPECT_TRUE(probe.tap("More")) << probe.describe();
    settle();
    EXPECT_TRUE(probe.tap(item)) << item.toStdString() << "\n" << probe.describe();
    settle();
  }
  // Confirms the privacy warning through its button labelled `label` (the menu item's label
  // may still be in the tree below the dialog: the dialog's button is the last one).
  bool confirmWarning(const QString& label) {
    // The copy must stay alive to the end of the function, since the collected pointers point into
    // it.
    const tk::SemanticsNode tree = probe.tree();
    std::vector<const tk::SemanticsNode*> buttons;
    std::function<void(const tk::SemanticsNode&)> walk = [&](const tk::SemanticsNode& n) {
      if (n.isButton && n.label == label) buttons.push_back(&n);
      for (const tk::SemanticsNode& c : n.children) walk(c);
    };
    walk(tree);
    if (buttons.empty()) return false;
    // The walk goes parent first and in child order, so a dialog above the page comes after it and
    // its button is last in the list.
    probe.tapAt(buttons.back()->rect.center());
    settle();
    return true;
  }
  // Turns the event loop (the HAR is built in a worker) until `done` holds, at most 10 s.
  bool settleUntil(const std::function<bool()>& done) {
    // The deadline uses real time, not the fake clock, because the work waited for runs in a real
    // thread.
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      tester.pump(std::chrono::milliseconds(16));
    }
    settle();
    // Asked again after settling, so the result describes the final state and not a passing one.
    return done();
  }
  QStringList bannerTexts() {
    QStringList out;
    // Takes both the banners on screen and those waiting their turn, so a message counts even if
    // another one is still showing. Without a host the list is empty.
    if (auto* host = tester.findState<tavik::BannerHostState>()) {
      for (const auto& e : host->entries()) out.append(e.message.text);
      for (const auto& m : host->queue()) out.append(m.text);
    }
    return out;
  }
  qsizetype exchangeCalls() const { return core->callsOf(CoreMethod::mitmExchange); }
  qsizetype bodyCalls(bool response) const {
    return core->callsOf(CoreMethod::mitmBody, [response](const Json& a) { return a["response"].get<bool>() == response; });
  }
};

TEST_F(ExchangeViewFixture, APendingExchangeIsFetchedAgainEveryTwoSecondsUntilItFinishesOrItsViewGoes) {
  // Status 0 and the pending flag together describe a request that has no answer yet.
  Json pending = exchangeJson(1);
  pending["pending"] = true;
  pending["status"] = 0;
  core->exchanges[1] = pending;
  showExchange(1);
  EXPECT_EQ(exchangeCalls(), 1);
  EXPECT_TRUE(probe.showsText("In progress")) << probe.describe();
  advance(1900ms);
  EXPECT_EQ(exchangeCalls(), 1) << "not before 2 s";
  advance(100ms);
  EXPECT_EQ(exchangeCalls(), 2) << "at 2 s";
  // The table changes between two fetches, so the view learns of the end only through its own next
  // fetch.
  core->exchanges[1] = exchangeJson(1);
  advance(2s);
  EXPECT_EQ(exchangeCalls(), 3) << "at 4 s, where it is finished";
  EXPECT_TRUE(probe.showsText("200 OK")) << "the view follows it to its end: " << probe.describe();
  advance(6s);
  EXPECT_EQ(exchangeCalls(), 3) << "a finished exchange is not fetched again";

  core->exchanges[2] = pending;
  showExchange(2);
  // The count so far includes the fetch made by showing the view; after the view is gone it must
  // not grow.
  const qsizetype shown = exchangeCalls();
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  advance(6s);
  EXPECT_EQ(exchangeCalls(), shown) << "the view went, and with it the fetching";
}

TEST_F(ExchangeViewFixture, AnExchangeTheCoreNoLongerKeepsSaysSoWithoutAMenu) {
  // Id 99 is in no table, so the core answers null, as for an exchange it has dropped.
  showExchange(99);
  EXPECT_TRUE(probe.shows("This request is no longer kept")) << probe.describe();
  EXPECT_FALSE(probe.shows("More"));
}

TEST_F(ExchangeViewFixture, TheHeaderAndOverviewSumUpEachOutcome) {
  Json pending = exchangeJson(1);
  pending["pending"] = true;
  pending["status"] = 0;
  // With no actions the overview has nothing to list, which is why "Matched rules" is expected to
  // be absent for this case.
  pending["actions"] = Json::array();
  Json bad = exchangeJson(2);
  bad["status"] = 502;
  bad["reason"] = "Bad Gateway";
  // A failure before any answer: no status, no response bytes, but an error. The duration is still
  // 1500, yet the timing card must stay away.
  Json failed = exchangeJson(3);
  failed["status"] = 0;
  failed["error"] = "certificate rejected";
  failed["response-size"] = 0;
  struct Case {
    const char* name;
    Json exchange;
    QStringList shown, absent;
    // The text is expected twice while pending and not at all otherwise; showsText alone could not
    // tell one place from two.
    int inProgress;
  } cases[] = {
      {"pending", pending, {"Status", "/cart?item=2"}, {"Response body", "Total", "Matched rules"}, 2},
      {"finished", exchangeJson(4), {"200 OK", "1.5 s", "17B", "Timing", "Total", "Waiting 400 ms", "Receiving 1.1 s",
                                     "Matched rules", "Header rewrite", "Delete Server", "Response body"}, {"Error"}, 0},
      {"bad gateway", bad, {"502 Bad Gateway"}, {}, 0},
      {"failed", failed, {"certificate rejected", "Error"}, {"Status", "Timing", "1.5 s"}, 0},
  };
  for (const Case& c : cases) {
    // Each case has an id of its own, so what was fetched for an earlier case cannot answer for
    // this one.
    const qint64 id = c.exchange["id"].get<qint64>();
    core->exchanges[id] = c.exchange;
    showExchange(id);
    for (const QString& text : c.shown) EXPECT_TRUE(probe.showsText(text)) << c.name << ": " << text.toStdString() << "\n" << probe.describe();
    for (const QString& text : c.absent) EXPECT_FALSE(probe.showsText(text)) << c.name << ": " << text.toStdString();
    EXPECT_EQ(linesReading(u"In progress"_qs), c.inProgress) << c.name << ": the status row and the header's label";
  }
}

TEST_F(ExchangeViewFixture, TheResponseTabShowsSortedHeadersAndTheBodyHeldAcrossTabs) {
  core->exchanges[1] = exchangeJson(1);
  core->bodies[{1, true}] = bodyJson("<p>hello</p>\n<b/>");
  showExchange(1);
  EXPECT_EQ(bodyCalls(true), 0) << "the overview reads no body";
  ASSERT_TRUE(probe.tap("Response"));
  settle();
  EXPECT_TRUE(probe.showsText("Response headers")) << probe.describe();
  // The description lists nodes in tree order, so positions in this string stand for the order on
  // screen. If "Content-Type" were missing, find would return npos and the comparison below would
  // fail as well.
  const std::string tree = probe.describe();
  EXPECT_LT(tree.find("Content-Type"), tree.find("Server")) << "names in ascending order";
  EXPECT_TRUE(probe.showsText("17B · HTML")) << "the reported size and the type from the Content-Type: " << tree;
  EXPECT_TRUE(probe.showsText("<p>hello</p>"));
  EXPECT_TRUE(probe.shows("Hex"));
  EXPECT_EQ(bodyCalls(true), 1);

  // Leaving the tab removes the body section, and coming back builds it again; a second call would
  // mean the body had been dropped in between.
  ASSERT_TRUE(probe.tap("Overview"));
  settle();
  ASSERT_TRUE(probe.tap("Response"));
  settle();
  EXPECT_EQ(bodyCalls(true), 1) << "the hold kept the body";

  ASSERT_TRUE(probe.tap("Request"));
  settle();
  // exchangeJson reports a request size of 0, and that alone must be enough to skip the call.
  EXPECT_EQ(bodyCalls(false), 0) << "a side of size 0 is never asked for";
  EXPECT_TRUE(probe.showsText("Request headers"));
}

TEST_F(ExchangeViewFixture, APendingResponseShowsItsHeadersAndInProgressForTheBody) {
  // Status, headers and size are already filled in, so pending is the one reason left for not
  // reading the body.
  Json pending = exchangeJson(1);
  pending["pending"] = true;
  core->exchanges[1] = pending;
  showExchange(1);
  ASSERT_TRUE(probe.tap("Response"));
  settle();
  EXPECT_TRUE(probe.showsText("Response headers"));
  EXPECT_TRUE(probe.showsText("Response body"));
  EXPECT_TRUE(probe.showsText("In progress"));
  EXPECT_EQ(bodyCalls(true), 0) << "no body while pending";

  // Finished, but with neither headers nor bytes, so the tab has nothing to show and says so
  // instead of drawing empty sections.
  Json bare = exchangeJson(2);
  bare["response-header"] = Json::object();
  bare["response-size"] = 0;
  core->exchanges[2] = bare;
  showExchange(2);
  ASSERT_TRUE(probe.tap("Response"));
  settle();
  EXPECT_TRUE(probe.showsText("No Response yet")) << probe.describe();
}

TEST_F(ExchangeViewFixture, TheBodySectionSaysWhatWasKeptAndTheHexViewCopiesBase64) {
  // The exchange reports 17 bytes in all three cases, so what the section says comes from the body
  // answer. "Not kept" is cut down to nothing, "cut" has its first six bytes, and "%%%" is not
  // valid base64.
  struct Case {
    const char* name;
    Json body;
    QStringList shown, absent;
  } cases[] = {
      {"not kept", bodyJson("", true), {"Not recorded while memory was short."}, {"Hex", "17B · HTML"}},
      {"cut", bodyJson("<p>hel", true), {"<p>hel", "Only the start of this body was recorded.", "Hex"}, {}},
      {"damaged", Json{{"data", "%%%"}, {"truncated", false}, {"encoding", ""}}, {"Couldn't read the response body"}, {"Hex"}},
  };
  qint64 id = 10;
  for (const Case& c : cases) {
    // Raised before use, so the cases get 11, 12 and 13; the cut body is therefore 12, which the
    // second half of the test opens again.
    ++id;
    core->exchanges[id] = exchangeJson(id);
    core->bodies[{id, true}] = c.body;
    showExchange(id);
    ASSERT_TRUE(probe.tap("Response")) << c.name;
    settle();
    EXPECT_TRUE(probe.showsText("Response headers")) << c.name << ": the headers stay";
    for (const QString& text : c.shown) EXPECT_TRUE(probe.showsText(text)) << c.name << ": " << text.toStdString() << probe.describe();
    for (const QString& text : c.absent) EXPECT_FALSE(probe.showsText(text)) << c.name << ": " << text.toStdString();
  }

  showExchange(12);  // the cut body
  ASSERT_TRUE(probe.tap("Response"));
  settle();
  ASSERT_TRUE(probe.tap("Hex")) << probe.describe();
  settle();
  EXPECT_TRUE(probe.showsText("Only the start of this body was recorded.")) << "above the lines too";
  // Offset 0 in six digits, then the six bytes of "<p>hel": 3c is "<", 70 is "p", and 6c is the
  // last "l".
  EXPECT_TRUE(probe.showsText("000000  3c 70 3e 68 65 6c")) << probe.describe();
  ASSERT_TRUE(probe.tap("More"));
  settle();
  ASSERT_TRUE(probe.tap("Copy as Base64")) << probe.describe();
  settle();
  // Even from the hex view the copy holds the recorded bytes, not the hex text on screen.
  EXPECT_EQ(clipboard->text(), QString::fromLatin1(QByteArray("<p>hel").toBase64()));
}

TEST_F(ExchangeViewFixture, CopyingAsCurlAsksOnceARunAndADeclineCopiesNothing) {
  core->exchanges[1] = exchangeJson(1);
  showExchange(1);
  choose("Copy link");
  EXPECT_EQ(clipboard->text(), "https://shop.test/cart?item=2") << "a link is copied without the warning";
  EXPECT_FALSE(probe.showsText("Contains private data"));
  // The copy notice covers the menu button, so the next choose would miss it.
  dismissNotice();

  // A known text on the clipboard makes an unwanted copy visible.
  clipboard->setText("before");
  // Two rounds show that a refusal is not remembered: the warning has to come back on the second
  // attempt.
  for (int attempt = 0; attempt < 2; ++attempt) {
    choose("Copy as cURL");
    ASSERT_TRUE(probe.showsText("Contains private data")) << attempt << probe.describe();
    ASSERT_TRUE(probe.tap("Cancel"));
    settle();
    EXPECT_EQ(clipboard->text(), "before") << "declined: nothing copied, attempt " << attempt;
  }
  choose("Copy as cURL");
  ASSERT_TRUE(probe.showsText("Contains private data"));
  ASSERT_TRUE(confirmWarning("Copy as cURL")) << "the warning's confirm button carries the item's label";
  EXPECT_TRUE(clipboard->text().startsWith(u"curl "_qs)) << clipboard->text().toStdString();
  EXPECT_TRUE(clipboard->text().contains(u"'https://shop.test/cart?item=2'"_qs));
  dismissNotice();

  // A different item from the one accepted above, so the acceptance holds for the menu's private
  // copies and not for cURL alone.
  choose("Copy request");
  EXPECT_FALSE(probe.showsText("Contains private data")) << "accepted once, not asked again this run";
  EXPECT_TRUE(clipboard->text().startsWith(u"GET /cart?item=2 HTTP/1.1"_qs)) << clipboard->text().toStdString();
}

// The HAR file of a POST with bodies on both sides, as a reader of the file sees it.
struct HarFile {
  // Both sides stay as JSON, so a test can look at any member without more fields here.
  QJsonObject request, response;
  QString creator;
};
// Gives nullopt when the file cannot be opened or its log does not hold exactly one entry. Broken
// JSON ends there too, as it parses to an empty object with no entries.
std::optional<HarFile> readHarFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonObject log = QJsonDocument::fromJson(file.readAll()).object()[u"log"_qs].toObject();
  const QJsonArray entries = log[u"entries"_qs].toArray();
  if (entries.size() != 1) return std::nullopt;
  const QJsonObject entry = entries[0].toObject();
  return HarFile{entry[u"request"_qs].toObject(), entry[u"response"_qs].toObject(),
                 log[u"creator"_qs].toObject()[u"version"_qs].toString()};
}
QString harHeader(const QJsonObject& side, const QString& name) {
  for (const QJsonValue& h : side[u"headers"_qs].toArray())
    if (h[u"name"_qs].toString() == name) return h[u"value"_qs].toString();
  // A marker instead of an empty string, so a missing header differs from one without a value.
  return u"<absent>"_qs;
}

// The size 7 matches the body {"a":1} given by the export test. It must not be 0, or the request
// side would never be asked for its body.
Json postedExchangeJson(qint64 id) {
  Json posted = exchangeJson(id);
  posted["method"] = "POST";
  posted["request-size"] = 7;
  posted["request-header"]["Content-Type"] = {"application/json"};
  return posted;
}

TEST_F(ExchangeViewFixture, ExportingHarWarnsFirstThenWritesTheExchangeWhereTheUserChose) {
  core->exchanges[1] = postedExchangeJson(1);
  core->bodies[{1, false}] = bodyJson(R"({"a":1})");
  core->bodies[{1, true}] = bodyJson("<p>hello</p>\n<b/>");
  const QString target = folder.root() + u"/exports/shop.har"_qs;
  // The one answer is still unused after the declined attempt, so the second attempt receives it.
  chooser->answers = {QUrl::fromLocalFile(target)};
  showExchange(1);

  choose("Export HAR");
  ASSERT_TRUE(probe.showsText("Contains private data")) << probe.describe();
  ASSERT_TRUE(probe.tap("Cancel"));
  settle();
  EXPECT_TRUE(chooser->asked.isEmpty()) << "declined at the warning: no chooser";
  EXPECT_FALSE(QFile::exists(target));
  // Declining has to stop the export before it costs anything: neither side of the body is read.
  EXPECT_EQ(bodyCalls(false) + bodyCalls(true), 0) << "nor a body asked for";

  choose("Export HAR");
  ASSERT_TRUE(confirmWarning("Export HAR")) << "the warning's confirm button carries the item's label: " << probe.describe();
  // The file is built and written in a worker, so its appearance is waited for and not expected
  // right after the tap.
  ASSERT_TRUE(settleUntil([&] { return QFile::exists(target); })) << probe.describe();
  ASSERT_EQ(chooser->asked.size(), 1);
  EXPECT_EQ(chooser->asked[0].kind, FileChooserRequest::Kind::saveFile);
  // The suggested name joins the host and the exchange id: shop.test and 1.
  EXPECT_EQ(chooser->asked[0].name, u"shop.test-1.har"_qs);
  EXPECT_EQ(chooser->asked[0].folder, appPath().downloadDirPath());

  const std::optional<HarFile> har = readHarFile(target);
  ASSERT_TRUE(har) << "one entry in a HAR log";
  EXPECT_EQ(har->creator, u"1.4.0"_qs) << "the program's version";
  EXPECT_EQ(har->request[u"method"_qs].toString(), u"POST"_qs);
  EXPECT_EQ(har->request[u"url"_qs].toString(), u"https://shop.test/cart?item=2"_qs);
  EXPECT_EQ(harHeader(har->request, u"User-Agent"_qs), u"curl/8"_qs);
  EXPECT_EQ(har->request[u"postData"_qs][u"text"_qs].toString(), uR"({"a":1})"_qs);
  EXPECT_EQ(har->response[u"status"_qs].toInt(), 200);
  EXPECT_EQ(harHeader(har->response, u"Server"_qs), u"origin"_qs);
  EXPECT_EQ(har->response[u"content"_qs][u"text"_qs].toString(), u"<p>hello</p>\n<b/>"_qs);
  EXPECT_EQ(har->response[u"content"_qs][u"mimeType"_qs].toString(), u"text/html"_qs);
  // The banner comes with the result of the write, so it also shows that the success reached the
  // loop.
  EXPECT_TRUE(bannerTexts().contains(u"Export successful"_qs)) << bannerTexts().join(u" | "_qs).toStdString();
}

TEST_F(ExchangeViewFixture, ACancelledOrFailedHarSaveKeepsTheFileThatWasThere) {
  // A body large enough that its HAR outgrows the file size cap part-way through the write.
  core->exchanges[1] = exchangeJson(1);
  // 64 KiB of text makes a HAR far above the 4096 byte cap set below, so the write starts and then
  // fails.
  core->bodies[{1, true}] = bodyJson(QByteArray(64 * 1024, 'x'));
  const QString folderPath = folder.root() + u"/exports"_qs;
  const QString target = folderPath + u"/old.har"_qs;
  ASSERT_TRUE(QDir().mkpath(folderPath));
  {
    QFile before(target);
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write("the earlier export");
  }
  auto contents = [&] {
    QFile f(target);
    // The marker keeps a deleted file apart from one that was emptied; either would be damage to
    // the earlier export.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  };
  showExchange(1);
  choose("Export HAR");
  ASSERT_TRUE(confirmWarning("Export HAR")) << probe.describe();
  // No answer has been set yet, so this first request ends as a cancel in the chooser, after the
  // warning was accepted.
  ASSERT_TRUE(settleUntil([&] { return chooser->asked.size() == 1; })) << "cancelled in the chooser";
  EXPECT_EQ(contents(), "the earlier export");
  EXPECT_FALSE(bannerTexts().contains(u"Export successful"_qs));
  dismissNotice();

  chooser->answers = {QUrl::fromLocalFile(target)};
  {
    // The cap applies until the end of this block, so the file written above and the reads below
    // are not affected by it.
    testing::ScopedFileSizeLimit cap(4096);
    ASSERT_TRUE(cap.applied());
    choose("Export HAR");
    EXPECT_FALSE(probe.showsText("Contains private data")) << "accepted before in this run";
    // The failure arrives from the worker after the chooser has closed, so both are waited for
    // while the cap is still in force.
    ASSERT_TRUE(settleUntil([&] { return chooser->asked.size() == 2 && !bannerTexts().isEmpty(); })) << probe.describe();
  }
  const QStringList banners = bannerTexts();
  EXPECT_FALSE(banners.contains(u"Export successful"_qs)) << banners.join(u" | "_qs).toStdString();
  EXPECT_FALSE(banners.isEmpty()) << "the failure is shown";
  EXPECT_EQ(contents(), "the earlier export") << "a failed write leaves the chosen file as it was";
  // Hidden files are listed as well, because a temporary file left by the failed write could have
  // a hidden name.
  EXPECT_EQ(QDir(folderPath).entryList(QDir::Files | QDir::Hidden), QStringList{u"old.har"_qs}) << "and no part of the new one";
}

TEST_F(ExchangeViewFixture, TheMenuOffersWhatTheExchangeAllows) {
  Json pending = exchangeJson(1);
  pending["pending"] = true;
  // Finished without a status: the body item is offered, but there is no response to copy or to
  // build a local mapping from.
  Json unanswered = exchangeJson(2);
  unanswered["status"] = 0;
  struct Case {
    const char* name;
    Json exchange;
    QStringList shown, absent;
  } cases[] = {
      {"finished", exchangeJson(3), {"Copy response", "Copy response body", "Add a map local rule"}, {}},
      {"pending", pending, {"Copy response"}, {"Copy response body", "Add a map local rule"}},
      {"no status", unanswered, {"Copy response body"}, {"Copy response", "Add a map local rule"}},
  };
  for (const Case& c : cases) {
    const qint64 id = c.exchange["id"].get<qint64>();
    core->exchanges[id] = c.exchange;
    showExchange(id);
    ASSERT_TRUE(probe.tap("More")) << c.name;
    settle();
    // These five need no more than the request, so they are expected in every case, with the
    // case's own items added.
    for (const QString& item : QStringList{"Copy link", "Copy as cURL", "Copy request", "Export HAR", "Add a reject rule"} + c.shown)
      EXPECT_TRUE(probe.shows(item)) << c.name << ": " << item.toStdString() << probe.describe();
    for (const QString& item : c.absent) EXPECT_FALSE(probe.shows(item)) << c.name << ": " << item.toStdString();
  }

  // The finished exchange's menu is one row longer than the card shows, its section's divider
  // between: the last row still shows down past its middle, so a tap there opens its targets.
  showExchange(3);
  ASSERT_TRUE(probe.tap("More"));
  settle();
  ASSERT_TRUE(probe.tap("Add a map local rule")) << probe.describe();
  settle();
  EXPECT_TRUE(probe.shows("New module")) << "the tap landed on the row: " << probe.describe();
}

TEST_F(ExchangeViewFixture, ARejectRuleIntoANewModuleOpensTheEditorWithTheLine) {
  Json rewritten = exchangeJson(1);
  // The host differs from that of the current URL, so the rule's text tells which of the two it
  // was made from.
  rewritten["original-url"] = "https://ads.test/banner.js?x=1";
  core->exchanges[1] = rewritten;
  showExchange(1);
  ASSERT_TRUE(addRejectRuleInto("New module")) << probe.describe();
  EditorPageState* editor = nullptr;
  // The editor opens after asynchronous work and its controller comes later than its state, so
  // both are awaited. The state is looked up again each round; 200 rounds bound the wait.
  for (int i = 0; i < 200 && !(editor && editor->controller()); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tester.pump(std::chrono::milliseconds(16));
    editor = tester.findState<EditorPageState>();
  }
  ASSERT_TRUE(editor && editor->controller()) << "the module editor opened: " << probe.describe();
  const QString text = editor->controller()->document().text();
  EXPECT_TRUE(text.contains(u"[URL Rewrite]"_qs)) << text.toStdString();
  // The rule holds a pattern in which the dot is escaped, so the text to find is ads\.test with
  // one backslash.
  EXPECT_TRUE(text.contains(u"ads\\.test"_qs)) << "the original URL, before its rewrite: " << text.toStdString();
  EXPECT_FALSE(text.contains(u"shop\\.test"_qs));
  EXPECT_TRUE(editor->isDirty()) << "nothing is stored before the user saves";
}

TEST_F(ExchangeViewFixture, ARuleForAStashOverrideIsCopiedInsteadOfOpeningTheEditor) {
  MitmModule stash;
  stash.id = 5;
  stash.name = QStringLiteral("Stash one");
  // Set before the view is shown, because the module list is built from it at the first read.
  modules = {stash};
  QDir().mkpath(appPath().mitmModulesDirPath());
  // The file must lie in the modules folder under the name the module gives itself, or its content
  // would not be found.
  QFile file(appPath().mitmModulesDirPath() + u'/' + stash.fileName());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // YAML with an http key and no bracketed sections such as [URL Rewrite], so there is no section
  // to put the line into.
  file.write("name: Stash one\nhttp:\n  mitm:\n    - shop.test\n");
  file.close();
  core->exchanges[1] = exchangeJson(1);
  showExchange(1);
  ASSERT_TRUE(addRejectRuleInto("Stash one")) << probe.describe();
  EXPECT_FALSE(tester.findState<EditorPageState>()) << "no editor for a module without sections";
  EXPECT_TRUE(clipboard->text().contains(u"shop\\.test"_qs)) << clipboard->text().toStdString();
  EXPECT_TRUE(probe.showsText("This module is a Stash override, so the rule was copied for you to add by hand.")) << probe.describe();
}

TEST_F(ExchangeViewFixture, TheRequestsPageOpensAnExchangeFromItsHttpListInASheetOrThePane) {
  core->exchanges[7] = exchangeJson(7);
  // The row the list shows, with the same id as the full exchange above; tapping it leads from one
  // to the other.
  core->query["exchanges"] = {{{"id", 7}, {"start", "2024-05-06T07:09:20Z"}, {"method", "GET"}, {"url", "https://shop.test/cart?item=2"},
                               {"host", "shop.test"}, {"path", "/cart?item=2"}, {"status", 200}, {"response-size", 17}}};
  core->query["version"] = 1;
  core->query["oldest"] = 7;
  // The list needs both the segment flag and a config with mitm and capture on; they are set once
  // and hold for both widths.
  container().notifier(httpSegmentFlagProvider).setValue(true);
  container().notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
    p.mitm.enable = true;
    p.mitm.capture = true;
    return p;
  });
  // One width on each side of 888, where the page changes from a sheet to a side pane.
  for (const double width : {420.0, 1200.0}) {
    SCOPED_TRACE(width);
    // The media data is copied with just its size changed, so the other settings stay as the
    // tester had them.
    tester.setMediaData([&] {
      tk::MediaQueryData media = tester.mediaData();
      media.size = QSizeF(width, 800);
      return media;
    }());
    show(tk::make<RequestsView>(nullptr, RequestsSegment::http, ConnectionStatus::all));
    // Kept in a variable because row points into it.
    const tk::SemanticsNode tree = probe.tree();
    const tk::SemanticsNode* row =
        tree.find([](const tk::SemanticsNode& n) { return n.hasTap() && n.label.split(u'\n').contains(u"/cart?item=2"_qs); });
    ASSERT_TRUE(row) << "the exchange's row: " << probe.describe();
    probe.tapAt(row->rect.center());
    settle();
    // At least one, because the count runs on over both widths and the second may be served from
    // what is already loaded.
    EXPECT_GE(exchangeCalls(), 1) << "the exchange is read by its id";
    EXPECT_TRUE(probe.showsText("Basic info")) << probe.describe();
    // "Request details" is the sheet's title, so it must show at 420 and be missing at 1200.
    EXPECT_EQ(probe.showsText("Request details"), width < 888) << "a sheet on the narrow page, the pane on the wide one";
  }
}

TEST_F(ExchangeViewFixture, Pictures) {
  core->exchanges[1] = exchangeJson(1);
  core->bodies[{1, true}] = bodyJson("<p>hello</p>\n<b/>");
  for (tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const char* suffix = b == tk::Brightness::light ? "light" : "dark";
    // Showing the exchange again starts from a fresh tree on the overview, so the dark round takes
    // the same steps as the light one.
    showExchange(1, b);
    // Three pictures per brightness, named by view and suffix, such as mitm_exchange_light,
    // mitm_body_light and mitm_hex_light. The fixed clock and size keep them the same between
    // runs.
    tavik::expectMatchesReference(tester.render(), (std::string("mitm_exchange_") + suffix).c_str());
    ASSERT_TRUE(probe.tap("Response"));
    settle();
    tavik::expectMatchesReference(tester.render(), (std::string("mitm_body_") + suffix).c_str());
    ASSERT_TRUE(probe.tap("Hex"));
    settle();
    tavik::expectMatchesReference(tester.render(), (std::string("mitm_hex_") + suffix).c_str());
  }
}

}  // namespace
}  // namespace ov
