#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/share_link.h"

namespace ovplat::core {
namespace {

// Key order is the link's, not the map's: compare as plain (unordered) JSON.
nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

// One proxy per kind with every field its link form carries.
const Json& fullTables() {
  static const Json tables = Json::parse(R"([
    {"name": "ss one", "type": "ss", "server": "ss.example.com", "port": 8388, "cipher": "aes-256-gcm",
     "password": "p@ss:word/+", "plugin": "obfs", "plugin-opts": {"mode": "http", "host": "cdn.example.com"}, "udp": true},
    {"name": "ss v2", "type": "ss", "server": "2001:db8::1", "port": 443, "cipher": "chacha20-ietf-poly1305", "password": "x",
     "plugin": "v2ray-plugin", "plugin-opts": {"mode": "websocket", "host": "h.example.com", "path": "/ws", "tls": true, "mux": false}},
    {"name": "ssr", "type": "ssr", "server": "ssr.example.com", "port": 993, "cipher": "aes-128-cfb", "password": "pw",
     "protocol": "auth_aes128_md5", "obfs": "tls1.2_ticket_auth", "protocol-param": "1:x", "obfs-param": "a.example.com"},
    {"name": "vm ess", "type": "vmess", "server": "vm.example.com", "port": 443, "uuid": "b831381d-6324-4d53-ad4f-8cda48b30811",
     "alterId": 0, "cipher": "auto", "tls": true, "servername": "s.example.com", "network": "ws",
     "ws-opts": {"path": "/v", "headers": {"Host": "w.example.com"}}, "alpn": ["h2", "http/1.1"], "client-fingerprint": "chrome"},
    {"name": "vless", "type": "vless", "server": "vl.example.com", "port": 443, "uuid": "b831381d-6324-4d53-ad4f-8cda48b30811",
     "tls": true, "servername": "vl.example.com", "flow": "xtls-rprx-vision",
     "reality-opts": {"public-key": "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw", "short-id": "6ba85179e30d4fc2"},
     "network": "grpc", "grpc-opts": {"grpc-service-name": "svc"}, "client-fingerprint": "firefox", "skip-cert-verify": true},
    {"name": "troj an", "type": "trojan", "server": "tj.example.com", "port": 443, "password": "p w#?&", "sni": "tj.example.com",
     "network": "ws", "ws-opts": {"path": "/t?x=1", "headers": {"Host": "tj.example.com"}}, "alpn": ["h2"], "skip-cert-verify": true},
    {"name": "hy2", "type": "hysteria2", "server": "hy.example.com", "port": 8443, "password": "hy pass", "sni": "hy.example.com",
     "skip-cert-verify": true, "obfs": "salamander", "obfs-password": "ob", "fingerprint": "6f:2a:c1:0b:9e:44:73:58:d2:1f:8a:30:c5:e7:92:4d:b6:01:3c:7e:a8:59:f4:12:2d:6b:e0:87:c3:1a:95:4e", "alpn": ["h3"]},
    {"name": "tuic", "type": "tuic", "server": "tu.example.com", "port": 443, "uuid": "b831381d-6324-4d53-ad4f-8cda48b30811",
     "password": "tp", "congestion-controller": "bbr", "udp-relay-mode": "native", "alpn": ["h3"], "sni": "tu.example.com",
     "skip-cert-verify": true, "disable-sni": true},
    {"name": "socks", "type": "socks5", "server": "127.0.0.1", "port": 1080, "username": "u:1", "password": "p@2", "skip-cert-verify": true},
    {"name": "web", "type": "http", "server": "proxy.example.com", "port": 8080, "username": "u", "password": "p"},
    {"name": "webs", "type": "http", "server": "proxy.example.com", "port": 443, "username": "u", "password": "p", "tls": true},
    {"name": "wg", "type": "wireguard", "server": "wg.example.com", "port": 51820, "private-key": "eCtXsJZ27+4PbhDkHnB923tkUn2Gj59wZw5wFA75MnU=",
     "public-key": "Cr8hWlKvtDt7nrvf+f0brNQQzabAqrjfBvas9pmowjo=", "pre-shared-key": "31aIhAPwktDGpH4JDhA8GNvjFXEf/a6+UaQRyOAiyfM=",
     "ip": "172.16.0.2", "ipv6": "fd01:5ca1:ab1e::2", "mtu": 1280, "reserved": [1, 2, 3], "udp": true}
  ])");
  return tables;
}

TEST(ShareLink, EveryKindSurvivesARoundTrip) {
  for (const auto& proxy : fullTables()) {
    std::string error;
    const std::string link = encodeShareLink(proxy, &error);
    ASSERT_FALSE(link.empty()) << proxy["type"] << ": " << error;
    const DecodedLine back = decodeShareLine(link);
    ASSERT_EQ(back.proxies.size(), 1u) << link << ": " << back.error;
    EXPECT_EQ(plain(back.proxies[0]), plain(proxy)) << link;
  }
}

// A 2022 cipher's key is Base64 already: its user info is written percent-encoded, as such
// links are read elsewhere.
TEST(ShareLink, A2022CiphersUserInfoIsPercentEncoded) {
  const Json proxy = Json::parse(R"({"name":"Ex2","type":"ss","server":"192.168.100.1","port":8888,"cipher":"2022-blake3-aes-256-gcm","password":"YctPZ6U7xPPcU+gp3u+0tx/tRizJN9K8y+uKlW2qjlI="})");
  std::string error;
  EXPECT_EQ(encodeShareLink(proxy, &error), "ss://2022-blake3-aes-256-gcm:YctPZ6U7xPPcU%2Bgp3u%2B0tx%2FtRizJN9K8y%2BuKlW2qjlI%3D@192.168.100.1:8888#Ex2") << error;
}

TEST(ShareLink, DecodesTheCommonWrittenForms) {
  const struct {
    const char* link;
    const char* expected;
  } cases[] = {
      // SIP002 with Base64 user info, a plugin and a name.
      {"ss://YWVzLTEyOC1nY206dGVzdA@192.168.100.1:8888/?plugin=obfs-local%3Bobfs%3Dhttp#Example1",
       R"({"name":"Example1","type":"ss","server":"192.168.100.1","port":8888,"cipher":"aes-128-gcm","password":"test","plugin":"obfs","plugin-opts":{"mode":"http"}})"},
      // SIP002 with percent-encoded user info (the 2022 form).
      {"ss://2022-blake3-aes-256-gcm:YctPZ6U7xPPcU%2Bgp3u%2B0tx%2FtRizJN9K8y%2BuKlW2qjlI%3D@192.168.100.1:8888#Ex2",
       R"({"name":"Ex2","type":"ss","server":"192.168.100.1","port":8888,"cipher":"2022-blake3-aes-256-gcm","password":"YctPZ6U7xPPcU+gp3u+0tx/tRizJN9K8y+uKlW2qjlI="})"},
      // The legacy form: everything in Base64.
      {"ss://YmYtY2ZiOnRlc3RAMTkyLjE2OC4xMDAuMTo4ODg4#legacy",
       R"({"name":"legacy","type":"ss","server":"192.168.100.1","port":8888,"cipher":"bf-cfb","password":"test"})"},
      {"hy2://secret@[2001:db8::2]:443?insecure=1",
       R"({"name":"2001:db8::2:443","type":"hysteria2","server":"2001:db8::2","port":443,"password":"secret","skip-cert-verify":true})"},
      {"socks://dXNlcjpwYXNz@127.0.0.1:1080#s",
       R"({"name":"s","type":"socks5","server":"127.0.0.1","port":1080,"username":"user","password":"pass"})"},
  };
  for (const auto& c : cases) {
    const DecodedLine d = decodeShareLine(c.link);
    ASSERT_EQ(d.proxies.size(), 1u) << c.link << ": " << d.error;
    EXPECT_EQ(plain(d.proxies[0]), nlohmann::json::parse(c.expected)) << c.link;
  }
}

TEST(ShareLink, HostileLinesGiveOneClearError) {
  std::string nul = "trojan://pw@h.example.com:443";
  nul.insert(10, 1, '\0');
  const struct {
    std::string line;
    const char* error;
  } cases[] = {
      {"trojan://pw@h.example.com:0#x", "bad port"},
      {"trojan://pw@h.example.com:70000#x", "bad port"},
      {"trojan://pw@h.example.com:44a3", "bad port"},
      {"trojan://pw@h.example.com", "no port"},
      {"vless://@h.example.com:443", "no uuid"},
      {"trojan://pw@[::1:443", "unclosed ["},
      {"ss://!!!notbase64!!!", "malformed Base64"},
      {"vmess://" + base64Encode("[1,2]"), "JSON object"},
      {"vmess://" + base64Encode("{\"add\":\"h\",\"port\":\"x\"}"), "bad port"},
      {"ssr://" + base64Encode("h:1:p"), "ssr link needs"},
      {"gopher://h.example.com:70", "unsupported link scheme"},
      {nul, "NUL"},
      {std::string(10 * 1024 * 1024, 'A'), "line too long"},
      {"trojan://" + std::string(70000, 'p') + "@h:1", "line too long"},
      {"just words", "neither share links nor Base64"},
  };
  for (const auto& c : cases) {
    const DecodedLine d = decodeShareLine(c.line);
    EXPECT_TRUE(d.proxies.empty()) << c.line.substr(0, 60);
    EXPECT_NE(d.error.find(c.error), std::string::npos) << c.line.substr(0, 60) << " -> " << d.error;
  }
}

TEST(ShareLink, SubscriptionBodies) {
  std::string lines;
  for (const auto& proxy : fullTables()) lines += encodeShareLink(proxy) + "\r\n";
  lines += "trojan://pw@h.example.com:99999#bad\n\n";
  std::vector<std::string> errors;
  const auto proxies = decodeSubscription(base64Encode(lines), &errors);
  EXPECT_EQ(proxies.size(), fullTables().size());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("line " + std::to_string(fullTables().size() + 1) + ": bad port", 0), 0u) << errors[0];
  // The same body as one line of the decode method.
  EXPECT_EQ(decodeShareLine(base64Encode(lines)).proxies.size(), fullTables().size());

