/*
 * Checks the two tun configurations, the app's own Tun and the ProfileTun override, from JSON to
 * routes. The strict read throws on a wrong type, while the salvaging read drops just the damaged
 * value and logs one warning, which the tests capture. The rest covers writing back in a fixed key
 * order, the reduced JSON for the core, and the subtraction of excluded ranges from the routes.
 */
#include "app/models/tun.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "test_support.h"

namespace ov {
namespace {

TEST(TunJson, MtuIsClampedInTunButNotInProfileTun) {
  struct Case {
    Json mtu;
    qint64 tun;
    qint64 profileTun;
  };
  // In Tun, zero and negative values give the default 9000, and other values are clamped to 1280
  // through 65535, so 100 becomes 1280. ProfileTun keeps the number as read, even -5. Both cut
  // 1500.9 to 1500 and turn an explicit null into 9000.
  const Case cases[] = {
      {100, 1280, 100},       {0, 9000, 0},         {-5, 9000, -5},
      {70000, 65535, 70000},  {1500.9, 1500, 1500}, {nullptr, 9000, 9000},
      {1280, 1280, 1280},     {65535, 65535, 65535}, {1279, 1280, 1279},
  };
  for (const auto& c : cases) {
    const Json j{{"mtu", c.mtu}};
    EXPECT_EQ(fromJson<Tun>(j).mtu, c.tun) << j.dump();
    EXPECT_EQ(fromJson<ProfileTun>(j).mtu, c.profileTun) << j.dump();
  }
}

TEST(TunJson, EmptyCongestionControllerIsCubicOnlyInTun) {
  const Json j{{"congestion-controller", ""}};
  EXPECT_EQ(fromJson<Tun>(j).congestionController, "cubic");
  EXPECT_EQ(fromJson<ProfileTun>(j).congestionController, "");
  EXPECT_EQ(fromJson<Tun>(Json{{"congestion-controller", "bbr"}}).congestionController, "bbr");
}

TEST(TunJson, WrongTypesFailTheStrictRead) {
  // An unknown stack name fails like a wrong type, and the text "1500" is not converted to a
  // number. The last two values are not objects at all.
  const Json bad[] = {
      {{"stack", "lwip"}},         {{"stack", 1}},          {{"enable", "true"}},
      {{"device", 5}},             {{"route-address", "10.0.0.0/8"}},
      {{"route-address", {1}}},    {{"mtu", "1500"}},       {{"congestion-controller", 1}},
      Json::array(),               Json("tun"),
  };
  for (const auto& j : bad) EXPECT_THROW(fromJson<Tun>(j), JsonReadError) << j.dump();
  const Json badProfile[] = {
      {{"include-uid", {"1000"}}}, {{"dns-hijack", "any:53"}}, {{"gso", 1}},
      {{"udp-timeout", true}},
  };
  for (const auto& j : badProfile) EXPECT_THROW(fromJson<ProfileTun>(j), JsonReadError) << j.dump();
}

TEST(TunJson, StrictErrorNamesTheKeyPath) {
  try {
    fromJson<ProfileTun>(Json{{"exclude-dst-port", {80, "x"}}});
    FAIL();
  } catch (const JsonReadError& e) {
    // The index counts from zero: 80 at 0 is read, and the text at 1 is what fails.
    EXPECT_EQ(e.path(), "exclude-dst-port[1]");
  }
}

TEST(TunJson, RoundTripsAndWritesKeysInOrder) {
  Tun tun;
  tun.enable = true;
  tun.stack = TunStack::gvisor;
  tun.routeAddress = {"10.0.0.0/8"};
  tun.mtu = 1500;
  tun.routeExcludeAddress = {"192.168.0.0/16"};
  const Json j = toJson(tun);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // This order is not alphabetical, so it also depends on Json keeping keys in the order of
  // insertion.
  EXPECT_EQ(keys, (std::vector<std::string>{"enable", "device", "stack", "route-address", "mtu",
                                            "congestion-controller", "route-exclude-address"}));
  EXPECT_EQ(j["stack"], "gvisor");
  EXPECT_EQ(fromJson<Tun>(j), tun);

  ProfileTun profile;
  profile.includeUid = {1000, 1001};
  profile.excludeDstPort = {53};
  profile.strictRoute = true;
  const Json pj = toJson(profile);
  EXPECT_EQ(pj.size(), 15u);
  EXPECT_EQ(pj.begin().key(), "mtu");
  EXPECT_EQ((--pj.end()).key(), "exclude-dst-port");
  EXPECT_EQ(fromJson<ProfileTun>(pj), profile);
  EXPECT_EQ(fromJson<ProfileTun>(Json{{"include-uid", {1000.7}}}).includeUid, QList<qint64>{1000});
}

TEST(TunJson, TextFormListsFieldsInOrder) {
  EXPECT_EQ(textOf(Tun{}),
            "Tun(enable: false, device: OstrelVeltra, stack: TunStack.mips, routeAddress: [], "
            "mtu: 9000, congestionController: cubic, routeExcludeAddress: [])");
}

TEST(TunSalvage, BadStackIsDroppedWithAWarning) {
  test::WarningCapture log;
  const Tun tun = Tun::safeFormJson(Json{{"enable", true}, {"stack", "lwip"}, {"mtu", 1400}});
  EXPECT_TRUE(tun.enable);
  EXPECT_EQ(tun.stack, TunStack::mips);
  EXPECT_EQ(tun.mtu, 1400);
  // Must stop the test on a mismatch, since the next line reads the first entry.
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(test::salvagePrefix("tun config", "stack"))) << log.lines()[0].toStdString();
}

TEST(TunSalvage, NullGivesTheDefaultAndDamagedOverrideKeepsTheRest) {
  // Runs before the capture is attached, so the count of one below says nothing about a null read.
  EXPECT_EQ(Tun::safeFormJson(Json()), Tun{});
  test::WarningCapture log;
  const ProfileTun tun =
      ProfileTun::safeFromJson(Json{{"udp-timeout", 60}, {"include-uid", {1000, "root", 0}}});
  EXPECT_EQ(tun.udpTimeout, 60);
  // Damage is dropped per element: index 1 goes, while 1000 and 0 on either side stay.
  EXPECT_EQ(tun.includeUid, (QList<qint64>{1000, 0}));
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(test::salvagePrefix("tun override", "include-uid[1]")));
}

