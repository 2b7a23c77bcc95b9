#include <gtest/gtest.h>

#include "app/core/core_event_manager.h"
#include "app/providers/app_state.h"
#include "app/providers/probes/outbound_ip_probe.h"
#include "app/providers/service_status.h"
#include "proxies_fixture.h"
#include "tests/app/providers/log_capture.h"

namespace ov::testing {
namespace {

using std::chrono::milliseconds;

// The core's "routeChanged" events reach the route tracker, as the app's core manager passes
// them on.
class RouteEvents final : public CoreEventListener {
 public:
  void onRouteChanged(const RouteSnapshot& snapshot) override {
    globalState().container().notifier(routeTrackerProvider).applySnapshot(snapshot);
  }
};

// The routed probes against the real core: its listener running (so the machine's traffic
// counts as proxied), a selector over two SOCKS5 proxies, the services' test addresses and the
// IP-information sources on the loopback origin.
class RoutedProbesTest : public ProxiesFixture {
 protected:
  void SetUp() override {
    ProxiesFixture::SetUp();
    if (HasFatalFailure()) return;
    events->addListener(&routeEvents);
    origin.routes.insert("/trace", {ov::test::httpResponse(200, "OK", {}, "h=x\nip=192.0.2.7\nloc=JP\n")});
    origin.routes.insert("/echo", {ov::test::httpResponse(200, "OK", {}, R"({"ip":"198.51.100.4","cc":"DE"})")});
    container().notifier(ipInfoSourceUrlsProvider)
        .setValue({originUrl("/trace"), originUrl("/s2"), originUrl("/s3"), originUrl("/s4"), originUrl("/s5"),
                   originUrl("/s6"), originUrl("/s7"), originUrl("/echo")});
    keep.push_back(container().listen(serviceStatusProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(outboundIpProbeProvider, [](const auto&, const auto&) {}));

    const QString yaml = socksProxies(2) + QStringLiteral(
                                               "proxy-groups:\n"
                                               "  - {name: Sel, type: select, proxies: [p1, p2]}\n"
                                               "  - {name: Media, type: select, proxies: [Sel, DIRECT]}\n"
                                               "rules:\n"
                                               "  - DOMAIN,blocked.test,REJECT\n"
                                               "  - MATCH,Sel\n");
    current = Profile::normal(QStringLiteral("probes"));
    current.id = 302;
    const QString path = appPath().getProfilePath(current.id);
    safeWriteAsString(path, yaml);
    profiles->put(current);
    container().notifier(currentProfileIdProvider).setValue(current.id);
    // The services' own addresses are replaced by loopback ones (the core's "service-urls"),
    // in every call that sets the core's options.
    const Json serviceUrls = {{"google", toUtf8(originUrl("/ok"))},
                              {"github", "http://127.0.0.1:" + std::to_string(freePort()) + "/"},
                              {"discord", "http://blocked.test/"}};
    Json setup = toJson(SetupParams{SetupBase{path, QString()}, {}, CoreOptions{originUrl("/ok"), false, 5000, false}});
    setup["options"]["service-urls"] = serviceUrls;
    run(service->rpcClient().invoke(CoreMethod::configSetup, {setup, std::nullopt, std::nullopt}));
    UpdateParams update;
    update.mixedPort = freePort();
    Json updating = toJson(update);
    if (updating.contains("options")) updating["options"]["service-urls"] = serviceUrls;
    run(service->rpcClient().invoke(CoreMethod::configUpdate, {updating, std::nullopt, std::nullopt}));
    run(service->startListener());
    container().notifier(initProvider).setValue(true);
    container().notifier(coreStatusProvider).setValue(CoreStatus::connected);
  }

  void TearDown() override {
    events->removeListener(&routeEvents);
    ProxiesFixture::TearDown();
  }

  template <class P>
  auto entryOf(const P& provider, const auto& key) {
    return container().read(provider).entryOf(key);
  }
  bool waitFor(const std::function<bool()>& done) { return pumpUntil(done, 30000); }
  // What the probes and the route tracker show, for failure messages.
  std::string describe() {
    const RouteState r = container().read(routeTrackerProvider);
    QString out = QStringLiteral("route %1/%2/%3 proxied=%4 synced=%5 live=%6;")
                      .arg(r.coreEpoch)
                      .arg(r.routeVersion)
                      .arg(r.hostEpoch)
                      .arg(r.proxied)
                      .arg(r.synced)
                      .arg(r.live);
    for (const auto& [t, e] : container().read(serviceStatusProvider).entries)
      out += QStringLiteral(" %1=%2").arg(serviceTargetId(t)).arg(int(e.phase)) +
             (e.value ? QStringLiteral("(%1)").arg(serviceProbeStatusName(e.value->status)) : QString());
    for (const auto& [k, e] : container().read(outboundIpProbeProvider).entries)
      out += QStringLiteral(" ip[%1]=%2").arg(k).arg(int(e.phase)) + (e.value ? e.value->ip : QString());
    return out.toStdString();
  }

  RouteEvents routeEvents;
};

TEST_F(RoutedProbesTest, ServicesAreProbedAlongTheRouteAndFollowASelection) {
  ServiceStatus& status = container().notifier(serviceStatusProvider);
  for (ServiceTarget t : {ServiceTarget::google, ServiceTarget::discord, ServiceTarget::github}) status.watch(t);
  ASSERT_TRUE(waitFor([&] {
    return entryOf(serviceStatusProvider, ServiceTarget::google).phase == ProbePhase::fresh &&
           entryOf(serviceStatusProvider, ServiceTarget::discord).phase == ProbePhase::fresh;
  })) << describe();
  ASSERT_TRUE(container().read(routeTrackerProvider).proxied) << "the listener runs";
  const auto google = entryOf(serviceStatusProvider, ServiceTarget::google);
  EXPECT_EQ(google.value->status, ServiceProbeStatus::available);
  EXPECT_EQ(google.value->node(), QStringLiteral("p1"));
  ASSERT_EQ(google.stamp->hits.size(), 1);
  EXPECT_EQ(google.stamp->hits[0].exit, QStringLiteral("p1"));
  EXPECT_EQ(google.stamp->routeVersion, container().read(routeTrackerProvider).routeVersion);
  EXPECT_EQ(entryOf(serviceStatusProvider, ServiceTarget::discord).value->status, ServiceProbeStatus::blocked)
      << "the rules refuse it: a result, not a failure";

  // Refused: not shown until a second probe a second later confirms it.
  EXPECT_EQ(entryOf(serviceStatusProvider, ServiceTarget::github).phase, ProbePhase::probing);
  // The confirming probe is armed when the first answer arrives, which under load can come after
  // the clock has moved: move it a second at a time (a few times at most) until the failure shows.
  bool confirmed = false;
  for (int step = 0; step < 5 && !confirmed; ++step) {
    advance(milliseconds(1000));
    confirmed = pumpUntil(
        [&] { return entryOf(serviceStatusProvider, ServiceTarget::github).phase == ProbePhase::failed; }, 5000);
  }
  ASSERT_TRUE(confirmed) << describe();
  const auto github = entryOf(serviceStatusProvider, ServiceTarget::github);
  ASSERT_TRUE(github.value) << "the failed check is kept so the card can tell how it failed";
  EXPECT_NE(github.value->status, ServiceProbeStatus::available);

  // Another proxy: the pick probes the failure again at once, and the route check finds that
  // google's route no longer holds, so it is probed again and leaves through p2.
  run(proxies().changeProxy(QStringLiteral("Sel"), QStringLiteral("p2")));
  ASSERT_TRUE(waitFor([&] {
    const auto e = entryOf(serviceStatusProvider, ServiceTarget::google);
    return e.phase == ProbePhase::fresh && e.value->node() == QStringLiteral("p2");
  })) << describe();
  EXPECT_EQ(entryOf(serviceStatusProvider, ServiceTarget::google).stamp->routeVersion,
            container().read(routeTrackerProvider).routeVersion);
  EXPECT_EQ(entryOf(serviceStatusProvider, ServiceTarget::discord).value->status, ServiceProbeStatus::blocked)
      << "its route (REJECT) still holds";

  for (ServiceTarget t : {ServiceTarget::google, ServiceTarget::discord, ServiceTarget::github}) status.unwatch(t);
  pumpUntil([] { return false; }, 200);
  EXPECT_FALSE(container().read(routeTrackerProvider).live) << "the route watch is released with the last view";
}

TEST_F(RoutedProbesTest, TheOutboundAddressIsReadFromTheFirstSourceThatAnswers) {
  OutboundIpProbe& probe = container().notifier(outboundIpProbeProvider);
  probe.watch(QString());
  ASSERT_TRUE(waitFor([&] { return entryOf(outboundIpProbeProvider, QString()).phase == ProbePhase::fresh; }))
      << describe();
  EXPECT_EQ(entryOf(outboundIpProbeProvider, QString()).value, (IpInfo{"192.0.2.7", "JP"}));
  const auto node = entryOf(outboundIpProbeProvider, QStringLiteral("p1"));
  EXPECT_EQ(node.phase, ProbePhase::fresh) << "the node that carried the requests gets the address too";
  EXPECT_EQ(node.value, (IpInfo{"192.0.2.7", "JP"}));

  // The first source stops answering: the next one's reader is chosen by its address.
  origin.routes.insert("/trace", {ov::test::httpResponse(503, "Unavailable", {}, "")});
  probe.refresh({QString()});
  ASSERT_TRUE(waitFor([&] {
    const auto e = entryOf(outboundIpProbeProvider, QString());
    return e.phase == ProbePhase::fresh && e.value->ip == QStringLiteral("198.51.100.4");
  })) << describe();
  EXPECT_EQ(entryOf(outboundIpProbeProvider, QString()).value->countryCode, QStringLiteral("DE"));

  // The core goes away: the probe fails, is logged, confirmed and shown as a failure without a
  // value.
  LogCapture log;
  auto closing = service->close();
  ASSERT_TRUE(settle(closing, 20000));
  probe.refresh({QString()});
  ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("probe failed: ")); }));
  EXPECT_EQ(entryOf(outboundIpProbeProvider, QString()).phase, ProbePhase::probing);
  advance(milliseconds(1000));
  ASSERT_TRUE(waitFor([&] { return entryOf(outboundIpProbeProvider, QString()).phase == ProbePhase::failed; }))
      << describe();
  EXPECT_FALSE(entryOf(outboundIpProbeProvider, QString()).value);
  probe.unwatch(QString());
}

}  // namespace
}  // namespace ov::testing
