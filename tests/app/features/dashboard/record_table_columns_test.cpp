// The dashboard record table's columns and arithmetic: the connection columns by table width,
// the request and DNS columns, sort keys and first directions through a header's three taps,
// which stored widths apply, the row cut and the fade, and the table card's measures.
#include <gtest/gtest.h>

#include "app/features/dashboard/connections_table_layout.h"
#include "app/features/dashboard/record_table_columns.h"

namespace ov {
namespace {

// The ids come out in list order, so comparing the result with an expected list checks the
// columns' order as well as their presence. It is a template because the connection, request and
// DNS columns each have their own row type.
template <class T>
QStringList idsOf(const QList<DashboardTableColumn<T>>& columns) {
  QStringList ids;
  for (const auto& c : columns) ids.append(c.id);
  return ids;
}

// Returns a reference into the list passed in, so a result taken from a temporary list is valid
// just until the end of that statement; reading .width there is fine, keeping the reference is
// not. An unknown id records a failure and hands back the first column so that the test can go on,
// which needs a list that is not empty.
template <class T>
const DashboardTableColumn<T>& columnOf(const QList<DashboardTableColumn<T>>& columns, const QString& id) {
  for (const auto& c : columns)
    if (c.id == id) return c;
  ADD_FAILURE() << "no column " << id.toStdString();
  return columns.first();
}

// The host doubles as the id. A null exit leaves the chains empty, while an empty but non-null
// string would still become the first link.
TrackerInfo connection(const QString& host, qint64 download, const QString& exit = QStringLiteral("Proxy")) {
  TrackerInfo info;
  info.id = host;
  info.metadata.host = host;
  info.download = download;
  if (!exit.isNull()) info.chains = {exit, QStringLiteral("GLOBAL")};
  return info;
}

// The cases sit on both sides of each threshold: 620 brings in the protocol and the duration, 880
// brings in the rule and the larger sizes.
TEST(DashboardConnectionColumns, WidthDecidesTheColumnsAndTheirSizes) {
  const AppLocalizations en = AppLocalizationsEn();
  struct Case {
    double width;
    QStringList ids;
    double source, exit, download;
  } cases[] = {
      {619, {"source", "target", "exit", "download", "upload"}, 140, 100, 70},
      {620, {"source", "target", "protocol", "exit", "download", "upload", "duration"}, 140, 100, 70},
      {879, {"source", "target", "protocol", "exit", "download", "upload", "duration"}, 140, 100, 70},
      {880, {"source", "target", "protocol", "rule", "exit", "download", "upload", "duration"}, 160, 120, 80},
  };
  for (const Case& c : cases) {
    const auto columns = dashboardConnectionColumns(en, c.width);
    EXPECT_EQ(idsOf(columns), c.ids) << c.width;
    EXPECT_EQ(columnOf(columns, "source").width, c.source) << c.width;
    EXPECT_EQ(columnOf(columns, "exit").width, c.exit) << c.width;
    EXPECT_EQ(columnOf(columns, "download").width, c.download) << c.width;
    EXPECT_FALSE(columnOf(columns, "target").width) << "the target takes what is left";
    EXPECT_DOUBLE_EQ(columnOf(columns, "target").flex, c.width >= 880 ? 1.3 : 1.0);
  }
  const auto wider = dashboardConnectionColumns(en, 880);
  EXPECT_EQ(columnOf(wider, "protocol").width, 52);
  EXPECT_EQ(columnOf(wider, "duration").width, 72);
  // Checked apart from the cases above because the protocol column does not exist at 619, where
  // columnOf would report a failure. It is 46 wide from 620 and 52 from 880.
  EXPECT_EQ(columnOf(dashboardConnectionColumns(en, 620), "protocol").width, 46);
  EXPECT_EQ(columnOf(wider, "download").label, "Download");
  EXPECT_TRUE(columnOf(wider, "download").alignEnd);
  EXPECT_FALSE(columnOf(wider, "exit").alignEnd);
}

// These two column sets take no table width, so unlike the connection columns they have one order
// and one set of sizes.
TEST(DashboardRequestAndDnsColumns, OrderSizesAndLabels) {
  const AppLocalizations en = AppLocalizationsEn();
  const auto requests = dashboardRequestColumns(en);
  EXPECT_EQ(idsOf(requests), QStringList({"time", "source", "target", "rule", "exit", "traffic"}));
  EXPECT_EQ(columnOf(requests, "time").width, 76);
  EXPECT_DOUBLE_EQ(columnOf(requests, "target").flex, 1.2);
  EXPECT_TRUE(columnOf(requests, "traffic").alignEnd);
  const auto dns = dashboardDnsColumns(en);
  EXPECT_EQ(idsOf(dns), QStringList({"time", "domain", "type", "initiator", "result", "elapsed"}));
  QStringList labels;
  for (const auto& c : dns) labels.append(c.label);
  EXPECT_EQ(labels, QStringList({"Time", "Domain", "Type", "From", "Result", "Took"}));
  EXPECT_EQ(columnOf(dns, "elapsed").width, 72);
}

// A header tapped three times: its first direction, the other, then the feed's order.
TEST(DashboardConnectionColumns, ThreeTapsOnDownloadSortDownUpThenFeedOrder) {
  const auto columns = dashboardConnectionColumns(AppLocalizationsEn(), 700);
  QList<RecordColumn<TrackerInfo>> records;
  for (const auto& c : columns) records.append(c.record());
  // "b" and "d" tie at 20 with "b" first, which shows whether a sort is stable. The feed is in
  // neither ascending nor descending order, so the unsorted result differs from both sorted ones.
  const QList<TrackerInfo> feed = {connection("b", 20), connection("a", 300), connection("c", 5), connection("d", 20)};
  auto hosts = [](const QList<TrackerInfo>& rows) {
    QStringList h;
    for (const auto& r : rows) h.append(r.metadata.host);
    return h;
  };
  // One sorter serves the three sorts, so a result wrongly kept from one tap would show up in the
  // next.
  RecordSorter<TrackerInfo> sorter;
  RecordSort sort;
  const RecordColumn<TrackerInfo> download = columnOf(columns, "download").record();
  sort = nextRecordSort(sort, download);
  EXPECT_EQ(hosts(sorter.sort(feed, records, sort)), QStringList({"a", "b", "d", "c"})) << "largest first; ties keep the feed's order";
  sort = nextRecordSort(sort, download);
  // Ascending gives 5, 20, 20, 300. This is not the previous list reversed, which would put "d"
  // before "b": ties follow the feed in both directions.
  EXPECT_EQ(hosts(sorter.sort(feed, records, sort)), QStringList({"c", "b", "d", "a"}));
  sort = nextRecordSort(sort, download);
  // After the third tap the sort holds no value, and the sorter then returns the rows as they were
  // fed.
  EXPECT_FALSE(sort);
  EXPECT_EQ(hosts(sorter.sort(feed, records, sort)), QStringList({"b", "a", "c", "d"}));
}

TEST(DashboardConnectionColumns, SortKeys) {
  const auto columns = dashboardConnectionColumns(AppLocalizationsEn(), 900);
  TrackerInfo early = connection("x", 0), late = connection("y", 0);
  early.start = DateTime::fromMillisecondsSinceEpoch(1000, true);
  late.start = DateTime::fromMillisecondsSinceEpoch(5000, true);
  const auto& duration = columnOf(columns, "duration");
  EXPECT_TRUE(duration.descendingFirst);
  // The key runs against the start time: a start at 1000 ms must compare greater than one at 5000
  // ms, so that descending order puts the longest-lived connection on top.
  EXPECT_GT(compareSortKeys(duration.sortKey(early), duration.sortKey(late)), 0) << "the earlier start lasted longer";
  EXPECT_FALSE(columnOf(columns, "source").descendingFirst);

  TrackerInfo ruled = connection("x", 0, QStringLiteral("HK 01"));
  ruled.rule = QStringLiteral("DomainSuffix");
  ruled.rulePayload = QStringLiteral("Example.COM");
  // The rule and its payload are joined by a space and lowercased, so that upper and lower case do
  // not split the order.
  EXPECT_EQ(dashboardRuleKey(ruled), "domainsuffix example.com");
  EXPECT_EQ(dashboardExitKey(ruled), "hk 01");
  // Without chains the key is the empty string, not the dash that the cell displays for the same
  // connection.
  EXPECT_EQ(dashboardExitKey(connection("x", 0, QString())), "");
  ruled.metadata.process = QStringLiteral("Curl");
  // The source sorts by process name, lowercased. std::get also fails the test if the key holds
  // another type than a string.
  EXPECT_EQ(std::get<QString>(columnOf(columns, "source").sortKey(ruled)), "curl");
}

// The exit is the first link of the chains; a missing or an empty one shows as a dash.
TEST(DashboardRecordCells, ExitAndSourceBadge) {
  struct ExitCase {
    QList<QString> chains;
    QString text;
  } exits[] = {{{}, "—"}, {{""}, "—"}, {{"DIRECT", "GLOBAL"}, "DIRECT"}, {{"🇯🇵 Tokyo"}, "🇯🇵 Tokyo"}};
  for (const ExitCase& c : exits) {
    TrackerInfo info;
    info.chains = c.chains;
    EXPECT_EQ(dashboardExitText(info), c.text);
  }
  struct BadgeCase {
    QString process, badge;
  } badges[] = {{"", "?"},
                {"curl", "c"},
                {QStringLiteral("e\u0301dit"), QStringLiteral("e\u0301")},                 // a combining accent stays with its letter
                {QStringLiteral("👩‍💻 dev"), QStringLiteral("👩‍💻")}};  // one emoji of three code points
  // The badge is the first character as a reader sees it, not the first QChar: that would cut the
  // emoji inside its surrogate pair. An empty process name gives "?".
  for (const BadgeCase& c : badges) EXPECT_EQ(dashboardSourceBadge(c.process), c.badge) << c.process.toStdString();
}

TEST(DashboardRecordTable, StoredWidthsApplyOnlyToTheseColumnsAndAbove0) {
  const QList<QString> ids = {"source", "target", "exit"};
  struct Case {
    QHash<QString, double> stored, kept;
    const char* what;
  } cases[] = {
      {{}, {}, "nothing stored"},
      {{{"source", 150}, {"exit", 90}}, {{"source", 150}, {"exit", 90}}, "both apply"},
      {{{"bogus", 300}, {"rule", 200}}, {}, "other columns, such as the rule of a wider table"},
      {{{"source", -50}, {"exit", 0}, {"target", 120}}, {{"target", 120}}, "negative and zero widths"},
  };
  // A width is kept if its id is among the table's columns and its value is above zero, so of -50,
  // 0 and 120 just the 120 remains.
  for (const Case& c : cases) EXPECT_EQ(dashboardStoredWidths(ids, c.stored), c.kept) << c.what;
}

TEST(DashboardRecordTable, AtMost100RowsAndAFadeOnceTheyOverflow) {
  EXPECT_EQ(dashboardShownRows(150), 100);
  EXPECT_EQ(dashboardShownRows(100), 100);
  EXPECT_EQ(dashboardShownRows(7), 7);
  // Six rows of 34 and 2 of padding need 206 below the 32 of the header.
  EXPECT_FALSE(dashboardTableFades(6, 34, 238, 1));
  // One pixel below the exact fit of 32 + 206 = 238 is enough to fade.
  EXPECT_TRUE(dashboardTableFades(6, 34, 237, 1));
  // The row height arrives already scaled, 34 * 1.5 = 51, and the header grows to 48, but the
  // padding stays 2: 6 * 51 + 2 = 308. A scaled padding of 3 would make this case fade.
  EXPECT_FALSE(dashboardTableFades(6, 51, 48 + 308, 1.5));
  EXPECT_TRUE(dashboardTableFades(6, 51, 48 + 307, 1.5));
}

TEST(ConnectionsTableLayout, MeasuresByDensity) {
  struct Case {
    DashboardDensity density;
    double row, tab, inset, top, minHeight;  // at factor 1
  } cases[] = {{DashboardDensity::mobile, 34, 36, 16, 64, 64 + 134},
               {DashboardDensity::compact, 32, 32, 16, 60, 60 + 128},
               {DashboardDensity::standard, 34, 36, 14, 62, 62 + 134}};
  for (const Case& c : cases) {
    EXPECT_EQ(connectionsTableRowHeight(c.density), c.row);
    EXPECT_EQ(connectionsTableTabHeight(c.density), c.tab);
    EXPECT_EQ(connectionsTableTabInset(c.density), c.inset);
    // The top is the inset, the tab height and a gap of 12, for example 16 + 36 + 12 = 64 on
    // mobile.
    EXPECT_DOUBLE_EQ(connectionsTableTop(c.density, 1), c.top);
    // What is added to the top equals a header of 32 and three rows: 32 + 3 * 34 = 134, or 32 + 3
    // * 32 = 128 when compact.
    EXPECT_DOUBLE_EQ(connectionsTableMinHeight(c.density, 1), c.minHeight);
  }
  // The scale grows the strip and the rows, not the insets or the gap.
  EXPECT_DOUBLE_EQ(connectionsTableTop(DashboardDensity::standard, 1.5), 14 + 54 + 12);
  // Scaling the whole minimum of 196 would give 294; the right value is 80 + 201 = 281, because
  // the inset and gap inside the top keep their size.
  EXPECT_DOUBLE_EQ(connectionsTableMinHeight(DashboardDensity::standard, 1.5), 80 + 134 * 1.5);
}

// Three conditions must hold together: the connections feed, at least one open connection and a
// width of 620 or more. Each refused case breaks exactly one of them.
TEST(ConnectionsTableLayout, ChipsOnlyOnOpenConnectionsInAWideStrip) {
  struct Case {
    DashboardFeed feed;
    qsizetype open;
    double width;
    bool shown;
  } cases[] = {{DashboardFeed::connections, 3, 620, true},   {DashboardFeed::connections, 3, 619, false},
               {DashboardFeed::connections, 0, 900, false},  {DashboardFeed::requests, 3, 900, false},
               {DashboardFeed::dns, 3, 900, false}};
  for (const Case& c : cases) EXPECT_EQ(connectionsTableShowsChips(c.feed, c.open, c.width), c.shown) << c.width << " " << c.open;
}

}  // namespace
}  // namespace ov
