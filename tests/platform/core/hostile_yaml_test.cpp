// YAML from outside (profiles, overlays, provider bodies, share-link lines) that used to crash
// the core, hold it or fill its memory: each reader refuses it with the cause and the line, and
// the configuration that served before goes on serving.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "core_fixture.h"
#include "platform/core/lib/outbound/share_link.h"

namespace ovcoretest {
namespace {

// A fixture loads one good profile with a file proxy provider and a file rule provider, then
// records its rules and group members. The tests send bad texts through the pipe's methods, and a
// few straight to the share-link decoder, and compare each error's code and message with the
// expected text. After a refusal, expectStillServing compares the live core with the record, so
// any step that a core accepts has to be followed by loading the good profile again before that
// comparison. The last test needs no such profile: it checks how aliases and unusual keys are
// converted.
constexpr const char* kProfile =
    "proxies:\n  - {name: kept, type: socks5, server: 127.0.0.1, port: 1}\n"
    "proxy-providers:\n  sub: {type: file, path: sub.yaml}\n"
    "rule-providers:\n  set: {type: file, path: set.yaml, behavior: domain}\n"
    "proxy-groups:\n  - {name: G, type: select, proxies: [DIRECT, kept], use: [sub]}\n"
    "rules:\n  - RULE-SET,set,kept\n  - MATCH,DIRECT\n";
// Its one proxy, p1, is the only member of G that comes from the provider, so p1 in the group's
// list shows that the provider's file was read.
constexpr const char* kSubscription = "proxies:\n  - {name: p1, type: socks5, server: 127.0.0.1, port: 2}\n";
constexpr const char* kRuleSet = "payload:\n  - a.com\n";

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// One case goes to several readers whose messages may differ around the edges, so the tests search
// for `refusal` as a substring. Some cases cut it short on purpose, ending before the alias's
// number or the line.
struct Hostile {
  std::string what;
  std::string yaml;
  std::string refusal;  // a part of every reader's refusal text
  bool utf8 = true;     // can travel as a JSON text (an overlay, a line to decode)
};

std::vector<Hostile> hostileCases() {
  // Ten lists of ten, each list made of the one before: 10^9 leaves from a few hundred bytes.
  std::string laughs = "proxies: []\nl0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
  // For i = 1 this writes "l1: &l1 [*l0, ... *l0]": nine aliases with a comma and a tenth without,
  // so each level holds ten times the leaves of the one before.
  for (int i = 1; i < 10; ++i) laughs += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [" + repeat("*l" + std::to_string(i - 1) + ", ", 9) + "*l" + std::to_string(i - 1) + "]\n";
  std::string wide = "proxies: []\nbase: &m\n";
  for (int i = 0; i < 2000; ++i) wide += "  k" + std::to_string(i) + ": 1\n";
  // 600 merges of a mapping with 2000 keys copy 1,200,000 values, past the limit of 1,000,000
  // nodes, although no alias is nested in another.
  wide += "maps:\n" + repeat("  - {<<: *m, own: 1}\n", 600);
  return {
      {"an alias inside its own anchor", "proxies: []\nx: &a [*a]\n", "alias *a lies inside the node it stands for (line 2)"},
      {"a mapping holding itself", "proxies: []\nm: &m\n  k: v\n  self: *m\n", "alias *m lies inside the node it stands for (line 4)"},
      {"an alias deep inside its anchor", "proxies: []\na: &a {b: [1, {c: *a}]}\n", "alias *a lies inside the node it stands for (line 2)"},
      // The anchor's name is not UTF-8: the refusal quotes it readably.
      {"an alias inside its own anchor named in bytes", "proxies: []\nx: &\xc1 [*\xc1]\n", "alias *? lies inside the node it stands for (line 2)", false},
      {"nested aliases that multiply", laughs, "the aliases copy more than 1000000 nodes (alias *l"},
      {"a long text aliased many times", "proxies: []\nt: &t " + std::string(1 << 20, 'x') + "\nc: [" + repeat("*t, ", 70) + "*t]\n",
       "the aliases copy more than 67108864 bytes of text (alias *t, line 3)"},
      {"a wide mapping merged into many", wide, "the aliases copy more than 1000000 nodes (alias *m, line"},
      {"deep nesting", "proxies: []\nx: " + std::string(60000, '['), "the YAML nests deeper than 128 levels (line 2)"},
      {"nesting deep only through an alias", "proxies: []\na: &a " + std::string(100, '[') + std::string(100, ']') + "\nb: " + std::string(100, '[') + "*a" + std::string(100, ']') + "\n",
       "the YAML nests deeper than 128 levels (line 3)"},
      {"invalid UTF-8 in a name", "proxies:\n  - {name: \"caf\xe9\", type: socks5, server: 127.0.0.1, port: 1}\n", "a text is not valid UTF-8 (line 2)", false},
      // The text is ASCII; the escape stands for a lone surrogate.
      {"an escape of no character", "proxies:\n  - {name: \"x\\uD800\", type: socks5, server: 127.0.0.1, port: 1}\n",
       "invalid unicode: 55296 (line 2, column 20)"},
      {"a list as a key", "proxies: []\n? [a, b]\n: 1\n", "a mapping key must be a text, not a list or a mapping (line 2)"},
      {"a mapping as a key through an alias", "proxies: []\nk: &k {a: 1}\n*k : v\n", "a mapping key must be a text, not a list or a mapping (line 3)"},
      {"a second document", "proxies: []\n---\nmode: global\n", "a second YAML document begins (line 2)"},
  };
}

// A reply without an error gives an empty text, so a search for a refusal in it fails the
// expectation instead of reading a key that is not there.
std::string messageOf(const Json& reply) { return reply.contains("error") ? reply["error"].value("message", "") : std::string(); }

class HostileYamlTest : public CoreTest {
public:
  // The provider files have to exist before setup() loads the profile that names them. What is
  // recorded afterwards is the baseline for expectStillServing.
  void SetUp() override {
    CoreTest::SetUp();
    dir.write("sub.yaml", kSubscription);
    dir.write("set.yaml", kRuleSet);
    setup(kProfile);
    profile = dir.path + "/profile.yaml";
    rules = pipe.result("rule.list");
    members = pipe.result("proxy.list")["proxies"]["G"]["all"];
    // The group's own proxies come first, then those of its provider. A mismatch is fatal here,
    // and GoogleTest then skips the test's body, so no test runs against a wrong baseline.
    ASSERT_EQ(members, Json::array({"DIRECT", "kept", "p1"}));
  }

