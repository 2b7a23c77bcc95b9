// Service probes to HTTPS test addresses through upstreams that transform the bytes: the TLS of
// the request runs inside the Shadowsocks stream and inside Trojan's own TLS, against a loopback
// HTTPS server written here, with its certificate checked.

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <cstdlib>

#include "core_fixture.h"

namespace ovcoretest {
namespace {

// Answers as the services' hosts would, over TLS with the given certificate; one request per
// connection.
class HttpsServices {
public:
  explicit HttpsServices(const std::pair<std::string, std::string>& certificate)
      : _context(SSL_CTX_new(TLS_server_method())), _server([this](int fd) { serve(fd); }) {
    if (SSL_CTX_use_certificate_chain_file(_context, certificate.first.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(_context, certificate.second.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("cannot load the test certificate");
  }
  ~HttpsServices() { SSL_CTX_free(_context); }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(_server.port()) + path; }

private:
  void serve(int fd) {
    SSL* ssl = SSL_new(_context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string head;
      char c = 0;
      while (head.find("\r\n\r\n") == std::string::npos && SSL_read(ssl, &c, 1) == 1) head += c;
      const std::string path = head.substr(4, head.find(' ', 4) - 4);
      std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      if (path == "/generate_204") answer = "HTTP/1.1 204 No Content\r\n\r\n";
      if (path == "/cdn-cgi/trace") answer = "HTTP/1.1 200 OK\r\nContent-Length: 23\r\n\r\nip=192.0.2.9\nloc=NL\nx=1\n";
      SSL_write(ssl, answer.data(), int(answer.size()));
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }

  SSL_CTX* _context;
  LoopbackServer _server;
};

// Through `proxy`: both services answer over checked TLS; with the certificate unknown to the
// trust store the probe fails rather than trusting it.
void expectHttpsProbes(CoreTest& t, const std::string& proxy, const std::string& trusted) {
  const Json names = {"google", "chatgpt"};
  setenv("SSL_CERT_FILE", trusted.c_str(), 1);
  const Json items = t.pipe.result("probe.services", {{"proxy-name", proxy}, {"names", names}, {"timeout", 10000}});
  unsetenv("SSL_CERT_FILE");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["status"], "available") << items;
  EXPECT_EQ(items[0]["chains"], Json::array({proxy}));
  EXPECT_EQ(items[1]["status"], "available") << items;
  EXPECT_EQ(items[1]["region"], "NL");
  EXPECT_EQ(items[1]["ip"], "192.0.2.9");
  const Json untrusted = t.pipe.result("probe.services", {{"proxy-name", proxy}, {"names", {"google"}}, {"timeout", 10000}});
  EXPECT_EQ(untrusted[0]["status"], "failed") << untrusted;
}

Json servicesAt(const HttpsServices& services) {
  return {{"service-urls", {{"google", services.url("/generate_204")}, {"chatgpt", services.url("/cdn-cgi/trace")}}}};
}

TEST_F(CoreTest, HttpsProbesRunInsideAShadowsocksStream) {
  const auto certificate = makeCertificate(dir, "services.test");
  HttpsServices services(certificate);
  const uint16_t ssPort = freePort();
  Process server = startSsServer(ssPort, "aes-256-gcm", "probe pass");
  setup("proxies:\n  - {name: ss, type: ss, server: 127.0.0.1, port: " + std::to_string(ssPort) +
        ", cipher: aes-256-gcm, password: 'probe pass'}\nrules:\n  - MATCH,DIRECT\n", "", servicesAt(services));
  expectHttpsProbes(*this, "ss", certificate.first);
}

TEST_F(CoreTest, HttpsProbesRunInsideTrojansTls) {
  const auto serviceCertificate = makeCertificate(dir, "services.test");
  const auto trojanCertificate = makeCertificate(dir, "trojan.test");
  HttpsServices services(serviceCertificate);
  const uint16_t trojanPort = freePort();
  Process server = startTrojan(trojanPort, dir, "probe pass", trojanCertificate, sink.port());
  setup("proxies:\n  - {name: tj, type: trojan, server: 127.0.0.1, port: " + std::to_string(trojanPort) +
        ", password: 'probe pass', skip-cert-verify: true}\nrules:\n  - MATCH,DIRECT\n", "", servicesAt(services));
  expectHttpsProbes(*this, "tj", serviceCertificate.first);
}

}  // namespace
}  // namespace ovcoretest
