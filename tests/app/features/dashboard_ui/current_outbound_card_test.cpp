// The current outbound card against the real HarbexCore: the core routes the machine's traffic
// through a SOCKS5 proxy to the IP-information sources on a loopback origin, and the quality
// services answer from a second loopback server. The card shows the exit, its chips and its
// failures, hides the address, retries through the core and opens the IP-quality sheet.
#include <gtest/gtest.h>

#include "app/common/request.h"
#include "app/core/core_event_manager.h"
#include "app/features/dashboard/ui/current_outbound_card.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/providers/probes/ip_quality_lookup.h"
#include "app/providers/probes/outbound_ip_probe.h"
#include "tests/app/features/proxies_ui/proxies_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::testing {
namespace {

using std::chrono::milliseconds;

class OutboundRouteEvents final : public CoreEventListener {
 public:
  void onRouteChanged(const RouteSnapshot& snapshot) override {
    globalState().container().notifier(routeTrackerProvider).applySnapshot(snapshot);
  }
};

class CurrentOutboundCardTest : public ProxiesViewFixture {
 protected:
  void SetUp() override {
    ProxiesViewFixture::SetUp();
    if (HasFatalFailure()) return;
    resize(QSizeF(640, 700));
    events->addListener(&routeEvents);
    environment->request = &request;
    origin.routes.insert("/trace", {ov::test::httpResponse(200, "OK", {}, "h=x\nip=192.0.2.7\nloc=JP\n")});
    reachableSources(true);
    QList<IpQualityService> services;
    for (int i = 0; i < 6; ++i) services.append({QString::fromLatin1(quality.url("")), QStringLiteral("service%1").arg(i)});
    container().notifier(ipQualityServicesProvider).setValue(services);
    quality.routes.insert("/json", {ov::test::httpResponse(200, "OK", {}, R"({"ip":"192.0.2.7","type":"isp","aso":"Home ISP"})")});
    keep.push_back(container().listen(outboundIpProbeProvider, [](const auto&, const auto&) {}));

    loadProfile(socksProxies(2) + QStringLiteral("proxy-groups:\n  - {name: Sel, type: select, proxies: [p1, p2]}\n"
                                                  "rules:\n  - MATCH,Sel\n"));
    UpdateParams update;
    update.mixedPort = freePort();
    run(service->rpcClient().invoke(CoreMethod::configUpdate, {toJson(update), std::nullopt, std::nullopt}));
    run(service->startListener());
    container().notifier(initProvider).setValue(true);
    container().notifier(coreStatusProvider).setValue(CoreStatus::connected);
  }
  void TearDown() override {
    events->removeListener(&routeEvents);
    ProxiesViewFixture::TearDown();
  }

  // The IP-information sources: the trace first, or only addresses that answer 404.
  void reachableSources(bool reachable) {
    QList<QString> urls{originUrl(reachable ? "/trace" : "/gone")};
    for (int i = 2; i <= 8; ++i) urls.append(originUrl("/s" + QByteArray::number(i)));
    container().notifier(ipInfoSourceUrlsProvider).setValue(urls);
  }
  void showCard(DashboardDensity density, QSizeF box, tk::Brightness brightness = tk::Brightness::light) {
    show(tk::make<tk::Center>(tk::make<DashboardDensityScope>(
             density, 1.0, tk::make<tk::SizedBox>(box.width(), box.height(), tk::make<CurrentOutboundCard>()))),
         brightness);
  }
  // Frames and loop turns until `text` shows, moving the app clock a second at a time when
  // `clockSteps` allows (the probe's confirmation, the lookup's tiers and time limits).
  bool waitShows(const QString& text, int clockSteps = 0) {
    for (int step = 0;; ++step) {
      if (pumpUntil([&] {
            tester.pump(milliseconds(16));
            return shows(text);
          }, step < clockSteps ? 3000 : 30000))
        return true;
      if (step >= clockSteps) return false;
      advance(milliseconds(1000));
    }
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) tester.pump(milliseconds(16));
  }
  ProbeEntry<IpInfo> exitEntry() { return container().read(outboundIpProbeProvider).entryOf(QString()); }

  OutboundRouteEvents routeEvents;
  Request request{QStringLiteral("1.0")};
  ov::test::LoopbackServer quality;
};

