/*
 * Exercises how DNS settings pass between Json and Dns under two policies for damaged input. The
 * strict read, fromJson, throws a JsonReadError that names the path of the bad value, while
 * safeDnsFromJson puts defaults in place of what it can't read and logs one warning. Both are
 * measured against a default-built Dns. The policy tests at the end cover the step between one
 * text of servers and a list of them.
 */
#include "app/models/dns.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace ov {
namespace {

TEST(DnsJson, EmptyObjectGivesTheDefaults) {
  const Dns dns = fromJson<Dns>(Json::object());
  // Comparing with Dns{} alone would still pass if a default changed on both sides, so the values
  // below are pinned one by one.
  EXPECT_EQ(dns, Dns{});
  EXPECT_FALSE(dns.enable);
  EXPECT_EQ(dns.enhancedMode, DnsMode::redirHost);
  EXPECT_EQ(dns.fakeIpRange, "198.18.0.1/16");
  EXPECT_EQ(dns.defaultNameserver.size(), 4);
  EXPECT_EQ(dns.cacheAlgorithm, DnsCacheAlgorithm::lru);
  EXPECT_EQ(dns.cacheMaxSize, 4096);
  EXPECT_EQ(dns.ipv6Timeout, 100);
  EXPECT_TRUE(dns.fallbackFilter.geoip);
  EXPECT_EQ(dns.nameserver.size(), 2);
  EXPECT_EQ(dns.fakeIpFilter.size(), 3);
}

// Null counts as a missing key, which is why use-hosts comes out true. Fractions are cut toward
// zero: 150.9 gives 150, and -2.5 gives -2 where rounding down would give -3.
TEST(DnsJson, NullTakesTheDefaultAndNumbersDropTheirFraction) {
  const Dns dns = fromJson<Dns>(Json{{"enable", nullptr}, {"use-hosts", nullptr},
                                     {"ipv6-timeout", 150.9}, {"fake-ip-ttl", -2.5}});
  EXPECT_FALSE(dns.enable);
  EXPECT_TRUE(dns.useHosts);
  EXPECT_EQ(dns.ipv6Timeout, 150);
  EXPECT_EQ(dns.fakeIpTtl, -2);
}

TEST(DnsJson, DamagedValuesFailTheStrictReadWithTheirPath) {
  struct Case {
    Json json;
    QString path;
  };
  // List positions in a path count from zero. Map keys are appended unescaped, so the key +.lan
  // yields nameserver-policy.+.lan and a path can't be split reliably at its dots.
  const Case cases[] = {
      {{{"cache-max-size", "4096"}}, "cache-max-size"},
      {{{"enhanced-mode", "fakeip"}}, "enhanced-mode"},
      {{{"enable", 1}}, "enable"},
      {{{"nameserver", {"1.1.1.1", 2}}}, "nameserver[1]"},
      {{{"nameserver-policy", {{"+.lan", {"1.1.1.1", "8.8.8.8"}}}}}, "nameserver-policy.+.lan"},
      {{{"fallback-filter", {{"geoip", "yes"}}}}, "fallback-filter.geoip"},
      {{{"fallback-filter", {1, 2}}}, "fallback-filter"},
      {{{"listen", false}}, "listen"},
  };
  for (const auto& c : cases) {
    try {
      fromJson<Dns>(c.json);
      // Reached only when the read did not throw.
      ADD_FAILURE() << c.json.dump();
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.path(), c.path) << c.json.dump();
    }
  }
}

TEST(DnsJson, WritesAll27KeysAndReadsBack) {
  Dns dns;
  dns.enable = true;
  dns.enhancedMode = DnsMode::fakeIp;
  dns.nameserverPolicy.insert("geosite:cn", "223.5.5.5;119.29.29.29");
  dns.fallbackFilter.ipcidr = {"240.0.0.0/4"};
  const Json j = toJson(dns);
  EXPECT_EQ(j.size(), 27u);
  EXPECT_EQ(j["enhanced-mode"], "fake-ip");
  EXPECT_EQ(j["fallback-filter"].size(), 5u);
  // The last key shows that Json keeps the order of writing; sorted by name, fallback-filter would
  // not come last.
  EXPECT_EQ((--j.end()).key(), "fallback-filter");
  // A null would read back as the default and so hide a value that was not written.
  for (auto it = j.begin(); it != j.end(); ++it) EXPECT_FALSE(it->is_null()) << it.key();
  EXPECT_EQ(fromJson<Dns>(j), dns);
  EXPECT_EQ(fromJson<Dns>(toJson(Dns{})), Dns{});
}

