// The connections list over real connection rows: minute headers with counts above their rows,
// failed connections with their kind and folded repeats, the row's menu, selection, holding
// while the pointer rests, and rows that take new details a few per frame while catching up.
#include <gtest/gtest.h>

#include "app/common/ui/staggered_notifier.h"
#include "app/features/connection/condition_filters.h"
#include "app/features/connection/connection_rows.h"
#include "app/features/connection/ui/connection_list.h"
#include "app/features/connection/ui/minute_record_list.h"
#include "app/features/connection/ui/record_label_line.h"
#include "app/features/connection/ui/record_list_selection.h"
#include "app/features/connection/ui/tracker_menu.h"
#include "tests/app/features/connection_ui/lists_fixture.h"
#include "toolkit/scheduler/scheduler.h"

#include <map>

namespace ov {
namespace {

using testing::connection;
using testing::kT0;

TrackerInfo toLoopback(const QString& id, int port, double startSeconds) {
  TrackerInfo c = connection(id, startSeconds);
  c.metadata.host.clear();
  c.metadata.destinationIP = QStringLiteral("127.0.0.1");
  c.metadata.destinationPort = QString::number(port);
  c.metadata.process = QStringLiteral("curl");
  return c;
}

// The port is the same for each refused connection, so records with different ids agree in
// destination, process and failure. That likeness is what lets the folding test expect one row for
// three ids.
TrackerInfo refused(const QString& id, double startSeconds) {
  TrackerInfo c = toLoopback(id, 9, startSeconds);
  c.failure = ConnectionFailure{ConnectionFailureKind::refused, QStringLiteral("connection refused")};
  c.closedAt = testing::atSeconds(startSeconds + 0.01);
  return c;
}

// Joins real rows, a log and the notifier the way a page would, so a test only changes the log and
// reads the screen. Optional parts, `selection` and `actions`, have to be set before `list()` is
// called, because it reads them while it builds the widgets.
class ConnectionListFixture : public testing::ListsFixture {
 protected:
  ConnectionListFixture() {
    ConnectionRows::Hooks hooks;
    // Deferred work goes into the same notifier that `list()` hands to the widget, so both draw on
    // one queue.
    hooks.later = [this](std::function<void()> f) { notifier.schedule(std::move(f)); };
    hooks.prod = [this] { notifier.notify(); };
    hooks.afterFrame = [](std::function<void()> f) {
      tk::Scheduler::instance().addPostFrameCallback([f = std::move(f)](tk::Duration) { f(); });
    };
    rows = std::make_unique<ConnectionRows>(hooks);
  }
  void TearDown() override {
    // The order matters: the base class first unmounts the list, which was built on `*rows`, then
    // the rows go, and last the notifier that their hooks call.
    testing::ListsFixture::TearDown();
    rows.reset();
    notifier.dispose();
  }

  // `countBuilds`: each row gets an empty leading part that counts the row's builds in `builds`
  // (by connection id): a row that takes new details builds again, a kept one does not.
  tk::WidgetRef list(bool countBuilds = false) {
    auto l = tk::make<ConnectionList>(*rows, notifier, controller);
    l->row.title = QStringLiteral("Connections");
    if (countBuilds)
      l->row.leading = [this](tk::BuildContext&, const TrackerInfo& info) -> tk::WidgetRef {
        ++builds[info.id];
        return tk::SizedBox::shrink();
      };
    l->row.onClose = [this](const TrackerInfo& info) { closed.append(info.id); };
    // Captures the fixture and not a log, so the rows follow whatever `log` holds at the moment of
    // the call.
    l->onFollow = [this] { rows->follow(log); };
    tk::WidgetRef view = l;
    // Taps write the tapped id into the same notifier that the scope reads, so a test can select
    // by pointer or by setting the value.
    if (selection) view = tk::make<TrackerSelection>(selection, [this](const TrackerInfo& i) { selection->setValue(i.id); }, view);
    return tk::make<TrackerMenuScope>(actions, view);
  }
  void open(const QList<TrackerInfo>& connections) {
    // `open` yields a new log that still holds the earlier records, so a second call adds to the
    // first. A connection whose id is already there changes its record and gets no second row.
    log = log.open(connections);
    rows->update(log);
    settle();
  }
  // The rows (a pressable node per row) whose text holds `text`.
  std::vector<tk::SemanticsNode> rowsWith(const QString& text) {
    std::vector<tk::SemanticsNode> out;
    // The same text can stand on a row and on nodes inside it; keeping only buttons leaves one
    // node per row, so sizes can be compared with row counts.
    for (const tk::SemanticsNode& n : nodesWith(text))
      if (n.isButton) out.push_back(n);
    return out;
  }

