// The dashboard record table as a view: the columns its own width picks, a header's three taps,
// the cut to 100 rows after sorting, stored widths that do not apply, the empty text and the
// cells of rows with missing parts.
#include "app/features/dashboard/ui/record_table.h"

#include "app/features/dashboard/ui/record_table_cells.h"
#include "app/providers/config.h"
#include "tests/app/features/dashboard_ui/connection_cards_fixture.h"

namespace ov {
namespace {

// Builds connection and DNS rows, shows them in the dashboard table at a chosen size and reads the
// result back from the semantics tree. The show helpers hand rows, a column function and a cell
// function to one table template; hostsShown then turns node positions into a top-down list, so
// order is checked as drawn and not as stored. A row's index ends up in its host name and its
// download is the sort value, which ties a tap on a header to the hosts expected. Stored widths go
// through the app setting provider, and the table is shown again after each change.
TrackerInfo tableRow(int i, qint64 download) {
  TrackerInfo info = TrackerInfo::fromJson(connectionCardJson(i, download));
  return info;
}

class RecordTableTest : public ConnectionCardsFixture {
 protected:
  // The surface has to hold the largest tables shown here, 880 wide in one test and 3500 tall in
  // another.
  RecordTableTest() : ConnectionCardsFixture(QSizeF(1000, 3600)) {}
  void showConnections(QList<TrackerInfo> rows, double width, double height = 400) {
    show(tk::make<DashboardRecordTable<TrackerInfo>>(
             QStringLiteral("dashboard.connections"), std::move(rows), 34,
             [](double w) { return dashboardConnectionColumns(AppLocalizationsEn(), w); }, dashboardConnectionCell),
         DashboardDensity::standard, QSizeF(width, height));
  }
  void showDns(QList<DnsQuery> rows) {
    show(tk::make<DashboardRecordTable<DnsQuery>>(
             QStringLiteral("dashboard.dns"), std::move(rows), 34, [](double) { return dashboardDnsColumns(AppLocalizationsEn()); },
             dashboardDnsCell),
         DashboardDensity::standard, QSizeF(700, 300));
  }
  // Counts whole lines over every node, so a dash inside a longer text adds nothing, while a label
  // with two lines that are just a dash adds 2.
  int linesReading(const QString& text) {
    int n = 0;
    std::function<void(const tk::SemanticsNode&)> visit = [&](const tk::SemanticsNode& node) {
      n += int(node.label.split(u'\n').count(text));
      for (const auto& c : node.children) visit(c);
    };
    visit(tree());
    return n;
  }
  // Hosts from the top down.
  QStringList hostsShown() {
    QList<std::pair<double, QString>> found;
    std::function<void(const tk::SemanticsNode&)> visit = [&](const tk::SemanticsNode& n) {
      // A line such as host7:443 counts; chopping 4 characters takes off the port and leaves
      // host7.
      for (const QString& line : n.label.split(u'\n'))
        if (line.startsWith(u"host") && line.endsWith(u":443")) found.append({n.rect.top(), line.chopped(4)});
      for (const auto& c : n.children) visit(c);
    };
    visit(tree());
    // Pairs sort by top edge and, on a tie, by name. A host read twice at one height thus lands
    // side by side, and the loop below drops the repeat.
    std::sort(found.begin(), found.end());
    QStringList hosts;
    for (const auto& [top, host] : found)
      if (hosts.isEmpty() || hosts.last() != host) hosts.append(host);
    return hosts;
  }
};

TEST_F(RecordTableTest, TheTablesWidthPicksItsColumns) {
  const QList<TrackerInfo> rows = {tableRow(0, 10)};
  // 619 and 620 lie on either side of the step that brings Protocol and Duration. Rule is still
  // hidden at 620 and present at 880.
  struct Case {
    double width;
    QStringList shown, hidden;
  } cases[] = {{619, {"Source", "Target", "Exit", "Download", "Upload"}, {"Protocol", "Duration", "Rule"}},
               {620, {"Protocol", "Duration"}, {"Rule"}},
               {880, {"Protocol", "Duration", "Rule"}, {}}};
  for (const Case& c : cases) {
    showConnections(rows, c.width);
    for (const QString& label : c.shown) EXPECT_TRUE(shows(label)) << c.width << " " << label.toStdString();
    for (const QString& label : c.hidden) EXPECT_FALSE(shows(label)) << c.width << " " << label.toStdString();
  }
  // The loop leaves the 880 wide table up, which has the Protocol and Duration cells read here.
  EXPECT_TRUE(shows("TCP")) << "the protocol in upper case";
  EXPECT_TRUE(shows("2.0 min")) << "started two minutes ago";
}

TEST_F(RecordTableTest, DownloadTappedThriceSortsDownUpThenFeedOrder) {
  // 20, 300, 5 neither rises nor falls, so the three orders differ: down is 300, 20, 5 and up is
  // 5, 20, 300.
  showConnections({tableRow(0, 20), tableRow(1, 300), tableRow(2, 5)}, 700);
  ASSERT_EQ(hostsShown(), QStringList({"host0", "host1", "host2"}));
  tapShowing("Download");
  EXPECT_EQ(hostsShown(), QStringList({"host1", "host0", "host2"}));
  tapShowing("Download");
  EXPECT_EQ(hostsShown(), QStringList({"host2", "host0", "host1"}));
  tapShowing("Download");
  EXPECT_EQ(hostsShown(), QStringList({"host0", "host1", "host2"}));
}

TEST_F(RecordTableTest, A150RowFeedShows100RowsAndSortsBeforeTheCut) {
  QList<TrackerInfo> rows;
  // Each download equals its index, so the largest values lie past the first 100 rows.
  for (int i = 0; i < 150; ++i) rows.append(tableRow(i, i));
  showConnections(rows, 700, 3500);
  QStringList hosts = hostsShown();
  EXPECT_EQ(hosts.size(), 100);
  EXPECT_EQ(hosts.first(), "host0");
  EXPECT_EQ(hosts.last(), "host99");
  tapShowing("Download");
  hosts = hostsShown();
  ASSERT_EQ(hosts.size(), 100);
  // Downloads 149 down to 50 make 100 rows. A cut before the sort would leave host0 to host99 and
  // put host99 first.
  EXPECT_EQ(hosts.first(), "host149") << "the largest downloads";
  EXPECT_EQ(hosts.last(), "host50");
}

TEST_F(RecordTableTest, StoredWidthsOfOtherColumnsOrNotAbove0AreIgnored) {
  showConnections({tableRow(0, 1)}, 700);
  // Measured before this test stores a width, and at the same 700 as the later tables, so a change
  // of columns cannot account for a shift.
  const double targetAt = nodeShowing("Target")->rect.left();
  container().notifier(appSettingProvider).update([](AppSettingProps p) {
    // One entry has a real column with a width below 0, the other a usable width for a column the
    // table lacks. Neither may move Target.
    OrderedMap<QString, double> widths;
    widths.insert(QStringLiteral("source"), -50);
    widths.insert(QStringLiteral("bogus"), 300);
    p.tableColumnWidths.insert(QStringLiteral("dashboard.connections"), widths);
    return p;
  });
  showConnections({tableRow(0, 1)}, 700);
  EXPECT_DOUBLE_EQ(nodeShowing("Target")->rect.left(), targetAt) << "the source keeps its 140";
  container().notifier(appSettingProvider).update([](AppSettingProps p) {
    OrderedMap<QString, double> widths;
    widths.insert(QStringLiteral("source"), 200);
    p.tableColumnWidths.insert(QStringLiteral("dashboard.connections"), widths);
    return p;
  });
  showConnections({tableRow(0, 1)}, 700);
  // Target lies to the right of Source, so 200 in place of 140 moves its left edge by 60.
  EXPECT_DOUBLE_EQ(nodeShowing("Target")->rect.left(), targetAt + 60) << "a stored width that applies";
}

TEST_F(RecordTableTest, MissingProcessAndExitShowPlaceholders) {
  TrackerInfo bare = tableRow(0, 1);
  // Just these two parts are emptied; the two dashes counted below belong to them.
  bare.metadata.process.clear();
  bare.chains.clear();
  showConnections({bare}, 700);
  EXPECT_TRUE(shows("?"));
  EXPECT_EQ(linesReading("—"), 2) << "no name and no exit";
  showConnections({}, 700);
  EXPECT_TRUE(shows("No data"));
}

TEST_F(RecordTableTest, DnsResultsErrorFirstThenFailureThenAnswers) {
  auto query = [](const char* domain) {
    DnsQuery q;
    q.domain = QString::fromLatin1(domain);
    q.type = QStringLiteral("AAAA");
    q.rcode = QStringLiteral("NOERROR");
    q.delay = 12;
    return q;
  };
  // Four cases: an error text beside a failure code, a failure code alone, answers from the cache,
  // and success without answers.
  DnsQuery both = query("both.example"), failed = query("failed.example"), cached = query("cached.example"), empty = query("empty.example");
  both.error = QStringLiteral("i/o timeout");
  both.rcode = QStringLiteral("SERVFAIL");
  failed.rcode = QStringLiteral("NXDOMAIN");
  cached.cached = true;
  cached.answers = {QStringLiteral("10.1.1.1"), QStringLiteral("10.1.1.2")};
  cached.initiator = DnsQueryInitiator::rule;
  showDns({both, failed, cached, empty});
  EXPECT_TRUE(shows("i/o timeout"));
  EXPECT_FALSE(shows("SERVFAIL")) << "the error wins";
  EXPECT_TRUE(shows("NXDOMAIN"));
  ASSERT_TRUE(shows("Cache") && shows("10.1.1.1"));
  EXPECT_LT(nodeShowing("Cache")->rect.left(), nodeShowing("10.1.1.1")->rect.left());
  EXPECT_FALSE(shows("10.1.1.2")) << "only the first answer";
  EXPECT_TRUE(shows("12 ms"));
  EXPECT_TRUE(shows("AAAA"));
}

}  // namespace
}  // namespace ov
