// How the service card and sheet present services: texts, colours and dots, the summary chip,
// the grid's rows, the watches a synchronisation makes, the sheet row's address line, and the
// manager's changes to the stored order and switched-off services.
#include "app/features/dashboard/service_manager_state.h"
#include "app/features/dashboard/service_status_row.h"
#include "app/features/dashboard/service_status_view.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using T = ServiceTarget;
using S = ServiceProbeStatus;

// Leaving out the value gives an entry with a phase but no result, as for a probe that is still
// running or has failed.
ProbeEntry<IpInfo> nodeEntry(ProbePhase phase, std::optional<IpInfo> value = std::nullopt) {
  ProbeEntry<IpInfo> e;
  e.phase = phase;
  e.value = std::move(value);
  return e;
}

// The address, region and chains keep their defaults; tests that need them set them on the result.
ServiceCheck checkOf(S status, std::optional<qint64> delay = std::nullopt) {
  ServiceCheck c;
  c.status = status;
  c.delay = delay;
  return c;
}

// A check that is present decides the outcome whatever the phase: a blocked service still reads
// "Blocked" while it is probed again. The phase matters just without a check, and then a fresh
// entry reads the same as an empty one.
TEST(ServiceStatusView, TextColourAndDot) {
  const AppLocalizations en = AppLocalizationsEn();
  struct Case {
    ProbePhase phase;
    std::optional<ServiceCheck> check;
    const char* text;
    ServiceTone tone;
    std::optional<ServiceTone> dot;
    bool abnormal;
  } cases[] = {
      {ProbePhase::fresh, checkOf(S::available, 120), "120 ms", ServiceTone::plain, ServiceTone::success, false},
      {ProbePhase::fresh, checkOf(S::available), "Available", ServiceTone::plain, ServiceTone::success, false},
      {ProbePhase::fresh, checkOf(S::timeout), "Timeout", ServiceTone::error, ServiceTone::error, true},
      {ProbePhase::fresh, checkOf(S::unavailable), "Unavailable", ServiceTone::error, ServiceTone::error, true},
      {ProbePhase::fresh, checkOf(S::unsupportedRegion), "Region not supported", ServiceTone::warning, ServiceTone::warning, true},
      {ProbePhase::probing, checkOf(S::blocked), "Blocked", ServiceTone::warning, ServiceTone::warning, true},
      {ProbePhase::probing, std::nullopt, "Loading…", ServiceTone::plain, std::nullopt, false},
      {ProbePhase::failed, std::nullopt, "Check failed", ServiceTone::error, ServiceTone::error, true},
      {ProbePhase::empty, std::nullopt, "Not checked", ServiceTone::plain, std::nullopt, false},
      {ProbePhase::fresh, std::nullopt, "Not checked", ServiceTone::plain, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const ServiceView v{T::google, c.phase, c.check};
    SCOPED_TRACE(c.text);
    // The expected text is decoded from UTF-8 because "Loading…" contains a character outside
    // ASCII. An available service shows its delay if there is one, and its text stays plain while
    // the dot carries the success colour.
    EXPECT_EQ(v.statusOf(en), (ServiceStatusText{QString::fromUtf8(c.text), c.tone}));
    // No dot at all is expected for a service with no verdict yet, which differs from a dot in the
    // plain tone.
    EXPECT_EQ(v.dotOf(), c.dot);
    EXPECT_EQ(v.abnormal(), c.abnormal);
  }
}

TEST(ServiceStatusView, SummaryChip) {
  const ServiceView ok{T::google, ProbePhase::fresh, checkOf(S::available, 80)};
  const ServiceView timedOut{T::github, ProbePhase::fresh, checkOf(S::timeout)};
  const ServiceView failed{T::youtube, ProbePhase::failed, std::nullopt};
  const ServiceView pending{T::claude, ProbePhase::empty, std::nullopt};
  using K = ServiceSummary::Kind;
  EXPECT_EQ(serviceSummaryOf({ok, ok}), (ServiceSummary{K::allAvailable, 0}));
  // A default-constructed summary stands for no chip. A single unchecked service is enough to
  // withhold "all available".
  EXPECT_EQ(serviceSummaryOf({ok, pending}), ServiceSummary{}) << "one not checked, none failed: no chip";
  EXPECT_EQ(serviceSummaryOf({ok, timedOut}), (ServiceSummary{K::issues, 1})) << "a timeout counts as an issue";
  // The count is of views, not of distinct services: the timed-out one appears twice and the
  // failed one once, which makes 3, and the pending one adds nothing.
  EXPECT_EQ(serviceSummaryOf({timedOut, failed, pending, timedOut}), (ServiceSummary{K::issues, 3}));
  const AppLocalizations en = AppLocalizationsEn();
  EXPECT_EQ(en.serviceAbnormalCount(1), QStringLiteral("1 issue"));
  EXPECT_EQ(en.serviceAbnormalCount(3), QStringLiteral("3 issues"));
}

TEST(ServiceStatusView, ViewsOfTargetsWithoutEntriesAreNotChecked) {
  RoutedProbeState<T, ServiceCheck> state;
  ProbeEntry<ServiceCheck> github;
  github.phase = ProbePhase::fresh;
  github.value = checkOf(S::available);
  state.entries.insert(T::github, github);
  // The views follow the order of the requested targets, not of the entries, and a target without
  // an entry still gets its view.
  const QList<ServiceView> views = serviceViewsOf({T::google, T::github}, state);
  // An assertion that stops the test, because the lines below index into the list.
  ASSERT_EQ(views.size(), 2);
  EXPECT_EQ(views[0].phase, ProbePhase::empty);
  EXPECT_FALSE(views[0].check);
  EXPECT_EQ(views[1].check->status, S::available);
}

// The count is the number per row times the rows: one row on mobile, two on the other densities.
// So 2 per row gives 2 on mobile and 4 when compact.
TEST(ServiceStatusView, ShownServicesAndGridRows) {
  EXPECT_EQ(serviceShownCount(DashboardDensity::mobile, 2), 2);
  EXPECT_EQ(serviceShownCount(DashboardDensity::compact, 2), 4);
  EXPECT_EQ(serviceShownCount(DashboardDensity::standard, 1), 2);
  // The services are taken from the front of the list, and a list shorter than the count is
  // returned whole.
  EXPECT_EQ(shownServicesOf({T::google, T::github, T::claude}, 2), (QList<T>{T::google, T::github}));
  EXPECT_EQ(shownServicesOf({T::google}, 4), QList<T>{T::google});

  struct Case {
    const char* name;
    int views, perRow;
    bool tallAllowed;
    ServiceGridLayout layout;
  } cases[] = {
      {"four in two rows", 4, 2, true, {false, {{0, 1}, {2, 3}}}},
      {"two fill both rows' height", 2, 2, true, {true, {{0, 1}}}},
      {"three: a row of two and a full-width one", 3, 2, true, {false, {{0, 1}, {2}}}},
      {"one per row", 2, 1, true, {false, {{0}, {1}}}},
      {"one tall cell alone", 1, 1, true, {true, {{0}}}},
      {"mobile never tall", 2, 2, false, {false, {{0, 1}}}},
      {"nothing", 0, 2, true, {false, {}}},
  };
  // The layout's first member says whether cells are tall, the second lists the rows as indices
  // into the views. Cells are tall when tall ones are allowed and the views fill a single row;
  // with no views there is no row, and tall stays false.
  for (const Case& c : cases) EXPECT_EQ(serviceGridOf(c.views, c.perRow, c.tallAllowed), c.layout) << c.name;
}

TEST(ServiceStatusView, SynchronisationWatchesTheNewAndDropsTheGone) {
  EXPECT_EQ(serviceWatchChangeOf({}, {T::google, T::github}), (ServiceWatchChange{{T::google, T::github}, {}}));
  // The change lists the new targets first and the dropped ones second. GitHub is in both sets and
  // so appears in neither list, which leaves its existing watch alone.
  EXPECT_EQ(serviceWatchChangeOf({T::google, T::github}, {T::github, T::claude}), (ServiceWatchChange{{T::claude}, {T::google}}));
  EXPECT_EQ(serviceWatchChangeOf({T::google}, {T::google}), ServiceWatchChange{});
}

TEST(ServiceStatusView, BadgeDot) {
  EXPECT_EQ(serviceBadgeDotOf(40), (ServiceBadgeDot{4, 2.5, QPointF(36, 36)}));
  // At 40 and 80 the first two values are a tenth and a sixteenth of the badge. At 30 that would
  // be 3 and 1.875, so both are raised to their minimum; the position is the badge size less the
  // dot, 30 - 4 = 26.
  EXPECT_EQ(serviceBadgeDotOf(30), (ServiceBadgeDot{4, 2, QPointF(26, 26)})) << "never below 4 and 2";
  EXPECT_EQ(serviceBadgeDotOf(80), (ServiceBadgeDot{8, 5, QPointF(72, 72)}));
}

TEST(ServiceStatusRow, TheRowAsksForTheNodesAddressOnlyWithoutOne) {
  ServiceCheck withIp = checkOf(S::available);
  withIp.ip = QStringLiteral("203.0.113.5");
  withIp.region = QStringLiteral("JP");
  withIp.chains = {QStringLiteral("p1"), QStringLiteral("Sel")};
  // Copied so that the two checks differ in nothing but the address; region and chains stay the
  // same.
  ServiceCheck withoutIp = withIp;
  withoutIp.ip.reset();
  ServiceCheck bare = checkOf(S::available);
  EXPECT_EQ(serviceRowNodeOf(withIp), std::nullopt);
  // The node is the first link of the chains, "p1", not the group "Sel" behind it. A check with
  // neither address nor chains gives no node to look up.
  EXPECT_EQ(serviceRowNodeOf(withoutIp), QStringLiteral("p1"));
  EXPECT_EQ(serviceRowNodeOf(bare), std::nullopt);
  EXPECT_EQ(serviceRowNodeOf(std::nullopt), std::nullopt);

  const IpInfo nodeInfo{QStringLiteral("198.51.100.9"), QStringLiteral("NL")};
  struct Case {
    const char* name;
    std::optional<ServiceCheck> check;
    std::optional<ProbeEntry<IpInfo>> node;
    ServiceRowLine line;
  } cases[] = {
      {"the check's address", withIp, std::nullopt,
       {QStringLiteral("203.0.113.5"), QStringLiteral("JP"), false, QStringLiteral("p1")}},
      {"the node's address", withoutIp, nodeEntry(ProbePhase::fresh, nodeInfo),
       {QStringLiteral("198.51.100.9"), QStringLiteral("NL"), false, QStringLiteral("p1")}},
      {"the node being looked up", withoutIp, nodeEntry(ProbePhase::probing),
       {std::nullopt, QStringLiteral("JP"), true, QStringLiteral("p1")}},
      {"the node's probe failed: its name", withoutIp, nodeEntry(ProbePhase::failed),
       {std::nullopt, QStringLiteral("JP"), false, QStringLiteral("p1")}},
      {"neither address nor node", bare, std::nullopt, {}},
  };
  // When the node supplies the address it supplies the region too, so "NL" replaces the check's
  // "JP". While the node is probed, or after that failed, "JP" stays; just the probing case sets
  // the flag for a running lookup.
  for (const Case& c : cases) EXPECT_EQ(serviceRowLineOf(c.check, c.node), c.line) << c.name;
  EXPECT_TRUE(serviceRowLineOf(bare, std::nullopt).empty());
}

// The last argument is the new switch position: false appends the service to the disabled list,
// true removes it. Switching on a service that was not disabled changes nothing.
TEST(ServiceManagerState, SwitchingKeepsTheOthersInOrder) {
  const QList<QString> disabled{QStringLiteral("github"), QStringLiteral("claude")};
  EXPECT_EQ(disabledServicesAfter(disabled, QStringLiteral("netflix"), false),
            (QList<QString>{QStringLiteral("github"), QStringLiteral("claude"), QStringLiteral("netflix")}));
  EXPECT_EQ(disabledServicesAfter(disabled, QStringLiteral("github"), true), QList<QString>{QStringLiteral("claude")});
  EXPECT_EQ(disabledServicesAfter(disabled, QStringLiteral("claude"), false), disabled) << "never twice";
  EXPECT_EQ(disabledServicesAfter({}, QStringLiteral("google"), true), QList<QString>{});
}

TEST(ServiceManagerState, AMoveStoresTheWholeOrder) {
  const QList<T> all{T::google, T::github, T::youtube, T::chatgpt};
  // The target index counts in the list after the moved service was taken out: google goes from 0
  // to 2 and lands behind youtube. Counting before the removal would put it between github and
  // youtube.
  EXPECT_EQ(serviceOrderAfterMove(all, 0, 2),
            (QList<QString>{QStringLiteral("github"), QStringLiteral("youtube"), QStringLiteral("google"), QStringLiteral("chatgpt")}));
  EXPECT_EQ(serviceOrderAfterMove(all, 3, 0),
            (QList<QString>{QStringLiteral("chatgpt"), QStringLiteral("google"), QStringLiteral("github"), QStringLiteral("youtube")}));
  EXPECT_EQ(serviceOrderAfterMove(all, 1, 9).size(), 4) << "out of range: the order as it stands";
  // A service is locked while it is the sole one in the list. A second service unlocks it, and a
  // service outside the list is not locked.
  EXPECT_TRUE(serviceLocked({T::claude}, T::claude));
  EXPECT_FALSE(serviceLocked({T::claude, T::google}, T::claude));
  EXPECT_FALSE(serviceLocked({T::claude}, T::google));
}

}  // namespace
}  // namespace ov