  StaggeredNotifier notifier;
  // Held by pointer so that it can be dropped before the notifier at the end and replaced between
  // the passes of `Pictures`.
  std::unique_ptr<ConnectionRows> rows;
  ConnectionLog log;
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  // Null unless a test creates it; `list()` then leaves out the selection scope.
  std::shared_ptr<tk::ValueNotifier<std::optional<QString>>> selection;
  TrackerMenuActions actions;
  QList<QString> closed;
  std::map<QString, int> builds;
};

TEST_F(ConnectionListFixture, RowsStandUnderTheirMinuteHeaderNewestFirst) {
  show(list());
  open({toLoopback("a", 8080, 0), toLoopback("b", 8081, 1), toLoopback("c", 8082, 2)});
  // A header's text is the minute label, two spaces and the number of rows beneath it, here 3.
  const QString header = recordMinuteLabel(minuteOf(kT0), DateTime::now()) + QStringLiteral("  3");
  QList<QString> order;
  // Leaf labels come sorted from top to bottom. A row's label has several lines, and only the
  // first, its title, is kept, so the comparison is about order alone.
  for (const QString& label : leafLabels())
    if (label.contains(QStringLiteral("127.0.0.1:")) || label == header) order.append(label.section(u'\n', 0, 0));
  EXPECT_EQ(order, (QList<QString>{header, "127.0.0.1:8082", "127.0.0.1:8081", "127.0.0.1:8080"}));
  ASSERT_EQ(rowsWith("127.0.0.1:8080").size(), 1u);
  EXPECT_TRUE(rowsWith("127.0.0.1:8080").front().label.contains("Proxy")) << "the group the rule chose";

  // A connection in the next minute gets a header of its own, above.
  open({toLoopback("d", 8083, 60)});
  // "d" starts 60 seconds after "a" and so counts 1 under the following minute, while the first
  // header keeps its 3.
  EXPECT_TRUE(shows(recordMinuteLabel(minuteOf(kT0) + 1, DateTime::now()) + QStringLiteral("  1")));
  EXPECT_TRUE(shows(header));
}

TEST_F(ConnectionListFixture, RefusedConnectionsShowTheirKindAndFoldIntoOneRow) {
  show(list());
  open({refused("a", 0), refused("b", 1), refused("c", 2), toLoopback("ok", 8080, 3)});
  // Without a repeat key nothing folds: three like failures stay three rows.
  EXPECT_EQ(rowsWith("Refused").size(), 3u);
  EXPECT_FALSE(rowsWith("Refused").front().label.contains("Proxy")) << "a failure replaces chain and lifetime";
  EXPECT_TRUE(rowsWith("Refused").front().label.contains("connection refused")) << "what happened, in the core's words";

  // The failed status folds repeats, as the page sets it.
  rows->showWhere([](const TrackerInfo& i) { return i.failure.has_value(); }, &trackerRepeatKeyOf);
  settle();
  const auto folded = rowsWith("Refused");
  ASSERT_EQ(folded.size(), 1u);
  // "a", "b" and "c" share one key, hence ×3 on the row that stands for them.
  EXPECT_TRUE(folded.front().label.contains(QStringLiteral("×3"))) << folded.front().label.toStdString();
  EXPECT_TRUE(rowsWith("127.0.0.1:8080").empty());
  // The counts cover the whole log and not what the filter lets through: four records, one still
  // open, three failed, though a single row is on screen.
  EXPECT_EQ(rows->counts(), (ConnectionCounts{4, 1, 3}));
}

TEST_F(ConnectionListFixture, AFailureToldAfterTheRouteTurnsTheRowIntoAFailedOne) {
  show(list());
  open({toLoopback("late", 8090, 0)});
  ASSERT_EQ(rowsWith("127.0.0.1:8090").size(), 1u);
  EXPECT_TRUE(rowsWith("Refused").empty());
  // The id is the same as before, so this has to change the existing row; the size check below
  // would find a second one.
  TrackerInfo failed = toLoopback("late", 8090, 0);
  failed.failure = ConnectionFailure{ConnectionFailureKind::handshake, QStringLiteral("up refused the handshake: it does not know the id")};
  open({failed});
  const auto row = rowsWith("Handshake failed");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_TRUE(row.front().label.contains("127.0.0.1:8090"));
  EXPECT_TRUE(row.front().label.contains("up refused the handshake: it does not know the id")) << row.front().label.toStdString();
}

TEST_F(ConnectionListFixture, ALongHostKeepsOneLineAndTheLabelThatDoesNotFitHides) {
  TrackerInfo longHost = connection("long", 0);
  // 249 letters and the 4 characters of ".com" make 253, far too wide for one line at either width
  // used here.
  longHost.metadata.host = QString(249, u'a') + QStringLiteral(".com");
  ASSERT_EQ(longHost.metadata.host.size(), 253);
  longHost.chains = {QStringLiteral("node"), QStringLiteral("A proxy group with a long name")};
  auto lastLabelShown = [this] {
    // Looked up again on each call, so the answer after the resize comes from the render object of
    // that moment. The last child is the lifetime label.
    auto* line = dynamic_cast<_RenderLabelLine*>(
        tester.find([](tk::Element& e) { return dynamic_cast<_RenderLabelLine*>(e.renderObject()) != nullptr; })->renderObject());
    const auto& children = line->children();
    return line->isShown(*children.back());
  };
  show(list());
  open({longHost});
  // Measured at the starting width of 400 and compared after narrowing to 200; a host that wrapped
  // would make the row taller.
  const double wide = rowsWith("aaaa").front().rect.height();
  EXPECT_TRUE(lastLabelShown()) << "at 400 px the lifetime fits";

  resize(QSizeF(200, 600));
  // `resize` in this fixture only sets the new size; the layout follows when frames are pumped
  // here.
  settle();
  const auto row = rowsWith("aaaa");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row.front().rect.height(), wide) << "the host is cut on its one line";
  EXPECT_LE(row.front().rect.right(), 200);
  EXPECT_FALSE(lastLabelShown()) << "the lifetime after the group's label has no room";
}

TEST_F(ConnectionListFixture, TheRowMenuOffersWhatThePageAndTheConnectionAllow) {
  // The callbacks do nothing because their presence is what counts: it makes the menu offer the
  // entry.
  actions.onlyApp = [](const TrackerInfo&) {};
  actions.hideHost = [](const TrackerInfo&) {};
  TrackerInfo full = connection("full");
  full.metadata.process = QStringLiteral("curl");
  TrackerInfo bare = connection("bare");
  bare.metadata.host.clear();
  TrackerInfo byIp = toLoopback("ip", 443, 0);
  byIp.metadata.process.clear();
  TrackerInfo done = connection("done");
  done.closedAt = testing::atSeconds(5);
  struct Case {
    TrackerInfo info;
    bool scoped;
    QList<QString> labels;
  } cases[] = {
      {full, true, {"Close connection", "Copy host", "Only this app", "Hide this host"}},
      {bare, true, {"Close connection"}},  // neither host nor IP: nothing to copy, no title to hide
      {byIp, true, {"Close connection", "Copy destination", "Hide this host"}},
      {done, true, {"Copy host", "Hide this host"}},  // closed: nothing to close
      {full, false, {"Close connection", "Copy host"}},  // no page actions: no filters
  };
  for (const Case& c : cases) {
    QList<QString> labels;
    std::vector<tavik::PopupMenuItem> items;
    // The menu reads its page actions through a build context, so the items are gathered by a
    // builder placed under the scope. `show` builds it at once, which fills `items` before the
    // loop below reads them.
    auto probe = tk::make<tk::Builder>([&](tk::BuildContext& context) {
      items = trackerInfoMenuItems(context, c.info, [](const TrackerInfo&) {});
      return tk::WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0));
    });
    show(c.scoped ? tk::WidgetRef(tk::make<TrackerMenuScope>(actions, probe)) : probe);
    for (const auto& item : items) labels.append(item.label);
    EXPECT_EQ(labels, c.labels) << c.info.id.toStdString();
    // Only the first case has four labels, so the indices are fixed: 0 closes, 1 copies, 2 narrows
    // to the app, 3 hides the host.
    if (c.labels.size() == 4) {
      EXPECT_TRUE(items[0].destructive);
      EXPECT_FALSE(items[0].section);
      EXPECT_TRUE(items[1].section && items[2].section) << "copy and filters start sections";
      EXPECT_FALSE(items[3].section) << "hide joins the section of only-this-app";
    }
  }
}

