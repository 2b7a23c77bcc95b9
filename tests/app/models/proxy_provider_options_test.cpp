/*
 * Checks the two JSON forms of the provider options. The stored form, through toJson and fromJson,
 * writes unset values as null and must read back equal. The form made by definition() leaves out
 * what is unset or has no effect, so its cases compare exact text.
 */
#include "app/models/proxy_provider_options.h"

#include <gtest/gtest.h>

#include "app/models/test_url.h"

namespace ov {
namespace {

TEST(ProviderOptionsJson, MissingNestedRecordsReadAsEmpty) {
  EXPECT_EQ(fromJson<ProxyProviderOptions>(Json::object()), ProxyProviderOptions{});
  EXPECT_EQ(fromJson<ProxyProviderOptions>(Json{{"health-check", nullptr}, {"override", nullptr}}),
            ProxyProviderOptions{});
  // A wrong type or unknown enum text throws at any depth, even for one list element; nothing is
  // converted or skipped.
  const Json bad[] = {
      {{"health-check", "x"}},
      {{"override", {{"ip-version", "ipv5"}}}},
      {{"health-check", {{"lazy", "true"}}}},
      {{"memberLayout", {"a", 1}}},
      {{"filter", 1}},
  };
  for (const auto& j : bad) EXPECT_THROW(fromJson<ProxyProviderOptions>(j), JsonReadError) << j.dump();
}

TEST(ProviderOptionsJson, RoundTripWritesEveryKey) {
  ProxyProviderOptions o;
  o.healthCheck.interval = 300;
  o.proxyOverride.ipVersion = IpVersion::ipv4Prefer;
  o.memberLayout = QList<QString>{"a", "b"};
  const Json j = toJson(o);
  EXPECT_EQ(j["override"]["ip-version"], "ipv4-prefer");
  EXPECT_TRUE(j["health-check"]["url"].is_null());
  EXPECT_TRUE(j["filter"].is_null());
  // Goes through text, so number and null handling of the parser is covered too.
  EXPECT_EQ(fromJson<ProxyProviderOptions>(Json::parse(j.dump())), o);
  // The fraction is cut off, not rounded: 5000.8 gives 5000.
  EXPECT_EQ(fromJson<ProviderHealthCheck>(Json{{"timeout", 5000.8}}).timeout, 5000);
}

TEST(ProviderOptionsDefinition, LeavesOutWhatDoesNotApply) {
  struct Case {
    ProxyProviderOptions options;
    Json expected;
  };
  ProxyProviderOptions emptyUrl;
  // An empty url or status counts as unset here, so the whole health-check block disappears.
  emptyUrl.healthCheck.url = "";
  emptyUrl.healthCheck.expectedStatus = "";
  ProxyProviderOptions interval;
  // An interval alone is enough to write the block, which then gets enable and the default test
  // url.
  interval.healthCheck.interval = 300;
  ProxyProviderOptions emptyAffixes;
  emptyAffixes.proxyOverride.additionalPrefix = "";
  emptyAffixes.proxyOverride.additionalSuffix = "";
  ProxyProviderOptions udp;
  // false is a set value and must be written, unlike an unset option.
  udp.proxyOverride.udp = false;
  ProxyProviderOptions filters;
  // An empty filter is written, in contrast to the empty url and affixes above.
  filters.filter = "";
  filters.excludeFilter = "HK";
  ProxyProviderOptions full;
  full.healthCheck = {"http://t", 60, 3000, true, "204"};
  full.proxyOverride = {"[p] ", "", std::nullopt, true, IpVersion::dual};
  const Case cases[] = {
      {ProxyProviderOptions{}, Json::object()},
      {emptyUrl, Json::object()},
      {interval, {{"health-check", {{"enable", true}, {"url", toUtf8(defaultTestUrl())}, {"interval", 300}}}}},
      {emptyAffixes, Json::object()},
      {udp, {{"override", {{"udp", false}}}}},
      {filters, {{"filter", ""}, {"exclude-filter", "HK"}}},
      {full,
       {{"health-check",
         {{"enable", true}, {"url", "http://t"}, {"interval", 60}, {"timeout", 3000},
          {"lazy", true}, {"expected-status", "204"}}},
        {"override", {{"additional-prefix", "[p] "}, {"skip-cert-verify", true}, {"ip-version", "dual"}}}}},
  };
  // Comparing dumped text pins the key order as well as the values.
  for (const auto& c : cases) EXPECT_EQ(c.options.definition().dump(), c.expected.dump());
}

}  // namespace
}  // namespace ov
