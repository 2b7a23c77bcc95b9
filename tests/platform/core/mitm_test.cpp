// HTTPS interception against a real TLS origin on loopback, with curl as the client: the
// decrypted exchange, the server's certificate checked, exclusions passing through untouched,
// rewrites, and the capture as the program's own capture records read it.

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/core/capture_records.h"
#include "core_fixture.h"

namespace ovcoretest {
namespace {

// An HTTPS origin with its own certificate for a name, answering by path:
// /hello, /chunked (JSON in two chunks), /gzip, /echo (the request's head as the body),
// /big/N (N bytes). Keeps connections alive until the client closes.
class TlsOrigin {
public:
  TlsOrigin(const std::pair<std::string, std::string>& certificate)
      : _context(SSL_CTX_new(TLS_server_method())), _server([this](int fd) { serve(fd); }) {
    SSL_CTX_use_certificate_chain_file(_context, certificate.first.c_str());
    SSL_CTX_use_PrivateKey_file(_context, certificate.second.c_str(), SSL_FILETYPE_PEM);
  }
  ~TlsOrigin() { SSL_CTX_free(_context); }
  uint16_t port() const { return _server.port(); }
  int requests() const { return _requests; }
  static constexpr const char* kGzipText = "zipped text, zipped text, zipped text";

private:
  void serve(int fd) {
    SSL* ssl = SSL_new(_context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string buffer;
      char bytes[4096];
      while (true) {
        size_t end;
        bool ended = false;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
          const int n = SSL_read(ssl, bytes, sizeof bytes);
          if (n <= 0) {
            ended = true;
            break;
          }
          buffer.append(bytes, size_t(n));
        }
        if (ended) break;
        const std::string head = buffer.substr(0, end + 4);
        buffer.erase(0, end + 4);
        ++_requests;
        const size_t sp = head.find(' ');
        const std::string path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
        std::string answer;
        auto plain = [](const std::string& type, const std::string& body, const std::string& extra = "") {
          return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
                 "\r\n\r\n" + body;
        };
        if (path == "/chunked")
          answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "7\r\n{\"a\":1,\r\n6\r\n\"b\":2}\r\n0\r\n\r\n";
        else if (path == "/gzip") answer = plain("text/plain", gzip(kGzipText), "Content-Encoding: gzip\r\n");
        else if (path == "/echo") answer = plain("text/plain", head);
        else if (path.rfind("/big/", 0) == 0) answer = plain("application/octet-stream", std::string(std::stoul(path.substr(5)), 'x'));
        else answer = plain("text/plain", "hello from origin");
        SSL_write(ssl, answer.data(), int(answer.size()));
      }
    }
    SSL_free(ssl);
  }

  SSL_CTX* _context;
  std::atomic<int> _requests{0};
  LoopbackServer _server;
};

struct CurlResult {
  int exit = -1;
  int status = 0;
  std::string body, headers;
};

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ov::Json appJson(const Json& json) { return ov::Json::parse(json.dump()); }

class MitmTest : public CoreTest {
public:
  void SetUp() override {
    CoreTest::SetUp();
    originCert = makeCertificate(dir, "origin.test");
    otherCert = makeCertificate(dir, "other.test");
    // The core checks servers against the system's trust, which here is the origin's own root.
    setenv("SSL_CERT_FILE", originCert.first.c_str(), 1);
    origin = std::make_unique<TlsOrigin>(originCert);
  }
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }

  std::string originAuthority() const { return "origin.test:" + std::to_string(origin->port()); }
  std::string url(const std::string& path) const { return "https://" + originAuthority() + path; }

  // The profile with a "mitm" section holding `mitm` (YAML lines indented by two).
  void setupMitm(const std::string& mitm) {
    setup("hosts:\n  origin.test: 127.0.0.1\nmitm:\n  enable: true\n  decrypt-tls: true\n" + mitm + "rules:\n  - MATCH,DIRECT\n");
  }

  CurlResult curl(const std::string& target, const std::string& caFile, const std::vector<std::string>& extra = {}) {
    const std::string out = dir.path + "/curl.body", headers = dir.path + "/curl.head";
    std::remove(out.c_str());
    std::remove(headers.c_str());
    std::vector<std::string> argv = {"curl", "-sS", "--max-time", "60", "-o", out, "-D", headers,
                                     "--proxy", "http://127.0.0.1:" + std::to_string(port), "--cacert", caFile};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(target);
    CurlResult r;
    r.exit = runProgram(argv);
    r.body = fileText(out);
    r.headers = fileText(headers);
    // The last status line: the proxy's own "200 Connection established" comes first.
    const size_t at = r.headers.rfind("HTTP/");
    if (at != std::string::npos) r.status = std::atoi(r.headers.substr(r.headers.find(' ', at) + 1, 3).c_str());
    return r;
  }