TEST_F(ConnectionListFixture, TheMenuOfARowClosesItsConnection) {
  actions.onlyApp = [](const TrackerInfo&) {};
  actions.hideHost = [](const TrackerInfo&) {};
  TrackerInfo c = connection("one");
  c.metadata.process = QStringLiteral("curl");
  show(list());
  open({c});
  // `find` returns a pointer into the tree, and `tree()` returns by value, so the tree is kept in
  // a local for as long as the node is used.
  const tk::SemanticsNode before = tree();
  const tk::SemanticsNode* region = before.find([](const tk::SemanticsNode& n) { return bool(n.onShowMenu); });
  ASSERT_NE(region, nullptr);
  region->onShowMenu();
  settle();
  for (const char* item : {"Close connection", "Copy host", "Only this app", "Hide this host"}) EXPECT_TRUE(shows(item)) << item;
  // A new snapshot is needed, since the one taken before the menu opened does not contain its
  // entries.
  const tk::SemanticsNode t = tree();
  // Asks for the exact label together with a tap handler, so that a node that merely carries the
  // text is not taken for the entry.
  const tk::SemanticsNode* close = t.find([](const tk::SemanticsNode& n) { return n.label == "Close connection" && n.hasTap(); });
  ASSERT_NE(close, nullptr);
  close->onTap();
  settle();
  EXPECT_EQ(closed, QList<QString>{"one"});
}