  // The configuration loaded in SetUp still routes: its rules, its group, its rule provider.
  void expectStillServing(const std::string& what) {
    // These are non-fatal expectations, so a loop over cases goes on after a failure, and `what`
    // tells which case caused it.
    EXPECT_EQ(pipe.result("rule.list"), rules) << what;
    EXPECT_EQ(pipe.result("proxy.list")["proxies"]["G"]["all"], members) << what;
    EXPECT_EQ(pipe.result("provider.get", {{"name", "set"}})["count"], 1) << what;
  }

  std::string profile;
  Json rules, members;
};

TEST_F(HostileYamlTest, EveryReaderRefusesWithTheCauseAndTheLine) {
  // All cases run against the same core, one after another, so damage left by one refusal would
  // also show in the cases after it.
  for (const auto& c : hostileCases()) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("hostile.yaml", c.yaml);
    const Json setupReply = pipe.call("config.setup", {{"base", {{"path", path}, {"overlay", ""}}}});
    EXPECT_EQ(setupReply["error"]["code"], "config_rejected");
    // The whole message is kept, not just the expected part, because config.validate has to return
    // exactly the same text.
    const std::string refusal = messageOf(setupReply);
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    // Validation converts as the setup does, so it gives the same complaint.
    EXPECT_EQ(pipe.result("config.validate", {{"path", path}}), refusal);
    for (const char* method : {"config.read", "profile.base", "profile.outbounds"}) {
      const Json reply = pipe.call(method, {{"path", path}});
      EXPECT_EQ(reply["error"]["code"], "config_rejected") << method;
      EXPECT_NE(messageOf(reply).find(c.refusal), std::string::npos) << method << ": " << reply.dump();
    }
    // Provider bodies, read from their files again.
    for (const char* provider : {"sub", "set"}) {
      // The bad text overwrites the provider's own file, and the update makes the core read it
      // again. The refusal must leave the earlier content in use, which expectStillServing checks
      // through p1 in the group and the rule set's count.
      dir.write(std::string(provider) + ".yaml", c.yaml);
      const Json reply = pipe.call("provider.update", {{"name", provider}});
      EXPECT_EQ(reply["error"]["code"], "provider_failed") << provider;
      EXPECT_NE(messageOf(reply).find(c.refusal), std::string::npos) << provider << ": " << reply.dump();
    }
    // Puts the good files back, so that the overlay step below and the next case do not fail
    // because of a provider file.
    dir.write("sub.yaml", kSubscription);
    dir.write("set.yaml", kRuleSet);
    // Only texts within the link decoder's own length limit are tried, since the refusal expected
    // here is the one about the YAML.
    if (c.yaml.size() <= ovplat::core::kMaxLinkLine) {
      // Called directly because shareLink.decode answers with an empty list and no cause, as the
      // check further down shows.
      const auto decoded = ovplat::core::decodeShareLine(c.yaml);
      EXPECT_TRUE(decoded.proxies.empty());
      EXPECT_NE(decoded.error.find(c.refusal), std::string::npos) << decoded.error;
    }
    // The program's texts travel as JSON, which holds no invalid UTF-8.
    if (c.utf8) {
      // Here the base is the good profile and the bad text is the overlay, so the refusal can only
      // come from the overlay.
      const Json overlaid = pipe.call("config.setup", {{"base", {{"path", profile}, {"overlay", c.yaml}}}});
      EXPECT_EQ(overlaid["error"]["code"], "config_rejected");
      EXPECT_NE(messageOf(overlaid).find(c.refusal), std::string::npos) << overlaid.dump();
      if (c.yaml.size() <= ovplat::core::kMaxLinkLine) {
        // One line goes in, so the answer is a list with one element, and that element is the
        // empty list of proxies decoded from it.
        EXPECT_EQ(pipe.result("shareLink.decode", {{"lines", {c.yaml}}}), Json::array({Json::array()}));
      }
    }
    expectStillServing(c.what);
  }
  // Real traffic after all the refusals: the address is not in the rule set, so MATCH,DIRECT takes
  // the request to the sink, which answers with the path.
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1", "/after")).find("sink:/after"), std::string::npos);
}

TEST_F(HostileYamlTest, ALinkWhoseNameDecodesToInvalidUtf8IsLeftOut) {
  // %FF decodes to the byte 0xFF, which never occurs in valid UTF-8. The link itself is plain
  // ASCII and can travel as JSON.
  const std::string bad = "socks5://127.0.0.1:3#a%FFb";
  dir.write("sub.yaml", bad + "\nsocks5://127.0.0.1:4#ok\n");
  pipe.result("provider.update", {{"name", "sub"}});
  // The update succeeds with the remaining link: "ok" takes the place of p1, and the bad link
  // neither appears nor fails the whole body.
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["G"]["all"], Json::array({"DIRECT", "kept", "ok"}));
  EXPECT_EQ(pipe.result("shareLink.decode", {{"lines", {bad}}}), Json::array({Json::array()}));
  EXPECT_EQ(ovplat::core::decodeShareLine(bad).error, "a decoded text is not valid UTF-8");
  // Loaded with the configuration as well.
  const Json again = pipe.call("config.setup", {{"base", {{"path", profile}, {"overlay", "mixed-port: " + std::to_string(port)}}}});
  // sub.yaml still holds the bad link at this point, so this shows that a setup reading it is not
  // refused either.
  EXPECT_FALSE(again.contains("error")) << again.dump();
}

