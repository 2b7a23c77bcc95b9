// Shadowsocks plugins through the core against Debian's ss-server running each plugin's server
// (SIP003: the plugin takes the TCP port, ss-server's UDP relay stays on it): every byte both
// ways through each face of the mixed port, datagrams beside the plugin, each mismatch with the
// reason a user reads, and the plugins the core does not speak named when read.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "v2ray_fixture.h"

namespace ovcoretest {
namespace {

const std::string kPassword = "plugin-pass";

// ss-server (aes-256-gcm, with its UDP relay) on `port`, running `plugin` with `opts`.
Process startSsWithPlugin(uint16_t port, const std::string& plugin, const std::string& opts) {
  return Process({"ss-server", "-s", "127.0.0.1", "-p", std::to_string(port), "-k", kPassword, "-m", "aes-256-gcm", "-u", "--plugin",
                  plugin, "--plugin-opts", opts},
                 port);
}

std::string ssLine(uint16_t port, const std::string& plugin, const std::string& password = kPassword) {
  return "{name: v2, type: ss, server: 127.0.0.1, port: " + std::to_string(port) + ", cipher: aes-256-gcm, password: " + password +
         ", udp: true, " + plugin + "}";
}

struct Carriage {
  const char* name;
  std::string plugin, serverOpts;  // the server's plugin and its options; "{cert}" and "{key}" filled in
  std::string client;              // the proxy's plugin keys
};

std::string filled(std::string text, const std::pair<std::string, std::string>& certificate) {
  for (const auto& [mark, value] : {std::pair{std::string("{cert}"), certificate.first}, std::pair{std::string("{key}"), certificate.second}})
    if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
  return text;
}

class PluginTest : public CoreTest, public ::testing::WithParamInterface<Carriage> {};

// A few MB each way through CONNECT and SOCKS5, a delay test, and datagrams through the
// server's UDP relay (the plugins carry TCP only; the relay listens beside them on the port).
TEST_P(PluginTest, CarriesEveryByteAndDatagramsBeside) {
  const Carriage& c = GetParam();
  const auto certificate = makeCertificate(dir, "v2.test");
  const uint16_t serverPort = freePort();
  Process server = startSsWithPlugin(serverPort, c.plugin, filled(c.serverOpts, certificate));
  setenv("SSL_CERT_FILE", certificate.first.c_str(), 1);
  setup(profileThrough(ssLine(serverPort, c.client)));
  EchoServer echo;
  const std::string bytes = blob(3 * 1024 * 1024 + 7);
  const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(echo.port()));
  ASSERT_GE(fd, 0) << status;
  EXPECT_EQ(sha256Hex(ovcoretest::exchange(fd, bytes)), sha256Hex(bytes));
  close(fd);
  const auto [socksFd, reply] = socks5(port, "127.0.0.1", echo.port());
  ASSERT_EQ(reply, 0);
  EXPECT_EQ(sha256Hex(ovcoretest::exchange(socksFd, bytes.substr(11))), sha256Hex(bytes.substr(11)));
  close(socksFd);

  const Json delay = pipe.result("proxy.testDelay", {{"proxy-name", "v2"}, {"test-url", sinkUrl("127.0.0.1", "/d")}, {"timeout", 5000}});
  EXPECT_GT(delay["value"].get<int64_t>(), 0) << delay;

