/*
 * Holds the fast YAML reader to the results of the full one. readPlainYamlFast either gives a
 * value or gives none, which hands the text over, and loadPlainYamlUtf8 then has to answer as the
 * full reader does. One test lists shapes that must be read fast, the other shapes that must be
 * handed over. Both compare dumps, so key order and the difference between 1 and 1.0 count as
 * well.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/common/yaml_fast_reader.h"
#include "app/common/yaml_reader.h"

namespace ov {
namespace {

// What loadPlainYamlUtf8 gives: the value, or the error text.
std::string outcome(const std::string& yaml, bool fullOnly) {
  // A format error becomes text, so two readers can be compared by one string even when both
  // refuse the input. Any other exception passes through and fails the test.
  try {
    return (fullOnly ? detail::readPlainYamlFull(yaml) : loadPlainYamlUtf8(yaml)).dump();
  } catch (const YamlFormatException& e) {
    return std::string("error: ") + e.what();
  }
}

// The json field holds the expected value. It is normally parsed and dumped again, so its spacing
// and its way of escaping do not matter.
struct FastCase {
  const char* name;
  std::string yaml;
  const char* json;
};

// Shapes the fast path reads itself; each must equal the full reader's value.
TEST(YamlFastReader, ReadsTheCommonShapesAsTheFullReaderDoes) {
  // Keys are resolved like values and then turned back into text: 0x10 becomes "16" and ~ becomes
  // "null", but 1.0 stays "1.0". A colon with no space after it belongs to the text, so "u:v" is
  // one key and 2001:db8::1 one value. Among the scalars 007 reads as 7 and 0o17 as 15, while
  // 12:30 and yes stay texts.
  const FastCase cases[] = {
      {"rule provider", "payload:\n  - DOMAIN-SUFFIX,a.com\n  - '+.b.net'\n  - \"DOMAIN,c\"\n  # note\n  - IP-CIDR6,2001:db8::/32\n",
       R"({"payload":["DOMAIN-SUFFIX,a.com","+.b.net","DOMAIN,c","IP-CIDR6,2001:db8::/32"]})"},
      {"list at the key's indentation", "payload:\n- a\n- b\nnext: 1\n", R"({"payload":["a","b"],"next":1})"},
      {"flow proxies",
       "proxies:\n  - {name: \"HK 01\", type: ss, port: 443, udp: true, server: 2001:db8::1, path: /ws}\n  - {a: [1, 2.5, x], b: {}}\n",
       R"({"proxies":[{"name":"HK 01","type":"ss","port":443,"udp":true,"server":"2001:db8::1","path":"/ws"},{"a":[1,2.5,"x"],"b":{}}]})"},
      {"compact maps and lists", "- name: a\n  opts:\n    x: 1\n- - p\n  - q\n-\n  k: v\n- \n", R"([{"name":"a","opts":{"x":1}},["p","q"],{"k":"v"},null])"},
      {"comments and blank lines", "# head\n\na: 1 # one\n\n  # indented comment\nb:   # nothing here\nc: 'x #y'\n",
       R"({"a":1,"b":null,"c":"x #y"})"},
      {"CRLF line ends", "a: 1\r\nb:\r\n  - x\r\n  - 'y'\r\n", R"({"a":1,"b":["x","y"]})"},
      {"keys of every kind", "1: a\n~: b\ntrue: d\n0x10: e\n1.0: f\n'q': g\n\"r s\": h\nx y: i\nu:v: j\n",
       R"({"1":"a","null":"b","true":"d","16":"e","1.0":"f","q":"g","r s":"h","x y":"i","u:v":"j"})"},
      {"escapes", R"(k: "a\"b\\c\n\t\x41\u00e9\U0001F600\N\_\L\P\0\e\ z")",
       "{\"k\":\"a\\\"b\\\\c\\n\\tA\\u00e9\\ud83d\\ude00\\u0085\\u00a0\\u2028\\u2029\\u0000\\u001b z\"}"},
      {"single quotes", "k: 'it''s'\n", R"({"k":"it's"})"},
      {"resolved scalars", "a: 007\nb: -.5\nc: .inf\nd: ~\ne: False\nf: 0o17\ng: 1e3\nh: 12:30\ni: yes\n",
       R"({"a":7,"b":-0.5,"c":Infinity,"d":null,"e":false,"f":15,"g":1000.0,"h":"12:30","i":"yes"})"},
      {"document start and BOM", "\xEF\xBB\xBF---\na: 1\n", R"({"a":1})"},
      {"top-level scalar", "plain text", R"("plain text")"},
      {"top-level flow", "[a, {b: c}]\n", R"(["a",{"b":"c"}])"},
      {"empty", "\n# only\n", "null"},
      {"spaces before the colon", "a  : 1\n'b' : 2\n", R"({"a":1,"b":2})"},
  };
  for (const auto& c : cases) {
    // Infinity is not JSON: compare the dumps, where it is null on both sides.
    const auto fast = detail::readPlainYamlFast(c.yaml);
    // A handover fails this test even though loadPlainYamlUtf8 would still give the right value.
    // The ASSERT also protects the dereferences below.
    ASSERT_TRUE(fast.has_value()) << c.name << ": handed over";
    // Json::parse would throw on the bare word Infinity, so the row that holds it is measured
    // against the full reader instead of its json text.
    const std::string want = std::string(c.json).find("Infinity") == std::string::npos
                                 ? Json::parse(c.json).dump()
                                 : detail::readPlainYamlFull(c.yaml).dump();
    EXPECT_EQ(fast->dump(), want) << c.name;
    // The check above fixes which value is right; this one ties the full reader to the same value.
    EXPECT_EQ(fast->dump(), outcome(c.yaml, true)) << c.name;
  }
}

// Shapes the fast path hands over; loadPlainYamlUtf8 then gives the full reader's value or error.
TEST(YamlFastReader, HandsOverEverythingElse) {
  // The list mixes valid YAML, such as anchors and block scalars, with broken YAML, such as a bad
  // indentation. The fast path need not tell them apart: it gives up on both, and the full reader
  // decides between value and error.
  const std::pair<const char*, std::string> cases[] = {
      {"anchor and alias", "a: &x 1\nb: *x\n"},
      {"merge key", "a: {p: 1}\nb:\n  <<: {q: 2}\n"},
      {"tag", "a: !!str 1\n"},
      {"literal block", "a: |\n  x\n"},
      {"folded block", "a: >\n  x\n"},
      {"multi-line plain", "a: x\n  y\n"},
      {"multi-line plain in a list", "- x\n  y\n"},
      {"multi-line quoted", "a: \"x\n  y\"\n"},
      {"multi-line flow", "a: [1,\n  2]\n"},
      {"tab", "a:\tb\n"},
      {"control character", "a: x\x04y\n"},
      {"lone carriage return", "a: 1\rb: 2\n"},
      {"document end", "a: 1\n...\n"},
      {"second document", "a: 1\n---\nb: 2\n"},
      {"directive", "%YAML 1.2\n---\na: 1\n"},
      {"duplicate key", "a: 1\nb: 2\na: 3\n"},
      {"duplicate key in a big map", [] {
         // Writes the keys k0 to k39 and then k7 again, so the repeated key comes long after its
         // first use, in a map far larger than those of the other duplicate rows.
         std::string s;
         for (int i = 0; i < 40; ++i) s += "k" + std::to_string(i) + ": 1\n";
         return s + "k7: 2\n";
       }()},
      {"duplicate flow key", "{a: 1, a: 2}\n"},
      {"question mark in flow", "a: {path: /ws?ed=2048}\n"},
      {"complex key", "? a\n: b\n"},
      {"long key", std::string(1100, 'k') + ": 1\n"},
      {"bad indentation", "a:\n  b: 1\n c: 2\n"},
      {"value after a value", "a: b: c\n"},
      {"unknown escape", "a: \"\\q\"\n"},
      {"surrogate escape", "a: \"\\ud800\"\n"},
      {"trailing comma", "a: [1, ]\n"},
      {"flow key without value", "{a, b: 1}\n"},
      {"entry after a map", "a: 1\n- b\n"},
      {"deep nesting", std::string(300, '[') + std::string(300, ']')},
  };
  for (const auto& [name, yaml] : cases) {
    // Broken input must give no value here too; an exception from the fast path would fail the
    // test.
    EXPECT_FALSE(detail::readPlainYamlFast(yaml).has_value()) << name;
    // Error texts are part of the outcome, so both ways must also refuse with the same message.
    EXPECT_EQ(outcome(yaml, false), outcome(yaml, true)) << name;
  }
}

}  // namespace
}  // namespace ov
