// VMess and VLESS through the core against Debian's v2ray as the server: every cipher and
// transport carries a few MB each way, through each face of the mixed port, checked by SHA-256.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/ntp.h"
#include "platform/core/lib/outbound/vmess/vmess.h"
#include "hex_text.h"
#include "v2ray_fixture.h"

namespace ovcoretest {
namespace {

namespace vm = ovplat::core::vmess;

// The values build on each other: the id gives the command key, that key gives the auth id, and
// both go into the header keys. When several of these fail together, the first one is the place to
// look.
TEST(VmessKeys, MatchTheKnownVectors) {
  const auto id = ovplat::core::parseUuid("b831381d-6324-4d53-ad4f-8cda48b30811");
  ASSERT_TRUE(id);
  // The dashes are optional, and both spellings must give the same id.
  EXPECT_EQ(ovplat::core::parseUuid("b831381d63244d53ad4f8cda48b30811"), id);
  const std::string cmdKey = vm::cmdKey(*id);
  EXPECT_EQ(hex(cmdKey), "b50d916ac0cec067981af8e5f38a758f");
  // kdf returns more bytes than a cipher needs, so a prefix is compared throughout: 16 bytes for
  // an AES-128 key and 12 for a GCM nonce.
  EXPECT_EQ(hex(vm::kdf(cmdKey, {"AES Auth ID Encryption"}).substr(0, 16)), "1415ba74ca8b3d041a8f583fb4116315");
  // Everything authId depends on is passed in, so the result is the same on every run and can be
  // compared with a fixed value.
  const std::string eauid = vm::authId(cmdKey, 1700000000, 0x01020304);
  EXPECT_EQ(hex(eauid), "4774fe5cc901ea4f81f2159909767a36");
  const std::string nonce = unhex("0001020304050607");
  struct Case {
    const char* label;
    size_t size;
    const char* expected;
  };
  // The four derivations share the key, the auth id and the nonce and differ only in label, so a
  // mistyped label shows up as a single failing case.
  for (const Case& c : {Case{"VMess Header AEAD Key_Length", 16, "ba1895c9f68aa1427d19bcb3317e5603"},
                        Case{"VMess Header AEAD Nonce_Length", 12, "1741aa6b0595d7c5b00fb7b4"},
                        Case{"VMess Header AEAD Key", 16, "c550b2c4797ce884ecc9506a980aee42"},
                        Case{"VMess Header AEAD Nonce", 12, "7ec99ee929b83032c07e787b"}})
    EXPECT_EQ(hex(vm::kdf(cmdKey, {c.label, eauid, nonce}).substr(0, c.size)), c.expected) << c.label;
  // The answer's keys come from a pair of their own: labels ending in Key are derived from
  // respKey, and those ending in IV from respIv.
  const std::string respKey = unhex("be45cb2605bf36bebde684841a28f0fd"), respIv = unhex("fc2e2c73072bfa2bda03ff9307472deb");
  EXPECT_EQ(hex(vm::kdf(respKey, {"AEAD Resp Header Len Key"}).substr(0, 16)), "4847a079a0e064a2883d821faced423a");
  EXPECT_EQ(hex(vm::kdf(respIv, {"AEAD Resp Header Len IV"}).substr(0, 12)), "58f42502d03465d4b1362202");
  EXPECT_EQ(hex(vm::kdf(respKey, {"AEAD Resp Header Key"}).substr(0, 16)), "b0c21ab77905036c86ae077352aa571b");
  EXPECT_EQ(hex(vm::kdf(respIv, {"AEAD Resp Header IV"}).substr(0, 12)), "81c9d47c77b4645f0256717b");
  // The empty input must return FNV-1a's 32-bit starting value untouched. The one-letter input
  // covers a single round of xor followed by multiply.
  EXPECT_EQ(vm::fnv1a(""), 0x811c9dc5u);
  EXPECT_EQ(vm::fnv1a("a"), 0xe40c292cu);
}

TEST(VmessKeys, MalformedIdsAndUnspokenCiphersAreRefused) {
  // In order: empty, one digit short, one digit too many, a letter that is not hex, and 32 good
  // digits with the first dash one place late. The last shows that counting digits is not enough
  // once dashes are present.
  for (const char* text : {"", "b831381d-6324-4d53-ad4f-8cda48b3081", "b831381d-6324-4d53-ad4f-8cda48b308111",
                           "g831381d-6324-4d53-ad4f-8cda48b30811", "b831381d6-324-4d53-ad4f-8cda48b30811"})
    EXPECT_FALSE(ovplat::core::parseUuid(text)) << text;
  // "auto" is settled on a concrete cipher at this point. A name that is not spoken gives an empty
  // result and no fallback, so the caller can refuse the proxy.
  EXPECT_EQ(vm::securityOf("auto"), vm::Security::aes128gcm);
  EXPECT_FALSE(vm::securityOf("zero"));
  EXPECT_FALSE(vm::securityOf("aes-128-cfb"));
}

// Runs curl; its output file's bytes, or a failure naming curl's status.
std::string curl(const TempDir& dir, std::vector<std::string> args) {
  // Every call writes to this same path, so the bytes are read back before returning. The exit
  // status is checked first, which keeps an earlier call's output from being taken for the result
  // of a failed one.
  const std::string out = dir.path + "/curl.out";
  // The empty `Expect:` stops curl from announcing a large upload and waiting for a 100 Continue.
  // The time limit turns a stalled tunnel into a failed comparison instead of a hang.
  std::vector<std::string> argv = {"curl", "-sS", "--max-time", "30", "-H", "Expect:", "-o", out};
  argv.insert(argv.end(), args.begin(), args.end());
  const int status = runProgram(argv);
  // The text stands in for the body, so it fails the caller's size or hash comparison and says why
  // in the output.
  if (status != 0) return "curl failed with status " + std::to_string(status);
  std::ifstream in(out, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Carriage {
  const char* name;
  V2Inbound inbound;
  // Pasted between the uuid and the closing brace, so it is either empty or starts with a comma.
  std::string fields;  // the proxy's keys beyond the server, port, uuid and type
};

class V2rayTest : public CoreTest, public ::testing::WithParamInterface<Carriage> {};

// A few MB down as a plain proxied GET, up through CONNECT, and down again through SOCKS5, each
// checked by SHA-256; the record names the proxy, and a delay test answers.
TEST_P(V2rayTest, CarriesEveryByteBothWays) {
  // A copy, because the certificate can only be made once the test's directory exists, while the
  // parameters are built before any test runs.
  V2Inbound inbound = GetParam().inbound;
  if (inbound.tls) inbound.certificate = makeCertificate(dir, "v2.test");
  const uint16_t serverPort = freePort();
  Process server = startV2ray(dir, serverPort, inbound);
  BlobSink blobs;
  // The certificate is made by the test and no system store knows it, so it has to be named as
  // trusted before the profile is loaded and the first connection is made.
  if (inbound.tls) setenv("SSL_CERT_FILE", inbound.certificate.first.c_str(), 1);
  setup(profileThrough("{name: v2, type: " + inbound.protocol + ", server: 127.0.0.1, port: " + std::to_string(serverPort) +
                       ", uuid: " + inbound.uuid + GetParam().fields + "}"));
  const std::string proxy = "127.0.0.1:" + std::to_string(port);
  const std::string base = "http://127.0.0.1:" + std::to_string(blobs.port());
  // 3145733 bytes. The odd five keep the size off any block or record boundary, so the transfer
  // ends in a partial piece.
  const size_t size = 3 * 1024 * 1024 + 5;
  // With an http proxy and an http address curl sends the whole URL to the proxy, which takes the
  // mixed port's plain request path and not CONNECT.
  const std::string down = curl(dir, {"-x", "http://" + proxy, base + "/blob?n=" + std::to_string(size)});
  EXPECT_EQ(down.size(), size) << down.substr(0, 200);
  EXPECT_EQ(sha256Hex(down), sha256Hex(blob(size)));

  // Eleven bytes longer than the download, so its hash cannot match that of the blob fetched
  // above.
  const std::string upload = dir.write("upload.bin", blob(size + 11));
  // `-p` forces CONNECT even for a plain http address. The server replies with the hash of the
  // body it received, so the upload is judged by what arrived at the far end.
  EXPECT_EQ(curl(dir, {"-p", "-x", "http://" + proxy, "--data-binary", "@" + upload, base + "/up"}), sha256Hex(blob(size + 11)));
  // `-T` sends the file as a PUT, and `socks5h` leaves any name lookup to the proxy.
  EXPECT_EQ(curl(dir, {"-x", "socks5h://" + proxy, "-T", upload, base + "/put"}), sha256Hex(blob(size + 11)));
  const std::string viaSocks = curl(dir, {"-x", "socks5h://" + proxy, base + "/blob?n=" + std::to_string(size)});
  EXPECT_EQ(sha256Hex(viaSocks), sha256Hex(blob(size)));

  const Json delay = pipe.result("proxy.testDelay", {{"proxy-name", "v2"}, {"test-url", sinkUrl("127.0.0.1", "/d")}, {"timeout", 5000}});
  EXPECT_GT(delay["value"].get<int64_t>(), 0) << delay;
  const Json total = pipe.result("traffic.total", {{"only-proxy", true}});
  // Two blobs went down and two slightly larger files went up, so each direction must have counted
  // at least 2 * 3145733 = 6291466 bytes. HTTP heads and the delay test add to that, hence no
  // exact figure.
  EXPECT_GE(total["down"].get<uint64_t>(), 2 * size);
  EXPECT_GE(total["up"].get<uint64_t>(), 2 * size);
  // The environment belongs to the whole process, so a later test that expects an untrusted
  // certificate would otherwise inherit this trust.
  if (inbound.tls) unsetenv("SSL_CERT_FILE");
}

// The defaults give plain TCP without TLS. The certificate stays empty even with `tls` set, and
// the test must fill it in before it starts the server.
V2Inbound inbound(std::string protocol, std::string network = "tcp", bool tls = false, std::string path = "/") {
  V2Inbound in;
  in.protocol = std::move(protocol);
  in.network = std::move(network);
  in.tls = tls;
  in.path = std::move(path);
  return in;
}

// HTTP/2 is called `http` in v2ray's settings and `h2` in the profile. Some pairs differ on
// purpose: a ws path `w` must reach the server's `/w`, the h2 path `/h2/more` is taken by a server
// set to `/h2`, and the h2 host is given once as a list and once as a plain string.
INSTANTIATE_TEST_SUITE_P(
    Kinds, V2rayTest,
    ::testing::Values(Carriage{"VmessAuto", inbound("vmess"), ", cipher: auto"},
                      Carriage{"VmessAes", inbound("vmess"), ", cipher: aes-128-gcm, alterId: 0"},
                      Carriage{"VmessChacha", inbound("vmess"), ", cipher: chacha20-poly1305"},
                      Carriage{"VmessNone", inbound("vmess"), ", cipher: none"},
                      Carriage{"VmessNoPadding", inbound("vmess"), ", cipher: aes-128-gcm, global-padding: false"},
                      Carriage{"VmessTls", inbound("vmess", "tcp", true), ", cipher: auto, tls: true, servername: v2.test"},
                      Carriage{"Vless", inbound("vless"), ""},
                      Carriage{"VlessTls", inbound("vless", "tcp", true), ", tls: true, servername: v2.test"},
                      Carriage{"VmessWs", inbound("vmess", "ws", false, "/ws"),
                               ", cipher: auto, network: ws, ws-opts: {path: /ws, headers: {Host: v2.test, User-Agent: t}}"},
                      Carriage{"VlessWsTls", inbound("vless", "ws", true, "/w"), ", network: ws, tls: true, servername: v2.test, ws-opts: {path: w}"},
                      Carriage{"VmessH2", inbound("vmess", "http", true, "/h2"),
                               ", cipher: chacha20-poly1305, network: h2, tls: true, servername: v2.test, h2-opts: {host: [h2.test], path: /h2}"},
                      Carriage{"VlessH2", inbound("vless", "http", true, "/h2"),
                               ", network: h2, tls: true, servername: v2.test, h2-opts: {host: h2.test, path: /h2/more}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing reaches the destination when the server's certificate is not trusted, or the server
// does not know the user; skip-cert-verify takes a certificate of another name.
TEST_F(CoreTest, V2rayRefusalsReachNothing) {
  V2Inbound in = inbound("vmess", "tcp", true);
  in.certificate = makeCertificate(dir, "v2.test");
  const uint16_t serverPort = freePort();
  Process server = startV2ray(dir, serverPort, in);
  const std::string head = "{name: v2, type: vmess, server: 127.0.0.1, port: " + std::to_string(serverPort) + ", cipher: auto, tls: true";
  // The name and the user are both right and SSL_CERT_FILE is not set, so trust in the certificate
  // is the one thing missing.
  setup(profileThrough(head + ", uuid: " + in.uuid + ", servername: v2.test}"));
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1")).find("502"), std::string::npos);
  const Json refused = pipe.result("proxy.testDelay", {{"proxy-name", "v2"}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 3000}});
  // -2 is the value a failed delay test reports, as opposed to a positive delay.
  EXPECT_EQ(refused["value"], -2) << refused;
  EXPECT_EQ(sink.requests(), 0);

  // Takes the place of the running profile. The overlay repeats the same mixed port, so the
  // requests below still go to `port`. The servername is now wrong and the certificate still
  // untrusted, and skip-cert-verify has to excuse both.
  pipe.result("config.setup", {{"base", {{"path", dir.write("p2.yaml", profileThrough(head + ", uuid: " + in.uuid + ", servername: other.test, skip-cert-verify: true}"))},
                                         {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1", "/skip")).find("sink:/skip"), std::string::npos);

  // Another user: the server reads past what a header could be (about 3.4 KB), answers nothing
  // and closes.
  pipe.result("config.setup", {{"base", {{"path", dir.write("p3.yaml", profileThrough(head + ", uuid: 5d8e3b9c-6f1a-4c6e-9a7e-1f0e2d3c4b5a, skip-cert-verify: true}"))},
                                         {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
  EchoServer echo;
  const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(echo.port()));
  // CONNECT succeeds even here, as VMess gives no verdict before data flows. The refusal only
  // shows as an exchange that brings nothing back.
  ASSERT_GE(fd, 0) << status;
  // 16384 bytes take the server well past the amount it reads before it gives up and closes; with
  // a short message it could go on waiting for more.
  EXPECT_EQ(ovcoretest::exchange(fd, std::string(16384, 'x')), "");
  close(fd);
  // The one request is the /skip fetch above, so neither the untrusted attempts nor the unknown
  // user added any.
  EXPECT_EQ(sink.requests(), 1);
}

// The VMess header's timestamp is the NTP clock's: an hour ahead of the server's own clock,
// v2ray (whose window is two minutes) refuses it; on time, it takes it.
TEST_F(CoreTest, TheVmessTimestampFollowsTheNtpClock) {
  const V2Inbound in = inbound("vmess");
  const uint16_t serverPort = freePort();
  Process server = startV2ray(dir, serverPort, in);
  // The wrong clock comes first, so the second round also shows that a corrected offset replaces
  // the old one while the same server keeps running.
  for (const int64_t skew : {int64_t(3600), int64_t(0)}) {
    SkewedNtp ntp(skew);
    setup(profileThrough("{name: v2, type: vmess, server: 127.0.0.1, port: " + std::to_string(serverPort) + ", uuid: " + in.uuid +
                         ", cipher: auto}"),
          "ntp: {enable: true, server: 127.0.0.1, port: " + std::to_string(ntp.port()) + "}\n");
    // Two waits of at most two seconds each. The first makes sure that this round's NTP server was
    // asked, the second that its answer has taken effect. For the skewed round the offset must
    // come within 2000 ms of 3600 * 1000 = 3600000 ms.
    for (int i = 0; i < 200 && ntp.requests() == 0; ++i) usleep(10000);
    for (int i = 0; i < 200 && std::abs(ovplat::core::clockOffset().count() - skew * 1000) > 2000; ++i) usleep(10000);
    const std::string answer = proxiedGet(port, sinkUrl("127.0.0.1", "/t"));
    // Both sides are booleans: the page must arrive when the skew is zero and must not arrive
    // otherwise.
    EXPECT_EQ(answer.find("sink:/t") != std::string::npos, skew == 0) << skew << ": " << answer.substr(0, 60);
  }
  // A profile without an `ntp` section must drop the offset altogether, so the comparison is with
  // exactly zero and has no tolerance.
  setup(profileThrough("{name: v2, type: vmess, server: 127.0.0.1, port: " + std::to_string(serverPort) + ", uuid: " + in.uuid + "}"));
  EXPECT_EQ(ovplat::core::clockOffset().count(), 0);
}

// Kinds and options the core cannot carry: the profile loads, each such proxy is named once in
// a warning, its delay test fails with the reason, a connection to it fails at once.
TEST_F(CoreTest, WhatIsNotSpokenIsNamedAndFailsWithItsReason) {
  struct Case {
    const char* name;
    std::string line, reason;
  };
  const std::string uuid = "uuid: b831381d-6324-4d53-ad4f-8cda48b30811";
  // Each line is well-formed YAML with one thing the core does not carry. The reason is compared
  // in full, so rewording a message in the core means changing it here too.
  const Case cases[] = {
      {"hy", "{name: hy, type: hysteria, server: 127.0.0.1, port: 1, auth-str: p}", "unsupported kind \"hysteria\" of proxy hy"},
      {"gecko", "{name: gecko, type: hysteria2, server: 127.0.0.1, port: 1, password: p, obfs: gecko, obfs-password: o}",
       "proxy gecko: obfs gecko is not supported (only salamander)"},
      {"tu", "{name: tu, type: tuic, server: 127.0.0.1, port: 1, token: t}", "tuic token of proxy tu (version 4) is not spoken; only uuid and password"},
      {"wg", "{name: wg, type: wireguard, server: 127.0.0.1, port: 1, private-key: AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=, "
             "public-key: CQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=, ip: 10.0.0.2, amnezia-wg-option: {jc: 4}}",
       "proxy wg: amnezia-wg-option is not supported"},
      {"fl", "{name: fl, type: vless, server: 127.0.0.1, port: 1, " + uuid + ", flow: xtls-rprx-vision, tls: true}",
       "vless flow \"xtls-rprx-vision\" of proxy fl is not spoken"},
      {"old", "{name: old, type: vmess, server: 127.0.0.1, port: 1, " + uuid + ", alterId: 64, cipher: auto}",
       "alterId 64 of proxy old (the legacy header) is not spoken; only 0"},
      {"zero", "{name: zero, type: vmess, server: 127.0.0.1, port: 1, " + uuid + ", cipher: zero}", "vmess cipher \"zero\" of proxy zero is not spoken"},
      {"kcp", "{name: kcp, type: vmess, server: 127.0.0.1, port: 1, " + uuid + ", network: mkcp}",
       "network \"mkcp\" of proxy kcp is not spoken"},
      {"h2plain", "{name: h2plain, type: vless, server: 127.0.0.1, port: 1, " + uuid + ", network: h2}", "network h2 of proxy h2plain needs tls"},
      {"bad", "{name: bad, type: vmess, server: 127.0.0.1, port: 1, uuid: not-a-uuid}", "uuid \"not-a-uuid\" of proxy bad is not a UUID"},
      {"re", "{name: re, type: vless, server: 127.0.0.1, port: 1, " + uuid + ", tls: true, reality-opts: {public-key: k, short-id: s}}",
       "reality-opts of proxy re (REALITY) are not spoken"},
      {"hu", "{name: hu, type: vless, server: 127.0.0.1, port: 1, " + uuid + ", network: ws, ws-opts: {v2ray-http-upgrade: true}}",
       "ws-opts v2ray-http-upgrade of proxy hu is not spoken"},
  };
  std::string profile = "proxies:\n";
  for (const Case& c : cases) profile += "  - " + c.line + "\n";
  profile += "proxy-groups:\n  - {name: Pick, type: select, proxies: [";
  // The last case is recognised by its address, which works only because `c` is a reference into
  // `cases`; with a copy the list would never be closed.
  for (const Case& c : cases) profile += std::string(c.name) + (&c == &cases[std::size(cases) - 1] ? "]}\n" : ", ");
  profile += "rules:\n  - MATCH,Pick\n";
  pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  // Logging starts before the profile is loaded, because the warnings counted below are written
  // during loading.
  pipe.result("log.start");
  pipe.result("config.setup", {{"base", {{"path", dir.write("mixed.yaml", profile)}, {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
  pipe.result("listener.start");
  std::map<std::string, int> named = namedAsCarryingNothing(cases);
  for (const Case& c : cases) {
    // Exactly one warning for each proxy. A name that was never mentioned reads as 0 from the map
    // and fails here too.
    EXPECT_EQ(named[c.name], 1) << c.name;
    const Json delay = pipe.result("proxy.testDelay", {{"proxy-name", c.name}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 2000}});
    EXPECT_EQ(delay["value"], -2) << c.name;
    // The empty default makes a missing `error` fail as a plain mismatch instead of throwing out
    // of the test.
    EXPECT_EQ(delay.value("error", ""), c.reason) << c.name;
    std::string message;
    // The only rule sends everything to Pick, so selecting the proxy there puts the next request
    // on it.
    pipe.result("proxy.select", {{"group-name", "Pick"}, {"proxy-name", c.name}});
    EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1")).find("502"), std::string::npos) << c.name;
  }
  // Neither the delay tests nor the requests got out by another way, such as a silent fall back to
  // a direct connection.
  EXPECT_EQ(sink.requests(), 0);
}

// Chains: each hop reached through the one before it. A relay group [SOCKS5, VMess] and a
// VLESS proxy whose dialer-proxy is a VMess one carry every byte; ending the first hop's server
// ends the chain's traffic, so nothing went around it.
TEST_F(CoreTest, ChainsCarryTrafficThroughEveryHop) {
  const uint16_t socksPort = freePort(), vmessPort = freePort(), vlessPort = freePort();
  std::optional<Process> socks;  // built in place: a Process ends its server when destroyed
  socks.emplace(std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p", std::to_string(socksPort)}, socksPort);
  Process vmessServer = startV2ray(dir, vmessPort, inbound("vmess"));
  V2Inbound vlessIn = inbound("vless", "ws", false, "/c");
  Process vlessServer = startV2ray(dir, vlessPort, vlessIn);
  BlobSink blobs;
  // One id serves both v2ray servers, since inbound() leaves the default uuid in place.
  const std::string uuid = ", uuid: " + vlessIn.uuid;
  // R goes through s and then vm, while vl names vm as its dialer. The VMess server is thus the
  // last hop of one chain and the first of the other.
  setup("proxies:\n"
        "  - {name: s, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + "}\n"
        "  - {name: vm, type: vmess, server: 127.0.0.1, port: " + std::to_string(vmessPort) + uuid + ", cipher: aes-128-gcm}\n"
        "  - {name: vl, type: vless, server: 127.0.0.1, port: " + std::to_string(vlessPort) + uuid + ", network: ws, ws-opts: {path: /c}, dialer-proxy: vm}\n"
        "proxy-groups:\n  - {name: R, type: relay, proxies: [s, vm]}\n  - {name: Pick, type: select, proxies: [R, vl]}\n"
        "rules:\n  - MATCH,Pick\n");
  const std::string base = "http://127.0.0.1:" + std::to_string(blobs.port());
  const size_t size = 2 * 1024 * 1024 + 3;
  const std::string upload = dir.write("up.bin", blob(size));
  struct Step {
    const char* choice;
    std::vector<std::string> chains;
  };
  // The record starts at the hop nearest the destination and ends at the outermost group. vl is
  // picked directly, so no relay name stands between vm and Pick.
  for (const Step& step : {Step{"R", {"vm", "s", "R", "Pick"}}, Step{"vl", {"vl", "vm", "Pick"}}}) {
    pipe.result("proxy.select", {{"group-name", "Pick"}, {"proxy-name", step.choice}});
    const std::string down = curl(dir, {"-x", "http://127.0.0.1:" + std::to_string(port), base + "/blob?n=" + std::to_string(size)});
    EXPECT_EQ(sha256Hex(down), sha256Hex(blob(size))) << step.choice;
    EXPECT_EQ(curl(dir, {"-x", "socks5h://127.0.0.1:" + std::to_string(port), "--data-binary", "@" + upload, base + "/up"}), sha256Hex(blob(size)))
        << step.choice;
    EchoServer echo;
    const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(echo.port()));
    ASSERT_GE(fd, 0) << status;
    sendAll(fd, "ping");
    // Reading the echo proves that the tunnel is up from end to end, and the socket stays open so
    // that the connection is still listed when its record is fetched.
    EXPECT_EQ(readSome(fd, 4), "ping");
    const Json record = connectionTo("127.0.0.1");
    EXPECT_EQ(record["chains"], Json(step.chains)) << record;
    close(fd);
    const Json delay = pipe.result("proxy.testDelay", {{"proxy-name", step.choice}, {"test-url", sinkUrl("127.0.0.1", "/d")}, {"timeout", 5000}});
    EXPECT_GT(delay["value"].get<int64_t>(), 0) << delay;
    // The next round looks up its record by the same destination host, so this round's connections
    // must be gone before it starts.
    waitUntilNoConnections();
  }
  // Only the SOCKS5 server ends. The VMess server is still listening, so a relay that skipped its
  // first hop would succeed and the 502 would not appear.
  socks.reset();  // the relay's first hop
  pipe.result("proxy.select", {{"group-name", "Pick"}, {"proxy-name", "R"}});
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1", "/gone")).find("502"), std::string::npos);
  EXPECT_EQ(sink.requests(), 2);  // the two delay tests only
}

// Later hops with their own TLS, checked end to end through the hop before them: VLESS over
// HTTP/2 and TLS, and Trojan, each behind a VMess hop.
TEST_F(CoreTest, LaterHopsRunTheirOwnTlsThroughTheHopBefore) {
  // One certificate serves both TLS servers, so a single trusted file covers the two chains and
  // both proxies expect the name v2.test.
  const auto certificate = makeCertificate(dir, "v2.test");
  const uint16_t firstPort = freePort(), h2Port = freePort(), trojanPort = freePort();
  Process first = startV2ray(dir, firstPort, inbound("vmess"));
  V2Inbound h2 = inbound("vless", "http", true, "/h2");
  h2.certificate = certificate;
  Process second = startV2ray(dir, h2Port, h2);
  Process trojan = startTrojan(trojanPort, dir, "pw", certificate, sink.port());
  BlobSink blobs;
  setenv("SSL_CERT_FILE", certificate.first.c_str(), 1);
  const std::string uuid = ", uuid: " + h2.uuid;
  // The first hop has no TLS of its own, so the handshakes with h2 and tj run inside the VMess
  // stream. Trojan always uses TLS, so its line has no `tls` key and gives the expected name as
  // `sni`.
  setup("proxies:\n  - {name: vm, type: vmess, server: 127.0.0.1, port: " + std::to_string(firstPort) + uuid + ", cipher: auto}\n"
        "  - {name: h2, type: vless, server: 127.0.0.1, port: " + std::to_string(h2Port) + uuid +
        ", network: h2, tls: true, servername: v2.test, h2-opts: {host: [h2.test], path: /h2}}\n"
        "  - {name: tj, type: trojan, server: 127.0.0.1, port: " + std::to_string(trojanPort) + ", password: pw, sni: v2.test}\n"
        "proxy-groups:\n  - {name: A, type: relay, proxies: [vm, h2]}\n  - {name: B, type: relay, proxies: [vm, tj]}\n"
        "  - {name: Pick, type: select, proxies: [A, B]}\nrules:\n  - MATCH,Pick\n");
  const size_t size = 1024 * 1024 + 9;
  // A ends in VLESS over HTTP/2 and B in Trojan. Both fetch the same blob, so a failure in just
  // one of them points at that last hop and not at the VMess hop they share.
  for (const char* choice : {"A", "B"}) {
    pipe.result("proxy.select", {{"group-name", "Pick"}, {"proxy-name", choice}});
    const std::string down = curl(dir, {"-x", "http://127.0.0.1:" + std::to_string(port),
                                        "http://127.0.0.1:" + std::to_string(blobs.port()) + "/blob?n=" + std::to_string(size)});
    EXPECT_EQ(sha256Hex(down), sha256Hex(blob(size))) << choice;
  }
  unsetenv("SSL_CERT_FILE");
}

// A VLESS server may send its answer's head alone and its data later: the head is read while
// the tunnel waits, and the data that follows reaches the client whole.
TEST_F(CoreTest, AVlessAnswerHeadSentAloneIsFollowedByItsData) {
  // Plays the VLESS server by hand, because the test needs control over when the head and the data
  // leave.
  LoopbackServer server([](int fd) {
    // Version, id, no addons, command, port, then an IPv4 address: its type and four bytes.
    if (readSome(fd, 1 + 16 + 1 + 1 + 2 + 1 + 4).size() != 26) return;
    // Version 0 and an addons length of 0 are the entire answer head. The length is passed
    // explicitly because both bytes are zero.
    sendAll(fd, std::string("\0\0", 2));
    // The pause lets the head arrive in a read of its own. Sent back to back, the two pieces could
    // be merged and the case would not be tested.
    usleep(200000);
    sendAll(fd, "the data after the head");
    usleep(200000);
  });
  setup(profileThrough("{name: v2, type: vless, server: 127.0.0.1, port: " + std::to_string(server.port()) +
                       ", uuid: 5d8e3b9c-6f1a-4c6e-9a7e-1f0e2d3c4b5a}"));
  // The server above never dials this destination. It has to be an IPv4 address, though, as the 26
  // bytes the handler waits for include four for the address. The client sends nothing itself, so
  // the request head must go out without waiting for its data.
  const auto [fd, status] = tunnel(port, "127.0.0.1:9");
  ASSERT_GE(fd, 0) << status;
  // The text is 23 characters long. A head byte that leaked through to the client would shift it
  // and break the comparison.
  EXPECT_EQ(readSome(fd, 23), "the data after the head");
  close(fd);
}

}  // namespace
}  // namespace ovcoretest