  const auto yaml = decodeSubscription("proxies:\n  - {name: a, type: ss, server: h, port: 1, cipher: aes-128-gcm, password: x}\n"
                                       "  - name: b\n    type: trojan\n    server: h\n    port: 2\n    password: '3'\n");
  ASSERT_EQ(yaml.size(), 2u);
  EXPECT_EQ(yaml[0]["port"], 1);
  EXPECT_EQ(yaml[1]["password"], "3");
  errors.clear();
  EXPECT_TRUE(decodeSubscription("proxies: [1]\n", &errors).empty());
  EXPECT_EQ(errors.size(), 1u);
}

TEST(ShareLink, KindsWithoutALinkFormSayWhy) {
  std::string error;
  EXPECT_TRUE(encodeShareLink(Json{{"name", "x"}, {"type", "snell"}, {"server", "h"}, {"port", 1}}, &error).empty());
  EXPECT_NE(error.find("snell"), std::string::npos);
  EXPECT_TRUE(encodeShareLink(Json{{"name", "x"}, {"type", "trojan"}, {"server", "h"}, {"port", 0}}, &error).empty());
  EXPECT_NE(error.find("bad port"), std::string::npos);
}

}  // namespace
}  // namespace ovplat::core

namespace ovcoretest {
namespace {

TEST(ShareLinkMethods, EveryKindsFullTableValidates) {
  PipeHarness pipe;
  EXPECT_EQ(pipe.result("proxy.validate", {{"proxies", ovplat::core::fullTables()}}), Json::array());
}

TEST(ShareLinkMethods, AnswerPerLineAndPerProxy) {
  PipeHarness pipe;
  const Json decoded = pipe.result("shareLink.decode", {{"lines", {"trojan://pw@h.example.com:443#a", "", "trojan://pw@h:0", 7}}});
  ASSERT_EQ(decoded.size(), 4u);
  ASSERT_EQ(decoded[0].size(), 1u);
  EXPECT_EQ(decoded[0][0]["name"], "a");
  EXPECT_TRUE(decoded[1].empty());
  EXPECT_TRUE(decoded[2].empty());
  EXPECT_TRUE(decoded[3].empty());
  const Json links = pipe.result("shareLink.encode", {{"proxies", {decoded[0][0], {{"name", "x"}, {"type", "snell"}}}}});
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], "trojan://pw@h.example.com:443#a");
  EXPECT_EQ(links[1], "");
  EXPECT_EQ(pipe.call("shareLink.decode", {{"lines", "x"}})["error"]["code"], "invalid_arguments");
}

}  // namespace
}  // namespace ovcoretest
