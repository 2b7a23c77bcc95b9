// The connection and DNS texts, tables of inputs against what the user reads.
#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

#include "app/common/clock.h"
#include "app/features/connection/connection_texts.h"
#include "tests/app/models/tracker_fixtures.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

TEST(ConnectionTexts, Endpoints) {
  struct Case {
    QString host, port, text;
  } cases[] = {{"::1", "443", "[::1]:443"}, {"example.com", "", "example.com"}, {"", "443", ""},
               {"10.0.0.1", "80", "10.0.0.1:80"}};
  for (const Case& c : cases) EXPECT_EQ(trackerEndpointText(c.host, c.port), c.text);
}

TEST(ConnectionTexts, Durations) {
  struct Case {
    qint64 seconds;
    QString text;
  } cases[] = {{59, "59 s"},       {90, "1.5 min"}, {599, "10.0 min"}, {600, "10 min"},
               {3599, "60 min"},   {3600, "1.0 h"}, {-5, "0 s"},       {0, "0 s"}};
  for (const Case& c : cases) EXPECT_EQ(trackerDurationText(std::chrono::seconds(c.seconds)), c.text) << c.seconds;
}

TEST(ConnectionTexts, Lifetimes) {
  TrackerInfo open = testing::connection("a", 0);
  EXPECT_EQ(trackerLifetimeText(open, testing::atSeconds(3599)), u"59:59"_qs);
  EXPECT_EQ(trackerLifetimeText(open, testing::atSeconds(3600)), u"1:00:00"_qs);
  EXPECT_EQ(trackerLifetimeText(open, testing::atSeconds(-10)), u"0:00"_qs);
  open.end = ConnectionEnd{};
  open.end->endedAt = testing::atSeconds(5);
  EXPECT_EQ(trackerLifetimeText(open, testing::atSeconds(7)), u"0:07"_qs) << "an end without a close still runs";
  TrackerInfo closed = open;
  closed.closedAt = testing::atSeconds(100);
  EXPECT_EQ(trackerLifetimeText(closed, testing::atSeconds(500)), u"5 s"_qs) << "the reported end counts";
  closed.end.reset();
  EXPECT_EQ(trackerLifetimeText(closed, testing::atSeconds(500)), u"1.7 min"_qs);
}

TEST(ConnectionTexts, HeadlinesAndSummary) {
  const AppLocalizations en = AppLocalizationsEn();
  FakeClock clock(testing::kT0 + 65'000'000);
  ScopedAppClock scoped(clock);
  TrackerInfo t = testing::connection("a", 0);
  t.metadata.process = QStringLiteral(" curl ");
  t.chains = {QStringLiteral("node-1"), QStringLiteral("Proxy")};
  t.metadata.destinationIP = QStringLiteral("::1");
  t.metadata.destinationPort = QStringLiteral("443");
  EXPECT_EQ(trackerHeadline(en, t, "1:05"), u"curl · node-1 · Active 1:05"_qs);
  TrackerInfo failed = t;
  failed.failure = ConnectionFailure{ConnectionFailureKind::timeout, QStringLiteral("i/o timeout")};
  EXPECT_EQ(trackerHeadlineLabels(en, failed, "1:05"),
            (QList<HeadlineLabel>{{"node-1", false}, {"Failed", true}, {"1:05", false}}));
  TrackerInfo closed = t;
  closed.closedAt = testing::atSeconds(2);
  EXPECT_EQ(trackerHeadline(en, closed, "2 s"), u"curl · node-1 · Closed"_qs);

  const QString summary = trackerSummaryText(en, failed);
  EXPECT_EQ(summary.split(u'\n').front(), u"a.example"_qs);
  EXPECT_TRUE(summary.contains(u"curl · node-1 · Failed · 1:05"_qs)) << summary.toStdString();
  EXPECT_TRUE(summary.contains(u"Destination: [::1]:443"_qs));
  EXPECT_TRUE(summary.contains(u"Path: Proxy → node-1"_qs));
  EXPECT_TRUE(summary.contains(u": i/o timeout"_qs));
}

TEST(ConnectionTexts, SpeedAndCopy) {
  TrackerInfo t = testing::connection("a");
  EXPECT_EQ(trackerSpeedText(t), u"0B/s"_qs);
  t.downloadSpeed = 1024;
  t.uploadSpeed = 512;
  EXPECT_EQ(trackerSpeedText(t), u"1.5KB/s"_qs);
  EXPECT_EQ(trackerCopyText(t), u"a.example"_qs);
  t.metadata.host.clear();
  t.metadata.destinationIP = QStringLiteral("::1");
  t.metadata.destinationPort = QStringLiteral("443");
  EXPECT_EQ(trackerCopyText(t), u"[::1]:443"_qs);

  const AppLocalizations en = AppLocalizationsEn();
  const QList<CopyMenuEntry> entries = trackerDetailMenuEntries(en, t);
  ASSERT_EQ(entries.size(), 2) << "no host: destination and summary only";
  EXPECT_EQ(entries[0], (CopyMenuEntry{"Copy destination", "[::1]:443"}));
  EXPECT_EQ(entries[1].label, u"Copy summary"_qs);
}

TEST(ConnectionTexts, DnsFailureTitles) {
  const AppLocalizations en = AppLocalizationsEn();
  struct Case {
    QString upstream, error, rcode, title;
  } cases[] = {
      {"rcode://nxdomain", "", "NXDOMAIN", "Blocked by a rule"},
      {"rcode://refused", "deadline exceeded", "", "Blocked by a rule"},
      {"udp://1.1.1.1", "read: i/o timeout", "NXDOMAIN", "Query timed out"},
      {"", "context deadline exceeded", "SERVFAIL", "Query timed out"},
      {"", "", "NXDOMAIN", "No such domain"},
      {"", "", "SERVFAIL", "The upstream failed"},
      {"", "", "REFUSED", "Refused by the upstream"},
      {"", "", "FORMERR", "DNS failed"},
  };
  for (const Case& c : cases) {
    DnsQuery q;
    q.upstream = c.upstream;
    q.error = c.error;
    q.rcode = c.rcode;
    EXPECT_EQ(dnsFailureTitle(en, q), c.title) << c.upstream.toStdString() << c.rcode.toStdString();
  }
}

}  // namespace
}  // namespace ov