  UdpEcho udpEcho;
  UdpAssociationClient udp(port);
  EXPECT_TRUE(udp.roundTrip(udpEcho.port(), "datagram", udpHeader(udpEcho.port()) + "datagram"));
  EXPECT_GT(udpEcho.count(), 0);
  unsetenv("SSL_CERT_FILE");
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, PluginTest,
    ::testing::Values(
        Carriage{"ObfsHttp", "obfs-server", "obfs=http", "plugin: obfs, plugin-opts: {mode: http, host: example.com}"},
        Carriage{"ObfsHttpNoHost", "obfs-server", "obfs=http", "plugin: obfs, plugin-opts: {mode: http}"},
        Carriage{"ObfsTls", "obfs-server", "obfs=tls;obfs-host=example.com", "plugin: obfs, plugin-opts: {mode: tls, host: example.com}"},
        Carriage{"V2rayPluginMux", "ss-v2ray-plugin", "server;host=example.com;path=/ws",
                 "plugin: v2ray-plugin, plugin-opts: {mode: websocket, host: example.com, path: /ws}"},
        Carriage{"V2rayPluginRaw", "ss-v2ray-plugin", "server;host=example.com;path=/ws;mux=0",
                 "plugin: v2ray-plugin, plugin-opts: {mode: websocket, host: example.com, path: /ws, mux: false}"},
        Carriage{"V2rayPluginTlsMux", "ss-v2ray-plugin", "server;tls;host=v2.test;path=/s;cert={cert};key={key}",
                 "plugin: v2ray-plugin, plugin-opts: {mode: websocket, tls: true, host: v2.test, path: /s, mux: true}"},
        Carriage{"V2rayPluginTlsRaw", "ss-v2ray-plugin", "server;tls;host=v2.test;path=/s;mux=0;cert={cert};key={key}",
                 "plugin: v2ray-plugin, plugin-opts: {tls: true, host: v2.test, path: s, mux: false, headers: {User-Agent: t}}"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Mismatch {
  const char* name;
  std::string plugin, serverOpts, client;
  std::string password = kPassword;
  std::string reason;  // what the failure says
};

// The servers never refuse in words: a mismatch is heard as silence or as an answer that is not
// the dressing. The delay test fails with the cause, and a connection through the mixed port
// ends with the handshake failure naming it, in its record and a log line.
TEST_F(CoreTest, EachMismatchFailsNamingItsCause) {
  const std::string obfsMismatch = "obfs mode/host or password mismatch";
  const Mismatch cases[] = {
      {"ObfsMode", "obfs-server", "obfs=http", "plugin: obfs, plugin-opts: {mode: tls}", kPassword, obfsMismatch},
      {"ObfsModeHttp", "obfs-server", "obfs=tls", "plugin: obfs, plugin-opts: {mode: http}", kPassword, obfsMismatch},
      {"ObfsHost", "obfs-server", "obfs=http;obfs-host=example.com", "plugin: obfs, plugin-opts: {mode: http, host: other.test}",
       kPassword, obfsMismatch},
      {"ObfsPassword", "obfs-server", "obfs=tls", "plugin: obfs, plugin-opts: {mode: tls}", "wrong", obfsMismatch},
      {"RawToMuxServer", "ss-v2ray-plugin", "server;path=/ws", "plugin: v2ray-plugin, plugin-opts: {path: /ws, mux: false}", kPassword,
       "no data after upgrade: server may expect mux"},
      {"MuxToRawServer", "ss-v2ray-plugin", "server;path=/ws;mux=0", "plugin: v2ray-plugin, plugin-opts: {path: /ws}", kPassword,
       "no mux answer: server may not expect mux (mux: false)"},
      {"WrongPath", "ss-v2ray-plugin", "server;path=/ws", "plugin: v2ray-plugin, plugin-opts: {path: /other}", kPassword,
       "websocket upgrade to /other refused: HTTP/1.1 404 Not Found"},
  };
  pipe.result("log.start");
  for (const Mismatch& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t serverPort = freePort();
    Process server = startSsWithPlugin(serverPort, c.plugin, c.serverOpts);
    const std::string profile = profileThrough(ssLine(serverPort, c.client, c.password));
    if (&c == cases) setup(profile);
    else
      pipe.result("config.setup", {{"base", {{"path", dir.write("p.yaml", profile)}, {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
    const Json delay = pipe.result("proxy.testDelay", {{"proxy-name", "v2"}, {"test-url", sinkUrl("127.0.0.1", "/d")}, {"timeout", 3000}});
    EXPECT_LT(delay["value"].get<int64_t>(), 0) << delay;
    EXPECT_NE(delay.value("error", "").find(c.reason), std::string::npos) << delay;

    // The client sends and ends its half; the server's end comes before any answer (a refused
    // upgrade fails the dial itself).
    EchoServer echo;
    const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(echo.port()));
    if (fd >= 0) {
      sendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
      shutdown(fd, SHUT_WR);
      EXPECT_EQ(readAll(fd), "");
      close(fd);
    } else {
      EXPECT_NE(status.find("502"), std::string::npos) << status;
    }
    std::string failure;
    for (int i = 0; i < 20 && failure.empty(); ++i)
      for (const auto& entry : pipe.event("requestTraffic"))
        if (entry.value("closed", false) && entry.contains("failure")) failure = entry["failure"].value("message", "");
    EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
    if (fd >= 0) {
      EXPECT_EQ(failure.rfind("v2 refused the handshake: ", 0), 0u) << failure;
    }
    bool logged = false;
    for (const auto& line : pipe.takeEvents("log")) logged |= line["Payload"].get<std::string>().find("via v2 failed: " + failure) != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(sink.requests(), 0);
    waitUntilNoConnections();
  }
}

// The plugins the core does not speak, and options it cannot carry out: the profile loads, each
// such proxy is named once in a warning with the reason, and its delay test fails with it.
TEST_F(CoreTest, PluginsNotSpokenAreNamedWhenRead) {
  struct Case {
    const char* name;
    std::string plugin, reason;
  };
  const std::string tlsLibrary = "which the TLS library does not ";
  const Case cases[] = {
      {"gost", "plugin: gost-plugin, plugin-opts: {mode: websocket}",
       "shadowsocks plugin \"gost-plugin\" of gost is not spoken: no server of it is packaged for Debian to check a client against"},
      {"stls", "plugin: shadow-tls, plugin-opts: {host: example.com, password: p, version: 3}",
       "shadowsocks plugin \"shadow-tls\" of stls is not spoken: it needs a ClientHello of the core's own making (version 3), " + tlsLibrary + "give"},
      {"restls", "plugin: restls, plugin-opts: {host: example.com, password: p, version-hint: tls13}",
       "shadowsocks plugin \"restls\" of restls is not spoken: it rewrites the TLS handshake's records, " + tlsLibrary + "let the core do"},
      {"jls", "plugin: jls, plugin-opts: {host: example.com, password: p}",
       "shadowsocks plugin \"jls\" of jls is not spoken: it hides its key in the ClientHello's random, " + tlsLibrary + "let the core set"},
      {"other", "plugin: other-plugin", "shadowsocks plugin \"other-plugin\" of other is not supported"},
      {"nomode", "plugin: obfs", "obfs of nomode needs a mode (http or tls)"},
      {"quic", "plugin: v2ray-plugin, plugin-opts: {mode: quic}", "v2ray-plugin mode \"quic\" of quic is not spoken (websocket)"},
      {"pinned", "plugin: v2ray-plugin, plugin-opts: {fingerprint: ab}", "v2ray-plugin fingerprint of pinned is not spoken"},
      {"salsa", "plugin: kcptun, plugin-opts: {crypt: salsa20}",
       "kcptun of salsa: crypt \"salsa20\" is not spoken (aes, aes-128, aes-192, none, null)"},
      {"smux3", "plugin: kcptun, plugin-opts: {smuxver: 3}", "kcptun of smux3: smuxver \"3\" is not a number from 1 to 2"},
      {"kcpmtu", "plugin: kcptun, plugin-opts: {mtu: big}", "kcptun of kcpmtu: mtu \"big\" is not a number from 64 to 1500"},
      {"kcpmode", "plugin: kcptun, plugin-opts: {mode: turbo}", "kcptun of kcpmode: mode \"turbo\" is not one of normal, fast, fast2, fast3, manual"},
  };
  std::string profile = "proxies:\n";
  for (const Case& c : cases)
    profile += "  - {name: " + std::string(c.name) + ", type: ss, server: 127.0.0.1, port: 1, cipher: aes-256-gcm, password: p, udp: true, " +
               c.plugin + "}\n";
  profile += "rules:\n  - MATCH,DIRECT\n";
  pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  pipe.result("log.start");
  pipe.result("config.setup", {{"base", {{"path", dir.write("plugins.yaml", profile)}, {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
  std::map<std::string, int> named = namedAsCarryingNothing(cases);
  for (const Case& c : cases) {
    EXPECT_EQ(named[c.name], 1) << c.name;
    const Json delay = pipe.result("proxy.testDelay", {{"proxy-name", c.name}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 2000}});
    EXPECT_EQ(delay.value("error", ""), c.reason) << c.name;
  }
  EXPECT_EQ(sink.requests(), 0);
}

}  // namespace
}  // namespace ovcoretest
