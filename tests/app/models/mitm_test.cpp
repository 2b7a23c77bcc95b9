#include "app/models/mitm.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(MitmJson, ReadsPlainlyAndWritesNineKeys) {
  const Mitm m = fromJson<Mitm>(Json{{"capture-entries", 10.7}, {"trusted-fingerprint", "AB"}});
  EXPECT_EQ(m.captureEntries, 10);
  EXPECT_EQ(m.trustedFingerprint, "AB");
  EXPECT_TRUE(m.autoQuicBlock);
  EXPECT_THROW(fromJson<Mitm>(Json{{"hostname", {"a.com", 1}}}), JsonReadError);
  EXPECT_THROW(fromJson<Mitm>(Json{{"capture", "yes"}}), JsonReadError);
  const Json j = toJson(Mitm{});
  EXPECT_EQ(j.size(), 9u);
  EXPECT_TRUE(j["trusted-fingerprint"].is_null());
  EXPECT_TRUE(j["capture-entries"].is_null());
  EXPECT_EQ(fromJson<Mitm>(toJson(m)), m);
}

TEST(MitmHosts, DecryptingAndExcludingMoveTheHostToTheFront) {
  Mitm m;
  m.hostname = {"-a.com", "b.com", "a.com"};
  m.capture = true;
  EXPECT_EQ(m.decryptingHost("a.com").hostname, (QList<QString>{"a.com", "b.com"}));
  EXPECT_EQ(m.excludingHost("a.com").hostname, (QList<QString>{"-a.com", "b.com"}));
  EXPECT_TRUE(m.decryptingHost("a.com").capture);
  EXPECT_EQ(Mitm{}.decryptingHost("x.org").hostname, QList<QString>{"x.org"});
}

TEST(MitmCore, TlsFingerprintCases) {
  struct Case {
    bool untrusted;
    std::optional<QString> fingerprint;
    bool decryptTls;
    std::string ca;
  };
  const Case cases[] = {
      {true, "FP", true, ""},
      {false, "FP", true, "FP"},
      {false, std::nullopt, false, ""},
      {true, std::nullopt, true, ""},
  };
  for (const auto& c : cases) {
    Mitm m;
    m.decryptUntrusted = c.untrusted;
    m.trustedFingerprint = c.fingerprint;
    const Json core = m.coreJson(MitmRules{});
    EXPECT_EQ(core["decrypt-tls"], c.decryptTls);
    EXPECT_EQ(core["ca-fingerprint"], c.ca);
  }
}

TEST(MitmCore, SectionOrderListsH2AndLimits) {
  MitmRules rules;
  rules.hostname = {"a.com"};
  rules.script = {"s"};
  Mitm m;
  m.enable = true;
  m.captureEntries = 500;
  const Json core = m.coreJson(rules);
  std::vector<std::string> keys;
  for (auto it = core.begin(); it != core.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "enable", "skip-server-cert-verify", "auto-quic-block", "h2", "hostname",
                      "url-rewrite", "header-rewrite", "body-rewrite", "map-local",
                      "request-body-mock", "client-source-address",
                      "skip-server-cert-verify-hostname", "script", "decrypt-tls",
                      "ca-fingerprint", "limits"}));
  EXPECT_EQ(core["hostname"], Json({"a.com"}));
  EXPECT_EQ(core["limits"]["capture-entries"], 500);
  EXPECT_EQ(core["limits"]["max-body-size"], 4194304);
  EXPECT_EQ(core["limits"].size(), 7u);
  EXPECT_EQ(m.captureLimit(), 500);
  EXPECT_EQ(Mitm{}.captureLimit(), 2000);
  EXPECT_EQ(Mitm{}.coreJson(rules)["limits"]["capture-entries"], 2000);

  for (bool own : {false, true})
    for (bool fromModules : {false, true}) {
      Mitm h;
      h.h2 = own;
      MitmRules r;
      r.h2 = fromModules;
      EXPECT_EQ(h.coreJson(r)["h2"], own || fromModules);
    }
}

}  // namespace
}  // namespace ov
