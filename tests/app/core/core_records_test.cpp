/*
 * Reads proxy lists and providers from JSON text, compares the records and what they write back,
 * and then checks how faulty texts are refused. Each test ends in a table that pairs a faulty text
 * with the path its JsonReadError must carry. A faulty text that reads without an error is
 * reported as a failure.
 */
#include <gtest/gtest.h>

#include "app/models/external_provider.h"
#include "app/core/proxies_data.h"
#include "tests/app/models/test_support.h"

namespace ov {
namespace {

Json parse(const char* text) { return Json::parse(text); }

TEST(ProxiesData, ReadsBothRequiredKeys) {
  const ProxiesData data = ProxiesData::fromJson(parse(R"({"proxies": {"b": {"type": "Ss"}, "a": 1},
                                                          "all": ["b", "a"], "extra": true})"));
  // The keys stay in the order of the text, "b" before "a". The unknown "extra" is ignored, and a
  // description may be something other than an object, here 1.
  EXPECT_EQ(data.proxies.keys(), (QList<QString>{u"b"_qs, u"a"_qs}));
  EXPECT_EQ(data.all, (QList<QString>{u"b"_qs, u"a"_qs}));
  EXPECT_EQ(data, ProxiesData::fromJson(toJson(data)));
  // Differs only in the value under "a", 2 against 1, so equality must look into the descriptions.
  EXPECT_NE(data, ProxiesData::fromJson(parse(R"({"proxies": {"b": {"type": "Ss"}, "a": 2}, "all": ["b", "a"]})")));

  struct Case {
    const char* json;
    const char* path;
  };
  // A null list is refused just like a missing key.
  for (const Case c : {Case{R"({"all": []})", "proxies"}, Case{R"({"proxies": {}, "all": null})", "all"},
                       Case{R"({"proxies": [], "all": []})", "proxies"}, Case{R"({"proxies": {}, "all": [1]})", "all[0]"}}) {
    try {
      ProxiesData::fromJson(parse(c.json));
      ADD_FAILURE() << c.json;
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.path(), QString::fromLatin1(c.path)) << c.json;
    }
  }
}

TEST(ExternalProvider, ReadsTheCoresFormAndWritesItsOwn) {
  const ExternalProvider p = ExternalProvider::fromJson(parse(R"({
    "name": "airport", "type": "Proxy", "count": 12.9, "vehicle-type": "HTTP",
    "update-at": "2024-05-06T07:08:09.5Z",
    "subscription-info": {"Upload": 1.5, "Download": 2, "Total": 30, "Expire": null}})"));
  EXPECT_EQ(p.name, u"airport");
  EXPECT_EQ(p.path, std::nullopt);
  EXPECT_EQ(p.count, 12);
  // Here 1.5 is cut to 1, and a null expiry counts as 0.
  EXPECT_EQ(p.subscriptionInfo, (SubscriptionInfo{1, 2, 30, 0}));
  EXPECT_EQ(p.updateAt, DateTime::utc(2024, 5, 6, 7, 8, 9, 500));
  EXPECT_EQ(p.updatingKey(), u"provider_airport");
  // The written form differs from the one read: the subscription keys are lower-case, an absent
  // path becomes null, and the half second is written as three digits.
  EXPECT_EQ(toJson(p).dump(),
            R"({"name":"airport","type":"Proxy","path":null,"count":12,)"
            R"("subscription-info":{"upload":1,"download":2,"total":30,"expire":0},"vehicle-type":"HTTP",)"
            R"("update-at":"2024-05-06T07:08:09.500Z"})");

  const ExternalProvider ruleSet = ExternalProvider::fromJson(parse(R"({
    "name": "ads", "type": "Rule", "path": "/p/ads.yaml", "count": 3, "vehicle-type": "File",
    "update-at": "2024-05-06T07:08:09Z", "subscription-info": null})"));
  EXPECT_EQ(ruleSet.path, u"/p/ads.yaml");
  EXPECT_EQ(ruleSet.subscriptionInfo, std::nullopt);
  EXPECT_EQ(toJson(ruleSet)["subscription-info"], Json());

  struct Case {
    const char* json;
    const char* path;
  };
  // Valid members shared by the cases. The text ends in a comma and each case supplies the closing
  // brace, so the one fault left decides the path.
  const char* const kBase = R"("name": "x", "type": "Rule", "vehicle-type": "File", )";
  for (const Case c : {
           Case{R"("count": 1})", "update-at"},
           Case{R"("count": "1", "update-at": "2024-05-06T07:08:09Z"})", "count"},
           Case{R"("count": 1, "update-at": "yesterday"})", "update-at"},
           Case{R"("count": 1, "update-at": "2024-05-06T07:08:09Z", "subscription-info": [1]})", "subscription-info"},
           Case{R"("count": 1, "update-at": "2024-05-06T07:08:09Z", "subscription-info": {"Total": "9"}})",
                "subscription-info.Total"},
       }) {
    const std::string text = std::string("{") + kBase + c.json;
    try {
      ExternalProvider::fromJson(Json::parse(text));
      ADD_FAILURE() << text;
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.path(), QString::fromLatin1(c.path)) << text;
    }
  }
}

}  // namespace
}  // namespace ov
