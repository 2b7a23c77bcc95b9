// The fast reader of the connection list against the general one: the same records and the same
// failures for every text.
#include "app/models/common/connection_list_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>

#include "app/models/common/date_time_field.h"

namespace ov {
namespace {

// What a reader made of a text: the records, a JsonReadError's path and problem, or the text of
// the JSON parser's failure.
using Outcome = std::variant<QList<TrackerInfo>, std::pair<QString, QString>, std::string>;

template <class Read>
Outcome outcomeOf(Read read) {
  try {
    return read();
  } catch (const JsonReadError& e) {
    return std::pair{e.path(), e.problem()};
  } catch (const Json::exception& e) {
    return std::string(e.what());
  }
}

std::string describe(const Outcome& o) {
  if (const auto* list = std::get_if<QList<TrackerInfo>>(&o)) return textOf(*list).toStdString();
  if (const auto* error = std::get_if<std::pair<QString, QString>>(&o))
    return "JsonReadError " + error->first.toStdString() + ": " + error->second.toStdString();
  return "parse error " + std::get<std::string>(o);
}

void expectSameAsGeneralReader(const std::string& text) {
  const Outcome general = outcomeOf([&] { return trackerInfosOf(Json::parse(text)); });
  const Outcome fast = outcomeOf([&] { return trackerInfosOfText(text); });
  EXPECT_EQ(fast, general) << "text: " << text << "\n general: " << describe(general) << "\n fast: " << describe(fast);
}

const std::string kFull = R"({"id":"0c1d-4b1c","upload":1200,"download":98000,"start":"2024-05-06T07:08:09.123456Z",)"
                          R"("metadata":{"uid":1000,"network":"tcp","sourceIP":"192.168.1.2","sourcePort":"51234",)"
                          R"("destinationIP":"203.0.113.5","destinationPort":"443","host":"s1.cdn.example.com",)"
                          R"("dnsMode":"fake-ip","process":"curl","processPath":"/usr/bin/curl",)"
                          R"("remoteDestination":"203.0.113.5","sourceGeoIP":["LAN"],"destinationGeoIP":["US","EU"],)"
                          R"("destinationIPASN":"AS64500","sourceIPASN":"","specialRules":"","specialProxy":"",)"
                          R"("mitm":true,"mitmRefused":false},"chains":["node-1","Proxy"],"rule":"GEOIP",)"
                          R"("rulePayload":"US","downloadSpeed":2000,"uploadSpeed":null,)"
                          R"("closedAt":"2024-05-06T07:09:00+02:00","failure":{"kind":"refused","message":"no"},)"
                          R"("timing":{"accepted":"2024-05-06T07:08:09Z","dnsStart":10,"dnsEnd":20.7,"routed":null},)"
                          R"("ruleIndex":3,"dnsQueries":[7,8.9],"end":{"reason":"remote","endedAt":"2024-05-06T07:09:00Z"}})";
const std::string kMinimal =
    R"({"id":"m","start":"2024-05-06T07:08:09Z","metadata":{},"chains":[],"rule":"","rulePayload":""})";

// kMinimal with `extra` spliced in before its closing brace.
std::string minimalWith(const std::string& extra) { return kMinimal.substr(0, kMinimal.size() - 1) + "," + extra + "}"; }
std::string listOf(const std::string& items) { return R"({"connections":[)" + items + "]}"; }

TEST(ConnectionListReader, SameRecordsAndFailuresAsTheGeneralReader) {
  const std::string cases[] = {
      // whole records
      listOf(kFull), listOf(kMinimal), listOf(kFull + "," + kMinimal + "," + kFull), listOf(""),
      // required keys missing, null or mistyped
      listOf(R"({"start":"2024-05-06T07:08:09Z","metadata":{},"chains":[],"rule":"","rulePayload":""})"),
      listOf(R"({"id":null,"start":"2024-05-06T07:08:09Z","metadata":{},"chains":[],"rule":"","rulePayload":""})"),
      listOf(R"({"id":"a","metadata":{},"chains":[],"rule":"","rulePayload":""})"),
      listOf(R"({"id":"a","start":"2024-05-06T07:08:09Z","chains":[],"rule":"","rulePayload":""})"),
      listOf(R"({"id":"a","start":"2024-05-06T07:08:09Z","metadata":{},"rule":"","rulePayload":""})"),
      listOf(R"({"id":"a","start":"2024-05-06T07:08:09Z","metadata":{},"chains":[],"rulePayload":""})"),
      listOf(R"({"id":"a","start":"2024-05-06T07:08:09Z","metadata":{},"chains":[],"rule":""})"),
      listOf(R"({"id":7,"start":"2024-05-06T07:08:09Z","metadata":{},"chains":[],"rule":"","rulePayload":""})"),
      listOf(kMinimal + "," + R"({"id":"b","start":5,"metadata":{},"chains":[],"rule":"","rulePayload":""})"),
      // optional keys of the wrong type
      listOf(minimalWith(R"("upload":"12")")), listOf(minimalWith(R"("upload":true)")),
      listOf(minimalWith(R"("downloadSpeed":"1")")), listOf(minimalWith(R"("closedAt":12)")),
      listOf(minimalWith(R"("dnsQueries":[1,null])")), listOf(minimalWith(R"("dnsQueries":{})")),
      listOf(minimalWith(R"("failure":"x")")), listOf(minimalWith(R"("failure":{"message":"m"})")),
      listOf(minimalWith(R"("failure":{"kind":3})")), listOf(minimalWith(R"("failure":{"kind":"weird","message":null})")),
      listOf(minimalWith(R"("timing":{"dnsStart":1})")), listOf(minimalWith(R"("timing":{"accepted":"x"})")),
      listOf(minimalWith(R"("timing":{"accepted":"2024-05-06T07:08:09Z","tls":"1"})")),
      listOf(minimalWith(R"("end":{"reason":"local"})")), listOf(minimalWith(R"("end":{"reason":"odd","endedAt":"2024-05-06T07:08:09Z"})")),
      listOf(minimalWith(R"("end":{"reason":null,"endedAt":"2024-05-06T07:08:09Z"})")),
      listOf(R"({"id":"a","start":"2024-05-06T07:08:09Z","metadata":[],"chains":[],"rule":"","rulePayload":""})"),
      listOf(R"({"id":"a","start":"2024-05-06T07:08:09Z","metadata":{"uid":"1"},"chains":[],"rule":"","rulePayload":""})"),
      listOf(R"({"id":"a","start":"2024-05-06T07:08:09Z","metadata":{"mitm":1},"chains":[],"rule":"","rulePayload":""})"),
      listOf(R"({"id":"a","start":"2024-05-06T07:08:09Z","metadata":{"dnsMode":"bogus"},"chains":[],"rule":"","rulePayload":""})"),
      listOf(R"({"id":"a","start":"2024-05-06T07:08:09Z","metadata":{"sourceGeoIP":["a",1]},"chains":[],"rule":"","rulePayload":""})"),
      listOf(R"({"id":"a","start":"2024-05-06T07:08:09Z","metadata":{"host":null,"dnsMode":null},"chains":["x",null],"rule":"","rulePayload":""})"),
      // numbers
      listOf(minimalWith(R"("upload":12.9,"download":-12.9)")), listOf(minimalWith(R"("upload":1e300,"download":-1e300)")),
      listOf(minimalWith(R"("upload":18446744073709551615,"download":9223372036854775808)")),
      listOf(minimalWith(R"("upload":123456789012345678901234567890)")),
      listOf(minimalWith(R"("upload":-9223372036854775809,"download":-9223372036854775808)")),
      listOf(minimalWith(R"("upload":1e-400,"download":-0,"ruleIndex":-0.0,"uploadSpeed":1E2)")),
      listOf(minimalWith(R"("upload":1e400)")),
      // date-times
      listOf(minimalWith(R"("closedAt":"2024-05-06T07:08:09.123456789Z")")),
      listOf(minimalWith(R"("closedAt":"2024-05-06T07:08:09,5-05:30")")),
      listOf(minimalWith(R"("closedAt":"2024-05-06 07:08:09.1z")")),
      listOf(minimalWith(R"("closedAt":"2024-05-06T07:08:09")")),
      listOf(minimalWith(R"("closedAt":"2024-05-06T07:08:09.")")),
      listOf(minimalWith(R"("closedAt":"2024-05-06T07:08:09+0530")")),
      listOf(minimalWith(R"("closedAt":"2024-05-06T07:08:09 +05")")),
      listOf(minimalWith(R"("closedAt":"20240506T070809Z")")), listOf(minimalWith(R"("closedAt":"2024-05-06")")),
      listOf(minimalWith(R"("closedAt":"+012024-05-06T07:08:09Z")")),
      listOf(minimalWith(R"("closedAt":"2024-05-06T07:08:09Z\n")")),
      listOf(minimalWith(R"("closedAt":"2024-02-30T07:08:09Z")")), listOf(minimalWith(R"("closedAt":"2024-05-06T24:00:00Z")")),
      listOf(minimalWith(R"("closedAt":"2024-05-06T07:08:09+99:99")")),
      listOf(minimalWith(R"("closedAt":"２０２４-05-06T07:08:09Z")")),
      // texts
      listOf(R"({"id":"例え😀\u00e9\ud83d\ude00","start":"2024-05-06T07:08:09Z","metadata":{"host":"\u0000x\"\\\/"},"chains":["\ufeffbom","﻿raw"],"rule":"","rulePayload":""})"),
      listOf(R"({"id":"\ufeff","start":"2024-05-06T07:08:09Z","metadata":{"process":"﻿"},"chains":[],"rule":"","rulePayload":""})"),
      // duplicate keys: first place, last value
      listOf(minimalWith(R"("upload":1,"upload":2)")), listOf(minimalWith(R"("upload":"x","upload":3)")),
      listOf(minimalWith(R"("upload":3,"upload":"x")")), listOf(minimalWith(R"("closedAt":"2024-05-06T07:08:09Z","closedAt":null)")),
      listOf(minimalWith(R"("metadata":{"host":"b","host":"c"})")),
      R"({"connections":[1],"connections":[)" + kMinimal + "]}",
      R"({"connections":[)" + kMinimal + R"(],"connections":"x"})",
      // keys the records do not declare
      listOf(minimalWith(R"("extra":{"a":[1,{"b":null}],"c":true},"Upload":"x")")),
      listOf(minimalWith("\"deep\":" + std::string(1500, '[') + std::string(1500, ']'))),
      // answers of other shapes
      "[]", "{}", "42", "null", R"("connections")", R"({"connections":"x"})", R"({"connections":{}})",
      R"({"connections":null})", listOf(R"(1,"a",null,[],)" + kMinimal), R"({"result":)" + listOf(kMinimal) + "}",
      // texts that are not JSON
      "", "{", listOf("}"), listOf(kMinimal) + " x", listOf(kMinimal) + "}", "\xEF\xBB\xBF" + listOf(kMinimal),
      listOf(R"({"id":"a)" "\x01" R"("})"), listOf(R"({"id":"\ud800"})"), listOf(R"({"id":"\udc00x"})"),
      listOf(minimalWith(R"("upload":1.)")), listOf(minimalWith(R"("upload":01)")), listOf(minimalWith(R"("x":tru)")),
      listOf(minimalWith(R"("x":"\x")")), listOf(R"({"id":")" "\xC3" R"("})"), std::string("{\"connections\":[]}\0", 19),
      " \t\r\n" + listOf(kMinimal) + " \n",
  };
  for (const std::string& text : cases) expectSameAsGeneralReader(text);
  // Counters beyond 64 bits clamp; they once wrapped around to negative.
  const auto huge = trackerInfosOfText(listOf(minimalWith(R"("upload":18446744073709551615,"download":-1e30)")));
  EXPECT_EQ(huge[0].upload, std::numeric_limits<qint64>::max());
  EXPECT_EQ(huge[0].download, std::numeric_limits<qint64>::min());
}