TEST_F(ConnectionListFixture, ATapSelectsAndOnlyTheTwoRowsConcernedChange) {
  // Must exist before `list()`, which wraps the view in a selection scope only when this is set.
  selection = std::make_shared<tk::ValueNotifier<std::optional<QString>>>();
  show(list());
  open({toLoopback("a", 8080, 0), toLoopback("b", 8081, 1), toLoopback("c", 8082, 2)});
  pointer.tap(rowsWith("127.0.0.1:8081").front().rect.center());
  settle();
  EXPECT_EQ(selection->value(), QString("b"));
  auto selectedRows = [this] {
    // Counts widgets of exactly this type. A count of 1 after the move from "b" to "c" means that
    // "b" lost its mark as well.
    return tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(RecordSelectedRow); }).size();
  };
  EXPECT_EQ(selectedRows(), 1u);
  selection->setValue(QString("c"));
  settle();
  EXPECT_EQ(selectedRows(), 1u);
  selection->setValue(std::nullopt);
  settle();
  EXPECT_EQ(selectedRows(), 0u);
}

TEST_F(ConnectionListFixture, ThePointerOnTheListHoldsNewRowsBack) {
  show(list());
  open({toLoopback("a", 8080, 0)});
  pointer.hover(rowsWith("127.0.0.1:8080").front().rect.center());
  settle();
  EXPECT_TRUE(rows->hovered());
  // The log and the rows are told about "b" here, yet the screen stays as it was. That is why "b"
  // can appear further down without being opened again.
  open({toLoopback("b", 8081, 1)});
  EXPECT_FALSE(shows("127.0.0.1:8081")) << "frozen while the pointer rests";
  // A point outside the view, which ends the hover.
  pointer.hover(QPointF(-10, -10));
  settle();
  EXPECT_FALSE(rows->hovered());
  EXPECT_TRUE(shows("127.0.0.1:8081"));
}

TEST_F(ConnectionListFixture, EmptyAndNoMatchStates) {
  show(list());
  EXPECT_TRUE(shows(connectionEmptyLabel(ConnectionStatus::all))) << "the empty status of all";
  auto l = tk::make<ConnectionList>(*rows, notifier, controller);
  // The rows are as empty as before; this flag alone changes the message.
  l->filtered = true;
  show(l);
  EXPECT_TRUE(shows("No matching results"));
}

TEST_F(ConnectionListFixture, WhileCatchingUpARowTakesItsLatestDetailsOnceInALaterFrame) {
  show(list(true));
  TrackerInfo c = toLoopback("a", 8080, 0);
  open({c});
  // Fetched anew on each use because a rebuild replaces the widget, and a kept pointer would refer
  // to the old one.
  const auto item = [this]() -> const TrackerInfoItem* {
    tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(TrackerInfoItem); });
    return e ? &static_cast<const TrackerInfoItem&>(e->widget()) : nullptr;
  };
  // The first showing may build the row more than once, so later checks compare with this number
  // and not with 1.
  const int built = builds[c.id];
  ASSERT_GE(built, 1);
  // No frame is pumped between the three syncs, so the row has one pending take and finds payload
  // "3" when it runs.
  for (const char* payload : {"1", "2", "3"}) {
    c.rulePayload = QString::fromLatin1(payload);
    log = log.sync({c}, DateTime::now());
    rows->catchUp(log);
  }
  tester.pump();
  EXPECT_EQ(builds[c.id], built) << "the take waits for a later frame";
  EXPECT_EQ(item()->info.rulePayload, "");
  settle();
  EXPECT_EQ(builds[c.id], built + 1) << "three changes, one rebuild";
  EXPECT_EQ(item()->info.rulePayload, "3");

  // Traffic alone changes no record: the row's figures follow the log through the notifier.
  c.download = 1536;
  // 1536 / 1024 = 1.5, the "1.5KB/s" expected below.
  c.downloadSpeed = 1536;
  log = log.sync({c}, DateTime::now());
  rows->update(log);
  settle();
  EXPECT_EQ(builds[c.id], built + 1) << "the row itself is not rebuilt";
  EXPECT_TRUE(shows("1.5KB/s"));
}