  std::string ourCa() { return pipe.result("mitm.certificate")["path"].get<std::string>(); }

  ov::MitmQueryPage page(const Json& args) { return ov::fromJson<ov::MitmQueryPage>(appJson(pipe.result("mitm.query", args))); }

  std::pair<std::string, std::string> originCert, otherCert;
  std::unique_ptr<TlsOrigin> origin;
};

TEST_F(MitmTest, InterceptedExchangeIsCapturedAndReadByTheProgramsRecords) {
  setupMitm("  hostname: ['*.test:" + std::to_string(origin->port()) + "']\n");
  const std::string ca = ourCa();

  // Our root makes the client trust the decrypted connection; the origin's own root no longer does.
  const CurlResult hello = curl(url("/hello"), ca);
  ASSERT_EQ(hello.exit, 0) << hello.headers;
  EXPECT_EQ(hello.status, 200);
  EXPECT_EQ(hello.body, "hello from origin");
  EXPECT_EQ(curl(url("/hello"), originCert.first).exit, 60);  // the certificate is the core's

  const CurlResult chunked = curl(url("/chunked"), ca);
  EXPECT_EQ(chunked.body, "{\"a\":1,\"b\":2}");
  const CurlResult zipped = curl(url("/gzip"), ca);
  EXPECT_EQ(zipped.body, gzip(TlsOrigin::kGzipText));  // carried as the server sent it

  // Newest first, two to a page; "next" leads to the older ones.
  ov::MitmQueryPage first = page({{"limit", 2}});
  EXPECT_TRUE(first.capturing);
  EXPECT_TRUE(first.since.has_value());
  ASSERT_EQ(first.exchanges.size(), 2);
  EXPECT_EQ(first.held, 3);  // the refused /hello never got past the handshake
  EXPECT_EQ(first.exchanges[0].path, QString("/gzip"));
  EXPECT_EQ(first.exchanges[1].path, QString("/chunked"));
  EXPECT_EQ(first.exchanges[1].contentType, QString("application/json"));
  EXPECT_EQ(first.exchanges[1].statusClass, QString("2xx"));
  ASSERT_TRUE(first.next.has_value());
  const ov::MitmQueryPage second = page({{"limit", 2}, {"before", *first.next}});
  ASSERT_EQ(second.exchanges.size(), 1);
  EXPECT_EQ(second.exchanges[0].url, QString::fromStdString(url("/hello")));
  EXPECT_FALSE(second.next.has_value());
  EXPECT_EQ(second.oldest, second.exchanges[0].id);
  // Since the first page's version nothing changed.
  EXPECT_TRUE(page({{"limit", 2}, {"since", first.version}}).exchanges.isEmpty());

  const auto exchange = ov::fromJson<ov::MitmExchange>(appJson(pipe.result("mitm.exchange", {{"id", first.exchanges[1].id}})));
  EXPECT_FALSE(exchange.pending);
  EXPECT_EQ(exchange.method, QString("GET"));
  EXPECT_EQ(exchange.status, 200);
  EXPECT_EQ(exchange.responseSize, 13);
  ASSERT_TRUE(exchange.route.has_value());
  EXPECT_EQ(exchange.route->rule, QString("MATCH"));
  EXPECT_EQ(exchange.route->chains, QList<QString>{"DIRECT"});
  EXPECT_TRUE(exchange.requestHeader.contains("Host"));
  EXPECT_EQ(exchange.responseHeader.value("Transfer-Encoding"), QList<QString>{"chunked"});
  ASSERT_TRUE(first.exchanges[1].connectionId.has_value());

  // Bodies: chunks joined, gzip undone for the reader.
  const auto json = ov::fromJson<ov::MitmBody>(appJson(pipe.result("mitm.body", {{"id", first.exchanges[1].id}, {"response", true}})));
  EXPECT_EQ(QByteArray::fromBase64(json.data.toUtf8()).toStdString(), "{\"a\":1,\"b\":2}");
  const auto text = ov::fromJson<ov::MitmBody>(appJson(pipe.result("mitm.body", {{"id", first.exchanges[0].id}, {"response", true}})));
  EXPECT_EQ(QByteArray::fromBase64(text.data.toUtf8()).toStdString(), TlsOrigin::kGzipText);
  EXPECT_TRUE(text.encoding.isEmpty());
  EXPECT_FALSE(text.truncated);
  EXPECT_TRUE(pipe.result("mitm.exchange", {{"id", 999}}).is_null());
}

