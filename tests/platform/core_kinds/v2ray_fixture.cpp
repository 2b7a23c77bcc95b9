/*
 * Starts v2ray from a generated JSON configuration, serves HTTP bodies that a test can verify, and
 * records how a refused tunnel failed. The HTTP side stores nothing: the server and the test can
 * both compute the same bytes from a length, or compare a SHA-256 of what was uploaded. The tunnel
 * helper first takes the failure from the closed connection's traffic entry and then looks for
 * that message in the log events.
 */
#include "v2ray_fixture.h"

#include "hex_text.h"

#include <sys/socket.h>
#include <unistd.h>

#include <openssl/sha.h>

#include <cstring>

namespace ovcoretest {

Process startV2ray(const TempDir& dir, uint16_t port, const V2Inbound& in) {
  Json client = {{"id", in.uuid}};
  if (in.protocol == "vmess") client["alterId"] = 0;
  Json settings = {{"clients", Json::array({client})}};
  // v2ray wants this spelled out for a VLESS inbound and does not start without it.
  if (in.protocol == "vless") settings["decryption"] = "none";
  Json stream = {{"network", in.network}, {"security", in.tls ? "tls" : "none"}};
  if (in.tls)
    stream["tlsSettings"] = {{"certificates", Json::array({{{"certificateFile", in.certificate.first}, {"keyFile", in.certificate.second}}})}};
  if (in.network == "ws") stream["wsSettings"] = {{"path", in.path}};
  if (in.network == "http") stream["httpSettings"] = {{"path", in.path}, {"host", Json::array({in.h2Host})}};
  const Json config = {
      {"log", {{"loglevel", "error"}, {"access", "none"}}},
      {"inbounds", Json::array({{{"listen", "127.0.0.1"}, {"port", port}, {"protocol", in.protocol}, {"settings", settings},
                                 {"streamSettings", stream}}})},
      {"outbounds", Json::array({{{"protocol", "freedom"}}})}};
  // The port in the file name keeps configurations apart when one test runs two servers from the
  // same directory.
  const std::string file = dir.write("v2ray-" + std::to_string(port) + ".json", config.dump());
  return Process({"v2ray", "-config", file}, port);
}

std::string blob(size_t n) {
  std::string out(n, '\0');
  // A xorshift generator whose state must start non-zero, or it would yield only zeros. The fixed
  // seed makes a shorter blob a prefix of a longer one.
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = char(x);
  }
  return out;
}

std::string sha256Hex(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  return hex(std::string_view(reinterpret_cast<const char*>(d), sizeof d));
}

namespace {

void serveBlob(int fd) {
  const std::string head = readHead(fd);
  const std::string firstLine = head.substr(0, head.find('\r'));
  std::string answer;
  if (firstLine.rfind("GET /blob?n=", 0) == 0) {
    // The prefix is 12 characters long, and stoul stops at the space before the HTTP version.
    const size_t n = std::stoul(firstLine.substr(12));
    answer = blob(n);
  } else {
    size_t length = 0;
    std::string lower = head;
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find("\r\ncontent-length:");
    // 17 covers the line break, the header name and its colon. The leading line break in the
    // search ties the match to the start of a header line.
    if (at != std::string::npos) length = std::stoul(lower.substr(at + 17));
    // This has to precede reading the body, since a client that sent the expectation may hold the
    // body back until it arrives.
    if (lower.find("expect: 100-continue") != std::string::npos) sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    answer = sha256Hex(readSome(fd, length));
  }
  sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
  // The write side closes first, then input is read until the peer ends. Closing with unread input
  // could reset the connection and lose the answer.
  shutdown(fd, SHUT_WR);
  char drain[256];
  while (read(fd, drain, sizeof drain) > 0) {
  }
}

}  // namespace

BlobSink::BlobSink() : _server(serveBlob) {}

Refusal refusedTunnel(PipeHarness& pipe, uint16_t proxyPort, size_t bytes) {
  EchoServer echo;
  const auto [fd, status] = tunnel(proxyPort, "127.0.0.1:" + std::to_string(echo.port()));
  EXPECT_GE(fd, 0) << status;
  if (fd < 0) return {};
  // Qualified because the std::string argument would also bring std::exchange into the overload
  // set.
  EXPECT_EQ(ovcoretest::exchange(fd, std::string(bytes, 'x')), "");
  close(fd);
  // The closed connection's last traffic entry carries the failure.
  Refusal refusal;
  // Waits for at most ten traffic events, stopping after the one that supplies a failure.
  for (int i = 0; i < 10 && refusal.failure.is_null(); ++i)
    for (const auto& entry : pipe.event("requestTraffic"))
      if (entry.value("closed", false) && entry.contains("failure")) refusal.failure = entry["failure"];
  if (refusal.failure.is_null()) return refusal;
  for (const auto& line : pipe.takeEvents("log"))
    refusal.logged |= line["Payload"].get<std::string>().find("failed: " + refusal.failure.value("message", "")) != std::string::npos;
  return refusal;
}

// The given line must define a proxy called v2, since the rule points there.
std::string profileThrough(const std::string& proxyLine) { return "proxies:\n  - " + proxyLine + "\nrules:\n  - MATCH,v2\n"; }

}  // namespace ovcoretest