TEST(TunCore, CoreJsonHoldsSwitchDeviceStackAndAutoRoute) {
  const Json expected = Json::parse(
      R"({"enable": false, "device": "OstrelVeltra", "stack": "mips", "auto-route": true})");
  EXPECT_EQ(Tun{}.coreJson(), expected);
  EXPECT_EQ(Tun{}.coreJson().dump(), expected.dump());  // key order too
}

TEST(TunRoutes, ExcludedRoutesAppendPrivateRangesOnRequest) {
  EXPECT_TRUE(Tun{}.excludedRoutes(false).isEmpty());
  const auto privateRanges = Tun{}.excludedRoutes(true);
  ASSERT_EQ(privateRanges.size(), 11);
  EXPECT_EQ(privateRanges.first(), "0.0.0.0/8");
  EXPECT_EQ(privateRanges.last(), "ff00::/8");
  Tun tun;
  tun.routeExcludeAddress = {"10.0.0.0/8"};
  const auto routes = tun.excludedRoutes(true);
  EXPECT_EQ(routes.size(), 12);  // duplicates are kept
  EXPECT_EQ(routes[0], "10.0.0.0/8");
  EXPECT_EQ(routes.count("10.0.0.0/8"), 2);
}

TEST(TunRoutes, VpnRouteAddressSubtractsExclusions) {
  // With nothing routed and nothing excluded the result is empty, not the whole address space.
  EXPECT_TRUE(QCoro::waitFor(Tun{}.vpnRouteAddress(false)).isEmpty());

  Tun tun;
  tun.routeExcludeAddress = {"10.0.0.0/8"};
  const QList<QString> everything = QCoro::waitFor(tun.vpnRouteAddress(false));
  EXPECT_FALSE(everything.contains("10.0.0.0/8"));
  EXPECT_TRUE(everything.contains("0.0.0.0/5"));
  EXPECT_TRUE(everything.contains("11.0.0.0/8"));
  EXPECT_TRUE(everything.contains("::/0"));  // the other family whole
  EXPECT_EQ(everything.last(), "::/0");      // IPv4 first

  tun.routeAddress = {"10.0.0.0/7", "not a cidr"};
  EXPECT_EQ(QCoro::waitFor(tun.vpnRouteAddress(false)), (QList<QString>{"11.0.0.0/8", "::/0"}));
}

}  // namespace
}  // namespace ov