TEST_F(CurrentOutboundCardTest, TheExitWithItsChipsARetryThroughTheRouteAndAHiddenAddress) {
  showCard(DashboardDensity::mobile, {560, 280});
  ASSERT_TRUE(waitShows(QStringLiteral("192.0.2.7")));
  ASSERT_TRUE(waitShows(QStringLiteral("Quality Good")));
  EXPECT_TRUE(shows(QStringLiteral("Residential")));
  EXPECT_TRUE(shows(QStringLiteral("Home ISP"))) << "the organization cell";
  EXPECT_TRUE(shows(QStringLiteral("JP")));
  ASSERT_EQ(exitEntry().stamp->hits.size(), 1);
  EXPECT_EQ(exitEntry().stamp->hits[0].exit, QStringLiteral("p1")) << "the lookup left through the selected proxy";

  // The badge's retry asks the core again, through the same route, and keeps the address shown.
  const qsizetype before = requestsTo("/trace");
  ASSERT_TRUE(tapButton(QStringLiteral("Retry")));
  ASSERT_TRUE(pumpUntil([&] {
    tester.pump(milliseconds(16));
    return requestsTo("/trace") > before;
  }, 30000));
  EXPECT_TRUE(shows(QStringLiteral("192.0.2.7")));

  container().notifier(appSettingProvider).update([](AppSettingProps s) {
    s.hideIp = true;
    return s;
  });
  frames(3);
  EXPECT_TRUE(shows(QStringLiteral("*****")));
  EXPECT_FALSE(shows(QStringLiteral("192.0.2.7")));
  EXPECT_TRUE(shows(QStringLiteral("JP"))) << "the country stays";
}

TEST_F(CurrentOutboundCardTest, WithoutAReachableSourceTheCheckFails) {
  reachableSources(false);
  showCard(DashboardDensity::compact, {460, 230});
  ASSERT_TRUE(waitShows(QStringLiteral("Check failed"), 5)) << "confirmed a second later";
  EXPECT_TRUE(shows(QStringLiteral("Tap the icon to retry")));
  EXPECT_FALSE(shows(QStringLiteral("Unknown type")));

  // The sources come back: the badge's retry finds the address.
  reachableSources(true);
  ASSERT_TRUE(tapButton(QStringLiteral("Retry")));
  ASSERT_TRUE(waitShows(QStringLiteral("192.0.2.7")));
  EXPECT_FALSE(shows(QStringLiteral("Tap the icon to retry")));
}

// Every quality service fails, one timing out and one limiting its rate: the card reads "Unknown
// type" with no organization, and its address opens the sheet that tells why.
TEST_F(CurrentOutboundCardTest, AFailedLookupReadsUnknownTypeAndTheSheetListsTheSources) {
  quality.routes.clear();
  quality.routes.insert("/json/192.0.2.7", {QByteArray(), false});  // never answers
  quality.routes.insert("/v3/192.0.2.7", {ov::test::httpResponse(200, "OK", {}, R"({"status":"denied"})")});
  showCard(DashboardDensity::standard, {460, 240});
  ASSERT_TRUE(waitShows(QStringLiteral("192.0.2.7")));
  ASSERT_TRUE(waitShows(QStringLiteral("Unknown type"), 12));
  EXPECT_TRUE(shows(QStringLiteral("—"))) << "no organization";

  const tk::SemanticsNode t = tree();
  const tk::SemanticsNode* address =
      t.find([](const tk::SemanticsNode& n) { return n.isButton && n.label == QStringLiteral("192.0.2.7"); });
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->hint, QStringLiteral("Outbound IP details"));
  pointer.tap(address->rect.center());
  frames(60);
  EXPECT_TRUE(shows(QStringLiteral("Couldn't determine the IP type")));
  EXPECT_TRUE(shows(QStringLiteral("Sources")));
  EXPECT_TRUE(shows(QStringLiteral("Timeout")));
  EXPECT_TRUE(shows(QStringLiteral("Rate limited")));
  EXPECT_FALSE(shows(QStringLiteral("Network"))) << "no network rows without a value";
}

TEST_F(CurrentOutboundCardTest, Pictures) {
  const std::pair<DashboardDensity, const char*> densities[] = {
      {DashboardDensity::mobile, "mobile"}, {DashboardDensity::compact, "compact"}, {DashboardDensity::standard, "standard"}};
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    for (auto [density, name] : densities) {
      showCard(density, density == DashboardDensity::mobile ? QSizeF(560, 250) : QSizeF(460, 230), brightness);
      ASSERT_TRUE(waitShows(QStringLiteral("Quality Good")));
      frames(150);  // the badge comes to rest
      tavik::expectMatchesReference(tester.render(), (std::string("current_outbound_card_") + name + "_" + tone).c_str());
    }
  }
}

}  // namespace
}  // namespace ov::testing
