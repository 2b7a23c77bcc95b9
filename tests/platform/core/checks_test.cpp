// The checks the program asks for before it builds a profile: proxy definitions, proxy lists in
// other formats, and group name filters.

#include <gtest/gtest.h>

#include <map>

#include "harness.h"
#include "platform/core/lib/outbound/outbound.h"

namespace ovcoretest {
namespace {

// Well formed, so the cases using it are judged on their other fields.
constexpr const char* kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";

// All definitions go in one call, and the answer lists only the refused ones, each with its
// position in the request and a message.
TEST(ProxyValidate, AnswersEachRefusedDefinitionByPosition) {
  PipeHarness pipe;
  const struct {
    Json proxy;
    std::string message;  // empty: accepted
  } cases[] = {
      {{{"name", "a"}, {"type", "ss"}, {"server", "h"}, {"port", 1}, {"cipher", "aes-128-gcm"}, {"password", "p"}}, ""},
      {{{"name", "b"}, {"type", "ss"}, {"server", "h"}, {"port", 1}, {"cipher", "rot13"}, {"password", "p"}},
       "proxy \"b\" has unknown cipher \"rot13\""},
      {{{"name", "c"}, {"type", "ss"}, {"server", "h"}, {"port", 1}, {"cipher", "aes-128-gcm"}},
       "proxy \"c\" needs a cipher and a password"},
      {{{"name", "d"}, {"type", "vmess"}, {"server", "h"}, {"port", 443}, {"uuid", "not-a-uuid"}}, "proxy \"d\" has a malformed uuid"},
      {{{"name", "e"}, {"type", "vless"}, {"server", "h"}, {"port", 443}, {"uuid", kUuid}}, ""},
      {{{"name", "f"}, {"type", "socks5"}, {"server", "h"}, {"port", 70000}}, "proxy port is out of range"},
      {{{"name", "g"}, {"type", "quantum"}, {"server", "h"}, {"port", 1}}, "proxy \"g\" has unknown type \"quantum\""},
      {{{"type", "http"}, {"server", "h"}, {"port", 1}}, "a proxy needs a name"},
      {{{"name", "h"}, {"type", "hysteria2"}, {"port", 1}}, "proxy \"h\" needs a server and a port"},
      {{{"name", "i"}, {"type", "tuic"}, {"server", "h"}, {"port", 1}, {"uuid", kUuid}}, "proxy \"i\" needs \"password\""},
      {{{"name", "j"}, {"type", "tuic"}, {"server", "h"}, {"port", 1}, {"token", "t"}}, ""},
      {{{"name", "k"}, {"type", "wireguard"}, {"server", "h"}, {"port", 1}, {"private-key", "x"}, {"public-key", "y"}},
       "proxy \"k\" needs \"ip\" or \"ipv6\""},
      {{{"name", "l"}, {"type", "trojan"}, {"server", "h"}, {"port", "443"}, {"password", "p"}}, "proxy \"l\" has a port outside 1 to 65535"},
      {"a text", "a proxy must be an object"},
  };
  Json proxies = Json::array();
  for (const auto& c : cases) proxies.push_back(c.proxy);
  const Json issues = pipe.result("proxy.validate", {{"proxies", proxies}});
  // Built from the same table, so a new case needs no second list. Case 0 is accepted, so the
  // first expected issue has index 1. Comparing whole arrays also catches extra issues and a wrong
  // order.
  Json expected = Json::array();
  for (size_t i = 0; i < std::size(cases); ++i)
    if (!cases[i].message.empty()) expected.push_back({{"index", i}, {"message", cases[i].message}});
  EXPECT_EQ(issues, expected);
  EXPECT_EQ(pipe.result("proxy.validate", {{"proxies", Json::array()}}), Json::array());
  // A value that is not a list fails the whole call; a bad entry inside a list is only reported as
  // an issue.
  EXPECT_EQ(pipe.call("proxy.validate", {{"proxies", "x"}})["error"]["code"], "invalid_arguments");
}

// One method takes link lists, the same list in Base64 and YAML profiles, with no hint about the
// format in the request.
TEST(ProxyConvert, ReadsEveryProxyListFormat) {
  PipeHarness pipe;
  TempDir dir;
  // The middle line is no link; it must be skipped without losing the entries around it.
  const std::string links = "trojan://pw@t.example.com:443#one\nnot a link\nss://YWVzLTEyOC1nY206cHc@s.example.com:8388#two\n";
  const struct {
    std::string body;
    std::vector<std::string> names;
  } cases[] = {
      {links, {"one", "two"}},
      {ovplat::core::base64Encode(links), {"one", "two"}},
      {"proxies:\n  - {name: y, type: socks5, server: h, port: 1080}\n", {"y"}},
      {"mixed-port: 7890\nrules: []\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const Json converted = pipe.result("proxy.convert", {{"path", dir.write("list.txt", c.body)}});
    // Stops before the loop if the answer is not a list. A profile without proxies must still give
    // a list, with nothing in it.
    ASSERT_TRUE(converted.is_array()) << c.body;
    std::vector<std::string> names;
    for (const auto& p : converted) names.push_back(p["name"]);
    EXPECT_EQ(names, c.names) << c.body;
  }
  // A file that cannot be read is an error of the call, unlike content in which no proxies are
  // found.
  EXPECT_EQ(pipe.call("proxy.convert", {{"path", dir.path + "/missing.txt"}})["error"]["code"], "config_rejected");
}

TEST(FilterValidate, NamesEachFilterThatIsNoPattern) {
  PipeHarness pipe;
  // The refused entries are an unclosed group, a reversed range, a number and a text of 5,000
  // characters, at positions 1, 3, 4 and 5.
  const Json issues = pipe.result("filter.validate", {{"filters", {"(?i)hk|hong kong", "^(a|b", "", "[z-a]", 5, std::string(5000, 'a')}}});
  // Has to stop the test on a mismatch, since the lines below index both lists by position.
  ASSERT_EQ(issues.size(), 4u) << issues.dump();
  const std::vector<int> indexes = {1, 3, 4, 5};
  for (size_t i = 0; i < issues.size(); ++i) {
    EXPECT_EQ(issues[i]["index"], indexes[i]);
    // For the two syntax errors it is enough here that some message is given; the next test pins
    // exact wording.
    EXPECT_FALSE(issues[i]["message"].get<std::string>().empty());
  }
  EXPECT_EQ(issues[2]["message"], "a filter must be a text");
  EXPECT_EQ(issues[3]["message"], "the pattern is longer than 4096 characters");
  EXPECT_EQ(pipe.call("filter.validate", Json::object())["error"]["code"], "invalid_arguments");
}

// A backtick separates patterns within one filter. Each part must be usable by itself, and the
// filter gets at most one issue.
TEST(FilterValidate, JudgesEachBacktickPartAlone) {
  // Far longer than 4,096 characters as a whole but short in each part, which shows that the limit
  // applies to parts.
  std::string thousand;  // 1,000 parts, 10,889 characters in all
  for (int i = 0; i < 1000; ++i) thousand += (i ? "`" : "") + std::string("^node-") + std::to_string(i);
  // One character over the limit for a part.
  const std::string longPart(4097, 'a');
  const std::string kLookaroundNote = " (lookaround is taken only for one character, at the start or the end of an alternative)";
  // "(a`b)" would be balanced if read as one pattern, but its first part "(a" lacks a bracket, and
  // the message quotes that part alone. Two parts of exactly 4,096 characters pass. Where two
  // parts are bad, as in "^(x`" with the long part, the message is about the earlier one.
  const struct {
    std::string filter;
    std::string message;  // empty: usable
  } cases[] = {
      {"(a`b)", "invalid pattern: missing ): (a"},
      {"`^HK``^JP`", ""},
      {"```", ""},
      {std::string(4096, 'a') + "`" + std::string(4096, 'b'), ""},
      {"^HK`" + longPart, "the pattern is longer than 4096 characters"},
      {"^(x`" + longPart, "invalid pattern: missing ): ^(x"},  // the first unusable part answers
      {thousand, ""},
      {thousand + "`[z-a]", "invalid pattern: invalid character class range: z-a"},
      {"HK`x(?<=y)", "invalid pattern: the lookbehind \"(?<=\" is not supported" + kLookaroundNote},
      {"HK`x(?!y)z", "invalid pattern: the negative lookahead \"(?!\" is not supported" + kLookaroundNote},
  };
  PipeHarness pipe;
  Json filters = Json::array();
  for (const auto& c : cases) filters.push_back(c.filter);
  const Json issues = pipe.result("filter.validate", {{"filters", filters}});
  // Accepted filters leave no entry, so a missing index is read below as the empty message that
  // the table uses for "usable".
  std::map<size_t, std::string> byIndex;
  for (const auto& i : issues) byIndex[i["index"].get<size_t>()] = i["message"];
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto it = byIndex.find(i);
    // Only the first 40 characters are printed on failure, as some filters run to thousands.
    EXPECT_EQ(it == byIndex.end() ? std::string() : it->second, cases[i].message) << cases[i].filter.substr(0, 40);
  }
}

}  // namespace
}  // namespace ovcoretest