// Salvage keeps as much as it can. A list with one bad entry loses just that entry and the path
// names its index, but a list with no good entry falls back to the default and is named as a
// whole. A bad policy entry is dropped while its neighbours stay.
TEST(DnsSalvage, DamagedValuesTakeDefaultsAndAreNamed) {
  struct Case {
    Json json;
    QString paths;
    std::function<void(const Dns&)> check;
  };
  const Case cases[] = {
      {{{"cache-max-size", "4096"}, {"ipv6", true}},
       "cache-max-size",
       [](const Dns& d) {
         // This is the default, not the text "4096" converted; the strict read refuses the same
         // string.
         EXPECT_EQ(d.cacheMaxSize, 4096);
         EXPECT_TRUE(d.ipv6);
       }},
      {{{"enhanced-mode", "fakeip"}},
       "enhanced-mode",
       [](const Dns& d) { EXPECT_EQ(d.enhancedMode, DnsMode::redirHost); }},
      {{{"nameserver", {"1.1.1.1", 2, "9.9.9.9"}}},
       "nameserver[1]",
       [](const Dns& d) { EXPECT_EQ(d.nameserver, (QList<QString>{"1.1.1.1", "9.9.9.9"})); }},
      {{{"nameserver", {1, 2}}},
       "nameserver",
       [](const Dns& d) { EXPECT_EQ(d.nameserver, Dns{}.nameserver); }},
      {{{"fallback-filter", {{"geoip", "yes"}, {"ipcidr", {"240.0.0.0/4"}}}}},
       "fallback-filter.geoip",
       [](const Dns& d) {
         EXPECT_TRUE(d.fallbackFilter.geoip);
         EXPECT_EQ(d.fallbackFilter.ipcidr, QList<QString>{"240.0.0.0/4"});
       }},
      {{{"nameserver-policy", {{"a.com", {"1.1.1.1"}}, {"b.com", "8.8.8.8"}}}},
       "nameserver-policy.a.com",
       [](const Dns& d) {
         EXPECT_EQ(d.nameserverPolicy, (DnsPolicy{{"b.com", "8.8.8.8"}}));
       }},
  };
  for (const auto& c : cases) {
    // Must exist before the read, and a new one per case keeps the count below to that case's own
    // warnings.
    test::WarningCapture log;
    const Dns dns = Dns::safeDnsFromJson(c.json);
    c.check(dns);
    // Stops before lines()[0] is read from an empty list.
    ASSERT_EQ(log.lines().size(), 1) << c.json.dump();
    EXPECT_TRUE(log.lines()[0].startsWith(test::salvagePrefix("dns config", c.paths)))
        << log.lines()[0].toStdString();
  }
}

TEST(DnsSalvage, UndamagedInputLogsNothing) {
  test::WarningCapture log;
  EXPECT_EQ(Dns::safeDnsFromJson(toJson(Dns{})), Dns{});
  EXPECT_TRUE(log.lines().isEmpty());
}

TEST(DnsPolicy, SplitKeepsSingleServersAsTyped) {
  // Only a text that holds several servers becomes a list. A single server stays a string,
  // trailing space included, and a text of bare separators, which holds none, is left as typed.
  const DnsPolicy policy{{"one", "1.1.1.1"},
                         {"trailing", "1.1.1.1 "},
                         {"separators", ", ;"},
                         {"three", "1.1.1.1, 8.8.8.8;9.9.9.9"}};
  const Json split = splitPolicyServers(policy);
  EXPECT_EQ(split["one"], "1.1.1.1");
  EXPECT_EQ(split["trailing"], "1.1.1.1 ");
  EXPECT_EQ(split["separators"], ", ;");
  EXPECT_EQ(split["three"], Json({"1.1.1.1", "8.8.8.8", "9.9.9.9"}));
  EXPECT_EQ(split.begin().key(), "one");
}

TEST(DnsPolicy, JoinGivesOneTextPerPolicy) {
  // A value that is neither list nor text is turned into text, so 5 becomes "5". Input that isn't
  // an object, such as null or a plain list, comes back unchanged.
  const Json joined = joinPolicyServers(Json{{"a", {"1.1.1.1", "8.8.8.8"}}, {"n", 5}, {"t", "x"}});
  EXPECT_EQ(joined, (Json{{"a", "1.1.1.1, 8.8.8.8"}, {"n", "5"}, {"t", "x"}}));
  EXPECT_EQ(joinPolicyServers(Json()), Json());
  EXPECT_EQ(joinPolicyServers(Json{1, 2}), (Json{1, 2}));
  // Split then join normalises the separators.
  EXPECT_EQ(joinPolicyServers(splitPolicyServers({{"d", "1.1.1.1;8.8.8.8"}}))["d"],
            "1.1.1.1, 8.8.8.8");
}

}  // namespace
}  // namespace ov