// Connections as the core writes them, and the same texts cut short at every place of one item.
TEST(ConnectionListReader, GeneratedAnswersAndTheirPrefixes) {
  std::mt19937 rng(29);
  const char* const networks[] = {"tcp", "udp"};
  const char* const rules[] = {"MATCH", "GEOIP", "DOMAIN-SUFFIX", ""};
  Json list = Json::array();
  for (int i = 0; i < 200; ++i) {
    Json c = Json::parse(kFull);
    c["id"] = std::to_string(rng());
    c["upload"] = rng() % 3 ? Json(qint64(rng())) : Json(double(rng()) / 7);
    c["metadata"]["network"] = networks[rng() % 2];
    c["metadata"]["host"] = "s" + std::to_string(i) + (rng() % 5 ? ".example.com" : "例.jp");
    c["rule"] = rules[rng() % 4];
    if (rng() % 3 == 0) c.erase("timing");
    if (rng() % 3 == 0) c["closedAt"] = nullptr;
    if (rng() % 4 == 0) c["start"] = "2024-05-06T07:08:" + std::to_string(10 + rng() % 50) + ".5+01:00";
    list.push_back(c);
  }
  const std::string text = Json{{"connections", list}}.dump();
  expectSameAsGeneralReader(text);
  EXPECT_EQ(trackerInfosOfText(text).size(), 200);
  const std::string one = listOf(kFull);
  for (size_t cut = 0; cut < one.size(); ++cut) expectSameAsGeneralReader(one.substr(0, cut));
  for (const TrackerInfo& c : trackerInfosOfText(text)) EXPECT_EQ(trackerInfosOfText(listOf(toJson(c).dump())), QList{c});
}

}  // namespace
}  // namespace ov