// The rows hold the log's shared record, made when another reader first asked for it: a row built
// after the traffic moved shows the newest figures, not the record's.
TEST_F(ConnectionListFixture, ARowBuiltAfterTheTrafficMovedShowsTheNewestFigures) {
  TrackerInfo c = toLoopback("a", 8080, 0);
  log = log.open({c});
  // Asking for the record here creates it before any traffic, so it keeps the old figures while
  // the log moves on.
  ASSERT_NE(log.recordOf(u"a"_qs), nullptr);
  c.download = 1536;
  c.downloadSpeed = 1536;
  log = log.sync({c}, DateTime::now());
  ASSERT_EQ(log.changesSince(log.version() - 1)->size(), 0) << "traffic alone writes no change record";
  // The rows follow the log before the list is shown, so the first build of the row already meets
  // a record older than the traffic.
  rows->follow(log);
  show(list());
  EXPECT_TRUE(shows("1.5KB/s"));
}

TEST_F(ConnectionListFixture, ACatchUpSpreadsTheRowsRebuildsOverFrames) {
  // Tall enough for all ten rows to be built; a row off screen might not be, and the size check on
  // `before` would fail.
  resize(QSizeF(400, 1200));
  show(list(true));
  QList<TrackerInfo> all;
  // The index serves as port offset and as start second, so the titles differ and all rows start
  // within ten seconds.
  for (int i = 0; i < 10; ++i) all.append(toLoopback(testing::idOf(i), 8000 + i, i));
  open(all);
  const std::map<QString, int> before = builds;
  ASSERT_EQ(before.size(), 10u);
  for (TrackerInfo& c : all) c.rulePayload = QStringLiteral("changed");
  log = log.sync(all, DateTime::now());
  rows->catchUp(log);
  // The deferred takes share the notifier (four a frame) with the rows' traffic refreshes.
  const auto rebuilds = [&] {
    int n = 0;
    // Adds up the builds beyond the baseline. `at` throws for an id that was not there before, so
    // an unexpected row cannot slip into the sum.
    for (const auto& [id, count] : builds) n += count - before.at(id);
    return n;
  };
  int last = 0;
  // Ten rows at four a frame need at least three frames after the first, idle one: 0, 4, 8, 10.
  // Twelve leave room for the refreshes that share the queue.
  for (int frame = 0; frame < 12; ++frame) {
    tester.pump(std::chrono::milliseconds(16));
    const int n = rebuilds();
    if (frame == 0) EXPECT_EQ(n, 0) << "nothing is rebuilt in the frame of the catch-up";
    EXPECT_LE(n - last, 4) << "frame " << frame;
    last = n;
  }
  EXPECT_EQ(last, 10) << "each row once";
  // A total of 10 could also come from one row built twice and another not at all; checking each
  // id rules that out.
  for (const auto& [id, count] : builds) EXPECT_EQ(count, before.at(id) + 1) << id.toStdString();
}

// The list in its main states, light and dark: rows of one minute, failed rows folded.
TEST_F(ConnectionListFixture, Pictures) {
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the list lets go of the rows first
    ConnectionRows::Hooks hooks;
    rows = std::make_unique<ConnectionRows>(hooks);
    // Both passes open the same ids, so the dark one needs an empty log to start from the same
    // state as the light one.
    log = ConnectionLog();
    show(list(), brightness);
    open({toLoopback("a", 8080, 0), toLoopback("b", 8081, 1), refused("c", 2), refused("d", 3)});
    tavik::expectMatchesReference(tester.render(), (std::string("connection_list_") + tone).c_str());
    // "c" and "d" differ only in id and time, so the second picture shows them as one folded row.
    rows->showWhere([](const TrackerInfo& i) { return i.failure.has_value(); }, &trackerRepeatKeyOf);
    settle();
    tavik::expectMatchesReference(tester.render(), (std::string("connection_list_failed_") + tone).c_str());
  }
}

}  // namespace
}  // namespace ov