TEST_F(MitmTest, HostsNotDecryptedPassThroughWithTheServersOwnCertificate) {
  const std::string p = std::to_string(origin->port());
  struct Case {
    const char* what;
    std::string mitm;
  } cases[] = {
      {"excluded by a - entry", "  hostname: ['*.test:" + p + "', '-origin.test']\n"},
      {"not listed", "  hostname: ['elsewhere.test:" + p + "']\n"},
      {"listed for another port", "  hostname: ['origin.test']\n"},
      {"the trusted root is not ours", "  hostname: ['origin.test:" + p + "']\n  ca-fingerprint: '00ff'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setupMitm(c.mitm);
    const CurlResult r = curl(url("/hello"), originCert.first);
    EXPECT_EQ(r.exit, 0) << r.headers;
    EXPECT_EQ(r.body, "hello from origin");
    EXPECT_EQ(page({{"limit", 10}}).held, 0);
  }
}

TEST_F(MitmTest, UpstreamCertificateIsCheckedUnlessTheSettingsSkipIt) {
  // The system's trust is another root: the origin's certificate fails the check.
  setenv("SSL_CERT_FILE", otherCert.first.c_str(), 1);
  const std::string hosts = "  hostname: ['origin.test:" + std::to_string(origin->port()) + "']\n";
  setupMitm(hosts);
  const CurlResult refused = curl(url("/hello"), ourCa());
  EXPECT_EQ(refused.status, 502);
  EXPECT_NE(refused.body.find("certificate rejected"), std::string::npos) << refused.body;
  EXPECT_EQ(origin->requests(), 0);
  const ov::MitmQueryPage failed = page({{"limit", 1}});
  ASSERT_EQ(failed.exchanges.size(), 1);
  EXPECT_TRUE(failed.exchanges[0].error.contains("certificate rejected"));

  for (const std::string skip : {"  skip-server-cert-verify: true\n", "  skip-server-cert-verify-hostname: ['origin.test']\n"}) {
    SCOPED_TRACE(skip);
    setupMitm(hosts + skip);
    const CurlResult passed = curl(url("/hello"), ourCa());
    EXPECT_EQ(passed.status, 200);
    EXPECT_EQ(passed.body, "hello from origin");
  }
}

TEST_F(MitmTest, RewritesApplyAndAreRecordedAsActions) {
  const std::string base = "^https://origin\\.test:" + std::to_string(origin->port());
  setupMitm("  hostname: ['origin.test:" + std::to_string(origin->port()) + "']\n  url-rewrite:\n    - '" + base +
            "/blocked reject-dict'\n    - '" + base + "/old(.*) " + url("/new$1") + " 302'\n  header-rewrite:\n" +
            "    - 'http-request " + base + "/echo header-add X-Injected yes'\n" +
            "    - 'http-request " + base + "/echo header-del Accept'\n" +
            "    - 'http-response " + base + "/hello header-replace Content-Type text/x-rewritten'\n");
  const std::string ca = ourCa();

  const CurlResult blocked = curl(url("/blocked"), ca);
  EXPECT_EQ(blocked.status, 200);
  EXPECT_EQ(blocked.body, "{}");
  EXPECT_EQ(origin->requests(), 0);  // answered by the core

  const CurlResult moved = curl(url("/old?q=1"), ca);
  EXPECT_EQ(moved.status, 302);
  EXPECT_NE(moved.headers.find("Location: " + url("/new?q=1")), std::string::npos) << moved.headers;

  const CurlResult echo = curl(url("/echo"), ca);
  EXPECT_NE(echo.body.find("X-Injected: yes\r\n"), std::string::npos) << echo.body;
  EXPECT_EQ(echo.body.find("Accept:"), std::string::npos) << echo.body;

  const CurlResult hello = curl(url("/hello"), ca);
  EXPECT_NE(hello.headers.find("Content-Type: text/x-rewritten"), std::string::npos) << hello.headers;

  const ov::MitmQueryPage all = page({{"limit", 10}});
  ASSERT_EQ(all.exchanges.size(), 4);
  EXPECT_EQ(all.exchanges[3].answer, QString("reject"));
  EXPECT_EQ(all.exchanges[3].actionKinds, QList<QString>{"url-rewrite"});
  EXPECT_EQ(all.exchanges[2].answer, QString("redirect"));
  EXPECT_EQ(all.exchanges[1].actionKinds, QList<QString>{"header-rewrite"});
  const auto echoed = ov::fromJson<ov::MitmExchange>(appJson(pipe.result("mitm.exchange", {{"id", all.exchanges[1].id}})));
  ASSERT_EQ(echoed.actions.size(), 2);
  EXPECT_EQ(echoed.actions[0].detail, QString("header-add X-Injected yes"));
  EXPECT_EQ(echoed.actions[0].phase, QString("request"));
  EXPECT_EQ(echoed.requestHeader.value("X-Injected"), QList<QString>{"yes"});
  EXPECT_TRUE(all.exchanges[0].rewritten);
}

TEST_F(MitmTest, CaptureKeepsItsLimitsDroppingTheOldestFirst) {
  setupMitm("  hostname: ['origin.test:" + std::to_string(origin->port()) +
            "']\n  limits:\n    max-body-size: 60\n    capture-bytes: 100\n    capture-entries: 3\n");
  const std::string ca = ourCa();
  // Each body is cut at 60 bytes; two of them pass the 100-byte budget, so the older goes.
  EXPECT_EQ(curl(url("/big/80"), ca).body.size(), 80u);  // the client still gets all of it
  EXPECT_EQ(curl(url("/big/70"), ca).body.size(), 70u);
  ov::MitmQueryPage after = page({{"limit", 10}});
  ASSERT_EQ(after.held, 1);
  const auto body = ov::fromJson<ov::MitmBody>(appJson(pipe.result("mitm.body", {{"id", after.exchanges[0].id}, {"response", true}})));
  EXPECT_TRUE(body.truncated);
  EXPECT_EQ(QByteArray::fromBase64(body.data.toUtf8()).size(), 60);
  EXPECT_EQ(after.exchanges[0].responseSize, 70);
  // Small exchanges: the count limit.
  for (int i = 0; i < 4; ++i) curl(url("/hello"), ca);
  after = page({{"limit", 10}});
  EXPECT_EQ(after.held, 3);
  EXPECT_EQ(after.oldest, after.exchanges.back().id);
  EXPECT_EQ(after.exchanges.front().id - after.exchanges.back().id, 2);
}

TEST_F(MitmTest, AuthorityKeyStaysPrivateAndIsKeptAcrossRuns) {
  pipe.call("log.start");
  setupMitm("  hostname: ['origin.test:" + std::to_string(origin->port()) + "']\n");
  const Json cert = pipe.result("mitm.certificate");
  const std::string folder = dir.path + "/mitm";
  struct stat st {};
  ASSERT_EQ(stat((folder + "/ca.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
  EXPECT_EQ(cert["fingerprint"].get<std::string>().size(), 64u);
  EXPECT_EQ(cert["certificate"].get<std::string>().find("PRIVATE"), std::string::npos);
  EXPECT_EQ(curl(url("/hello"), cert["path"].get<std::string>()).status, 200);

  // No event carries any part of the key.
  const std::string key = fileText(folder + "/ca.key");
  const std::string keyLine = key.substr(key.find('\n') + 1, 40);
  for (const auto& event : pipe.takeEvents("log")) EXPECT_EQ(event.dump().find(keyLine), std::string::npos);

  // A second core with the same home uses the same root: the user's trust stays valid.
  PipeHarness again;
  again.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  EXPECT_EQ(again.result("mitm.certificate")["fingerprint"], cert["fingerprint"]);
  // A trusted fingerprint written with colons and in upper case names the same root.
  std::string spaced;
  for (size_t i = 0; i < 64; i += 2) spaced += (i ? ":" : "") + cert["fingerprint"].get<std::string>().substr(i, 2);
  for (auto& c : spaced) c = char(std::toupper(static_cast<unsigned char>(c)));
  setupMitm("  hostname: ['origin.test:" + std::to_string(origin->port()) + "']\n  ca-fingerprint: '" + spaced + "'\n");
  EXPECT_EQ(curl(url("/hello"), cert["path"].get<std::string>()).status, 200);
}

}  // namespace
}  // namespace ovcoretest