TEST_F(HostileYamlTest, IntervalsAndTimeOutsPastTheirBoundsAreRefused) {
  // Both prefixes stop inside an open mapping. Each case adds the last field and the closing
  // brace.
  const std::string group = "proxy-groups:\n  - {name: g, type: url-test, proxies: [DIRECT], url: 'http://127.0.0.1:1/', ";
  const std::string provider = "proxy-providers:\n  p: {type: http, url: 'http://127.0.0.1:1/', ";
  // Values on both sides of a bound are covered: an interval of 31622400 seconds (366 days) is
  // taken, and a timeout of 3600001 ms is one too many. For a group, 9223372036854775807 still
  // reads as a number and fails the bound, while 18446744073709551616 (2^64) fits no 64-bit
  // integer and is reported as a wrong value instead.
  const struct {
    std::string yaml;
    std::string refusal;  // empty: taken
  } cases[] = {
      {group + "interval: 9223372036854775807}\n", "group \"g\": interval must be at most 31622400 seconds (line 2)"},
      {group + "interval: 31622400}\n", ""},
      {group + "interval: 18446744073709551616}\n", "group interval has a wrong value (line 2)"},
      {group + "timeout: 1e300}\n", "group timeout has a wrong value (line 2)"},
      {group + "timeout: 3600001}\n", "group \"g\": timeout must be at most 3600000 milliseconds (line 2)"},
      {group + "tolerance: 9223372036854775807}\n", "group \"g\": tolerance must be at most 3600000 milliseconds (line 2)"},
      {provider + "interval: 9223372036854775807}\n", "proxy provider \"p\": \"interval\" must be at most 31622400 seconds"},
      {provider + "interval: 1e300}\n", "proxy provider \"p\": \"interval\" must be at most 31622400 seconds"},
      {provider + "interval: 86400}\n", ""},
      {provider + "health-check: {enable: true, interval: 99999999999}}\n",
       "proxy provider \"p\" health-check: \"interval\" must be at most 31622400 seconds"},
      {provider + "health-check: {enable: true, timeout: 18446744073709551615}}\n",
       "proxy provider \"p\" health-check: \"timeout\" must be at most 3600000 milliseconds"},
      {"mitm:\n  script:\n    - 's = type=http-request,pattern=x,script-path=s.js,timeout=9223372036854775807'\n",
       "timeout must be at most 3600 seconds (line 3)"},
      {"mitm:\n  limits: {max-body-size: 1e300}\n", "mitm limits max-body-size is out of range (line 2)"},
      {"mitm:\n  limits: {capture-bytes: .nan}\n", "mitm limits capture-bytes is out of range (line 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    const std::string path = dir.write("numbers.yaml", c.yaml);
    const Json reply = pipe.call("config.setup", {{"base", {{"path", path}, {"overlay", ""}}}});
    // Validation is asked as well in both outcomes: it must give null for what the setup takes and
    // the setup's own message for what it refuses.
    const Json complaint = pipe.result("config.validate", {{"path", path}});
    if (c.refusal.empty()) {
      EXPECT_FALSE(reply.contains("error")) << reply.dump();
      EXPECT_TRUE(complaint.is_null()) << complaint;
      // The accepted case has replaced the running configuration. Without loading kProfile again,
      // expectStillServing would compare the next refusal with the wrong rules and members.
      setup(kProfile);
      continue;
    }
    EXPECT_EQ(reply["error"]["code"], "config_rejected");
    EXPECT_NE(messageOf(reply).find(c.refusal), std::string::npos) << reply.dump();
    EXPECT_EQ(complaint, messageOf(reply));
    expectStillServing(c.yaml);
  }
}

TEST_F(HostileYamlTest, AProfileTooLargeOrEndlessIsRefusedBeforeItIsRead) {
  const std::string large = dir.path + "/large.yaml";
  // truncate extends the file to 34603008 bytes, above the limit of 33554432 (32 MiB), without the
  // test having to write them. The text at its start is a valid profile, so only the size can be
  // the cause.
  ASSERT_EQ(truncate(dir.write("large.yaml", "mode: rule\n").c_str(), 33 * 1024 * 1024), 0);
  const std::string refusal = "\"" + large + "\" is larger than 33554432 bytes";
  for (const char* method : {"config.read", "profile.base"}) {
    const Json reply = pipe.call(method, {{"path", large}});
    EXPECT_EQ(reply["error"]["code"], "config_rejected") << method;
    EXPECT_NE(messageOf(reply).find(refusal), std::string::npos) << reply.dump();
  }
  const Json reply = pipe.call("config.setup", {{"base", {{"path", large}, {"overlay", ""}}}});
  EXPECT_EQ(reply["error"]["code"], "config_rejected");
  EXPECT_NE(messageOf(reply).find(refusal), std::string::npos) << reply.dump();
  EXPECT_EQ(pipe.result("config.validate", {{"path", large}}), messageOf(reply));
  // A file that never ends is read no further than that either.
  const Json endless = pipe.call("config.read", {{"path", "/dev/zero"}});
  EXPECT_EQ(endless["error"]["code"], "config_rejected");
  // The device reports no useful size in advance, so this refusal depends on counting the bytes as
  // they are read.
  EXPECT_NE(messageOf(endless).find("\"/dev/zero\" is larger than 33554432 bytes"), std::string::npos) << endless.dump();
  expectStillServing("large");
}

// Built on CoreTest directly, as config.read is given its own file and nothing is compared with a
// loaded profile.
TEST_F(CoreTest, AliasesConvertAsCopiesAndKeysAsTheyAreWritten) {
  const std::string path = dir.write("aliases.yaml",
                                     "base: &b {type: socks5, port: 1}\n"
                                     "copy: *b\n"
                                     "list: [*b, *b]\n"
                                     "merged: {<<: *b, port: 2}\n"
                                     "text: &t \"quoted\"\n"
                                     "again: *t\n"
                                     "d: 1\n"
                                     "e: x\n"
                                     "d: 2\n"
                                     "~: empty key\n"
                                     "*t : text alias as a key\n");
  const Json read = pipe.result("config.read", {{"path", path}});
  const Json base = {{"type", "socks5"}, {"port", 1}};
  // config.read does not apply the merge: "<<" stays a key holding a copy of the base, next to the
  // mapping's own port of 2. Keys become texts, so ~ turns into "null" and the alias *t into the
  // text it stands for, "quoted".
  const Json expected = {{"base", base},
                         {"copy", base},
                         {"list", {base, base}},
                         {"merged", {{"<<", base}, {"port", 2}}},
                         {"text", "quoted"},
                         {"again", "quoted"},
                         {"d", 2},  // a repeated key keeps its first place and its last value
                         {"e", "x"},
                         {"null", "empty key"},
                         {"quoted", "text alias as a key"}};
  EXPECT_EQ(read, expected) << read.dump();
}

}  // namespace
}  // namespace ovcoretest
