#pragma once

// DNS servers for the core's tests, on loopback: plain DNS over UDP and TCP, and the same
// answers over TLS (DNS over TLS) and HTTPS (DNS over HTTPS, GET with the "dns" parameter).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/core/lib/dns/dns.h"
#include "platform/core/lib/outbound/outbound.h"

namespace ovcoretest {

// Answers A queries for the names it holds (TTL 300), NXDOMAIN for others, on one loopback
// port over UDP and TCP; counts the queries per name. A name's value may list an IPv4 and an
// IPv6 address apart by a comma ("127.0.0.5,fd00::5"): AAAA queries get the IPv6 one (a name
// without one answers AAAA with no record).
class TinyDns {
public:
  TinyDns(std::initializer_list<std::pair<const std::string, std::string>> names)
      : _names(names), _tcp([this](int fd) { serveTcp(fd); }) {
    _udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(_tcp.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(_udp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind udp");
    _thread = std::thread([this] { serveUdp(); });
  }
  ~TinyDns() {
    shutdown(_udp, SHUT_RDWR);
    close(_udp);
    _thread.join();
  }
  uint16_t port() const { return _tcp.port(); }
  int queries(const std::string& name) {
    std::lock_guard lock(_mutex);
    return _queries[name];
  }

  // The answer message to a query message; empty when it is none.
  std::string answer(const std::string& query) {
    if (query.size() < 17) return {};
    std::string name;
    size_t at = 12;
    while (at < query.size() && query[at] != 0) {
      const size_t len = uint8_t(query[at]);
      if (!name.empty()) name += '.';
      name.append(query, at + 1, len);
      at += 1 + len;
    }
    const size_t questionEnd = at + 5;
    if (questionEnd > query.size()) return {};
    const auto it = _names.find(name);
    {
      std::lock_guard lock(_mutex);
      ++_queries[name];
    }
    const bool six = uint8_t(query[at + 1]) == 0 && uint8_t(query[at + 2]) == 28;
    std::string out = query.substr(0, questionEnd);
    out[2] = char(0x81);  // an answer, recursion desired
    out[3] = char(it == _names.end() ? 0x83 : 0x80);
    out[7] = 0;
    if (it != _names.end()) {
      const std::string& value = it->second;
      const size_t comma = value.find(',');
      const std::string four = value.substr(0, comma), sixText = comma == std::string::npos ? "" : value.substr(comma + 1);
      if (!six) {
        in_addr ip{};
        inet_pton(AF_INET, four.c_str(), &ip);
        out += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x01\x2c\x00\x04", 12);
        out.append(reinterpret_cast<const char*>(&ip), 4);
        out[7] = 1;
      } else if (!sixText.empty()) {
        in6_addr ip{};
        inet_pton(AF_INET6, sixText.c_str(), &ip);
        out += std::string("\xc0\x0c\x00\x1c\x00\x01\x00\x00\x01\x2c\x00\x10", 12);
        out.append(reinterpret_cast<const char*>(&ip), 16);
        out[7] = 1;
      }
    }
    return out;
  }

private:
  void serveUdp() {
    char buffer[512];
    while (true) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(_udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) return;
      const std::string reply = answer(std::string(buffer, size_t(n)));
      sendto(_udp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
  void serveTcp(int fd) {
    const std::string length = readSome(fd, 2);
    if (length.size() != 2) return;
    const std::string reply = answer(readSome(fd, size_t(uint8_t(length[0])) << 8 | uint8_t(length[1])));
    sendAll(fd, std::string{char(reply.size() >> 8), char(reply.size() & 0xff)} + reply);
  }

  std::map<std::string, std::string> _names;
  std::mutex _mutex;
  std::map<std::string, int> _queries;
  LoopbackServer _tcp;
  int _udp = -1;
  std::thread _thread;
};


// TLS in front of a TinyDns, with a certificate the test made: DNS over TLS, or DNS over HTTPS
// at any path (GET, the query Base64url-encoded in "dns"). Counts the queries it relays.
class TlsDns {
public:
  TlsDns(TinyDns& dns, const std::pair<std::string, std::string>& certificate, bool https)
      : _dns(dns), _https(https), _context(SSL_CTX_new(TLS_server_method())), _server([this](int fd) { serve(fd); }) {
    if (SSL_CTX_use_certificate_chain_file(_context, certificate.first.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(_context, certificate.second.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("TLS server: cannot load the certificate");
  }
  ~TlsDns() { SSL_CTX_free(_context); }
  uint16_t port() const { return _server.port(); }
  int queries() const { return _queries; }

private:
  void serve(int fd) {
    SSL* ssl = SSL_new(_context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      if (_https) serveHttps(ssl);
      else serveTls(ssl);
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }
  static std::string read(SSL* ssl, size_t n) {
    std::string out;
    char buffer[4096];
    while (out.size() < n) {
      const int got = SSL_read(ssl, buffer, int(std::min(sizeof buffer, n - out.size())));
      if (got <= 0) break;
      out.append(buffer, size_t(got));
    }
    return out;
  }
  void serveTls(SSL* ssl) {
    while (true) {
      const std::string length = read(ssl, 2);
      if (length.size() != 2) return;
      const std::string reply = _dns.answer(read(ssl, size_t(uint8_t(length[0])) << 8 | uint8_t(length[1])));
      ++_queries;
      const std::string framed = std::string{char(reply.size() >> 8), char(reply.size() & 0xff)} + reply;
      SSL_write(ssl, framed.data(), int(framed.size()));
    }
  }
  void serveHttps(SSL* ssl) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
      const std::string more = read(ssl, 1);
      if (more.empty()) return;
      head += more;
    }
    const size_t at = head.find("dns=");
    const size_t end = head.find_first_of("& ", at);
    std::string encoded = at == std::string::npos ? std::string() : head.substr(at + 4, end - at - 4);
    for (auto& c : encoded) c = c == '-' ? '+' : c == '_' ? '/' : c;
    const std::string query = ovplat::core::base64Decode(encoded);
    const std::string reply = _dns.answer(query);
    ++_queries;
    const std::string status = reply.empty() ? "400 Bad Request" : "200 OK";
    const std::string response = "HTTP/1.1 " + status + "\r\nContent-Type: application/dns-message\r\nContent-Length: " +
                                 std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply;
    SSL_write(ssl, response.data(), int(response.size()));
  }

  TinyDns& _dns;
  bool _https;
  SSL_CTX* _context;
  std::atomic<int> _queries{0};
  LoopbackServer _server;
};

// The answer of a DNS server at 127.0.0.1:port over UDP to an A query (or `type`) for `name`,
// or none when it did not answer within two seconds.
inline std::optional<ovplat::core::DnsAnswer> udpAnswer(uint16_t port, const std::string& name, uint16_t type = 1) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  timeval wait{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string query = ovplat::core::dnsQueryMessage(0x1234, name, type);
  sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  char buffer[1500];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  close(fd);
  ovplat::core::DnsAnswer answer;
  if (n <= 0 || !ovplat::core::parseDnsAnswer(std::string(buffer, size_t(n)), 0x1234, type, answer)) return std::nullopt;
  return answer;
}

// The same answer's addresses.
inline std::optional<std::vector<std::string>> askUdp(uint16_t port, const std::string& name, uint16_t type = 1) {
  const std::optional<ovplat::core::DnsAnswer> answer = udpAnswer(port, name, type);
  if (!answer) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& a : answer->addresses) out.push_back(a.to_string());
  return out;
}

// SSL_CERT_FILE names a test's certificate while the object lives, so the core trusts it.
class TrustedCertificate {
public:
  explicit TrustedCertificate(const std::string& path) { setenv("SSL_CERT_FILE", path.c_str(), 1); }
  ~TrustedCertificate() { unsetenv("SSL_CERT_FILE"); }
};

// A folder of certificates under their subject's hash ("1a2b3c4d.0"), as the system's trust
// store's is, named by SSL_CERT_DIR for the object's life.
class TrustedFolder {
public:
  TrustedFolder(const std::string& path, const std::vector<std::string>& certificates) {
    if (mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + path);
    for (const auto& certificate : certificates) {
      BIO* in = BIO_new_file(certificate.c_str(), "r");
      X509* x509 = in ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
      BIO_free(in);
      if (!x509) throw std::runtime_error("cannot read " + certificate);
      char name[16];
      std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(x509));
      BIO* out = BIO_new_file((path + "/" + name).c_str(), "w");
      const bool written = out && PEM_write_bio_X509(out, x509) == 1;
      BIO_free(out);
      X509_free(x509);
      if (!written) throw std::runtime_error("cannot write into " + path);
    }
    setenv("SSL_CERT_DIR", path.c_str(), 1);
  }
  ~TrustedFolder() { unsetenv("SSL_CERT_DIR"); }
};

}  // namespace ovcoretest
