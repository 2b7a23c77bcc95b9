// HTTPS interception against a real TLS origin on loopback, with curl as the client: the
// decrypted exchange, the server's certificate checked, exclusions passing through untouched,
// rewrites, and the capture as the program's own capture records read it.

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/models/capture_records.h"
#include "core_fixture.h"
#include "mitm_h2_peers.h"

namespace ovcoretest {
namespace {

// An HTTPS origin with its own certificate for a name, answering by path:
// /hello, /chunked (JSON in two chunks), /gzip, /echo (the request's head as the body),
// /echo-body (the request's body, read by its Content-Length), /big/N (N bytes). Keeps
// connections alive until the client closes.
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
        std::string lowerHead = head, body;
        for (auto& c : lowerHead) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (const size_t at = lowerHead.find("\r\ncontent-length:"); at != std::string::npos) {
          const size_t length = std::stoul(head.substr(at + 17));
          while (buffer.size() < length) {
            const int n = SSL_read(ssl, bytes, sizeof bytes);
            if (n <= 0) break;
            buffer.append(bytes, size_t(n));
          }
          body = buffer.substr(0, length);
          buffer.erase(0, std::min(length, buffer.size()));
        }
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
        else if (path == "/echo-body") answer = plain("text/plain", body);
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

  // A stored module resource, where the module store keeps them.
  void storeResource(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(dir.path + "/mitm/resources");
    std::ofstream(dir.path + "/mitm/resources/" + name, std::ios::binary) << bytes;
  }

  ov::MitmExchange exchangeOf(int64_t id) { return ov::fromJson<ov::MitmExchange>(appJson(pipe.result("mitm.exchange", {{"id", id}}))); }
  std::string bodyOf(int64_t id, bool response) {
    const auto b = ov::fromJson<ov::MitmBody>(appJson(pipe.result("mitm.body", {{"id", id}, {"response", response}})));
    return QByteArray::fromBase64(b.data.toUtf8()).toStdString();
  }
  std::string hostLine() const { return "  hostname: ['origin.test:" + std::to_string(origin->port()) + "']\n"; }
  std::string base() const { return "^https://origin\\.test:" + std::to_string(origin->port()); }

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
            // The value pattern, then the whole line: User-Agent "curl/V" becomes X-Agent "V".
            "    - 'http-request " + base + "/echo header-replace-regex User-Agent ^curl/(.*)$ agent-$1'\n" +
            "    - 'http-request " + base + "/echo header-text-replace ^User-Agent:\\sagent- X-Agent:'\n" +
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
  EXPECT_EQ(echo.body.find("User-Agent:"), std::string::npos) << echo.body;
  const size_t agent = echo.body.find("X-Agent: ");
  ASSERT_NE(agent, std::string::npos) << echo.body;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(echo.body[agent + 9]))) << echo.body;

  const CurlResult hello = curl(url("/hello"), ca);
  EXPECT_NE(hello.headers.find("Content-Type: text/x-rewritten"), std::string::npos) << hello.headers;

  const ov::MitmQueryPage all = page({{"limit", 10}});
  ASSERT_EQ(all.exchanges.size(), 4);
  EXPECT_EQ(all.exchanges[3].answer, QString("reject"));
  EXPECT_EQ(all.exchanges[3].actionKinds, QList<QString>{"url-rewrite"});
  EXPECT_EQ(all.exchanges[2].answer, QString("redirect"));
  EXPECT_EQ(all.exchanges[1].actionKinds, QList<QString>{"header-rewrite"});
  const auto echoed = ov::fromJson<ov::MitmExchange>(appJson(pipe.result("mitm.exchange", {{"id", all.exchanges[1].id}})));
  ASSERT_EQ(echoed.actions.size(), 4);
  EXPECT_EQ(echoed.actions[0].detail, QString("header-add X-Injected yes"));
  EXPECT_EQ(echoed.actions[0].phase, QString("request"));
  EXPECT_EQ(echoed.requestHeader.value("X-Injected"), QList<QString>{"yes"});
  EXPECT_TRUE(all.exchanges[0].rewritten);
}

TEST_F(MitmTest, Http2TowardTheClientIsCapturedLikeHttp11) {
  setupMitm(hostLine() + "  h2: true\n");
  const std::string ca = ourCa();
  // Three requests on one connection: plain, chunked and gzip answers from the HTTP/1.1 origin.
  const std::string out = dir.path + "/h2.out";
  const std::string proxy = "http://127.0.0.1:" + std::to_string(port);
  const int exit = runProgram({"curl", "-sS", "--max-time", "60", "--http2", "--proxy", proxy, "--cacert", ca, "-o", out, url("/hello"),
                               "-o", out + "2", url("/chunked"), "-o", out + "3", url("/gzip"), "--next", "-sS", "--max-time", "60",
                               "--http2", "--proxy", proxy, "--cacert", ca, "-d", "sent over h2", "-o", out + "4", url("/echo-body")});
  ASSERT_EQ(exit, 0);
  EXPECT_EQ(fileText(out), "hello from origin");
  EXPECT_EQ(fileText(out + "2"), "{\"a\":1,\"b\":2}");
  EXPECT_EQ(fileText(out + "3"), gzip(TlsOrigin::kGzipText));
  EXPECT_EQ(fileText(out + "4"), "sent over h2");

  const ov::MitmQueryPage all = page({{"limit", 10}});
  ASSERT_EQ(all.exchanges.size(), 4);
  const auto posted = exchangeOf(all.exchanges[0].id);
  EXPECT_EQ(posted.proto, QString("HTTP/2.0"));
  EXPECT_EQ(posted.method, QString("POST"));
  EXPECT_EQ(posted.url, QString::fromStdString(url("/echo-body")));
  EXPECT_EQ(bodyOf(all.exchanges[0].id, false), "sent over h2");
  EXPECT_EQ(bodyOf(all.exchanges[1].id, true), TlsOrigin::kGzipText);
  EXPECT_EQ(bodyOf(all.exchanges[2].id, true), "{\"a\":1,\"b\":2}");
  EXPECT_EQ(all.exchanges[3].status, 200);
  EXPECT_FALSE(all.exchanges[3].pending);

  // With "h2" off the client is offered HTTP/1.1 only.
  setupMitm(hostLine());
  const CurlResult one = curl(url("/hello"), ca, {"--http2"});
  EXPECT_EQ(one.exit, 0);
  EXPECT_EQ(one.headers.find("HTTP/2"), std::string::npos) << one.headers;
  EXPECT_EQ(exchangeOf(page({{"limit", 1}}).exchanges[0].id).proto, QString("HTTP/1.1"));
}

// Two streams on one client connection, the first answered late: the second completes first
// whether the server speaks HTTP/2 (one connection, both streams on it) or HTTP/1.1 only (a
// connection per stream).
TEST_F(MitmTest, Http2StreamsOfOneClientDoNotWaitForEachOther) {
  for (const bool serverH2 : {true, false}) {
    const std::string protocol = serverH2 ? "h2" : "http/1.1";
    SCOPED_TRACE(protocol);
    H2Origin server(originCert, serverH2);
    const std::string authority = "origin.test:" + std::to_string(server.port());
    setupMitm("  hostname: ['" + authority + "']\n  h2: true\n");
    H2TestClient client(port, authority, "origin.test", ourCa());
    ASSERT_TRUE(client.connected());
    const int32_t late = client.get("/late"), soon = client.get("/hello");
    ASSERT_TRUE(client.await(soon));
    EXPECT_EQ(client.answers[soon].status, 200);
    EXPECT_EQ(client.answers[soon].body, "hello over " + protocol);
    EXPECT_FALSE(client.answers[late].ended);
    server.release();
    ASSERT_TRUE(client.await(late));
    EXPECT_EQ(client.answers[late].body, "late over " + protocol);
    EXPECT_EQ(client.completed, (std::vector<int32_t>{soon, late}));
    EXPECT_EQ(server.connections(), serverH2 ? 1 : 2);

    // Captured as they came: the late one began first. (The capture outlives the configuration.)
    const ov::MitmQueryPage all = page({{"limit", 2}});
    ASSERT_EQ(all.exchanges.size(), 2);
    EXPECT_EQ(all.exchanges[0].path, QString("/hello"));
    EXPECT_EQ(all.exchanges[1].path, QString("/late"));
    for (const auto& summary : all.exchanges) {
      EXPECT_FALSE(summary.pending);
      EXPECT_EQ(exchangeOf(summary.id).proto, QString("HTTP/2.0"));
    }
    EXPECT_EQ(bodyOf(all.exchanges[1].id, true), "late over " + protocol);
  }
}

// When the server ends its connection after an answer, the client is told to go elsewhere
// for later streams, and a new connection is served.
TEST_F(MitmTest, Http2ClientIsSentAwayWhenTheServerCloses) {
  for (const bool serverH2 : {true, false}) {
    SCOPED_TRACE(serverH2 ? "h2" : "http/1.1");
    H2Origin server(originCert, serverH2);
    const std::string authority = "origin.test:" + std::to_string(server.port());
    setupMitm("  hostname: ['" + authority + "']\n  h2: true\n");
    const std::string ca = ourCa();
    {
      H2TestClient client(port, authority, "origin.test", ca);
      ASSERT_TRUE(client.connected());
      const int32_t closing = client.get("/close");
      ASSERT_TRUE(client.await(closing));
      EXPECT_EQ(client.answers[closing].body, "closing");
      EXPECT_TRUE(client.awaitGoAway());
    }
    H2TestClient again(port, authority, "origin.test", ca);
    ASSERT_TRUE(again.connected());
    const int32_t hello = again.get("/hello");
    ASSERT_TRUE(again.await(hello));
    EXPECT_EQ(again.answers[hello].status, 200);
    EXPECT_EQ(server.connections(), 2);
  }
}

// curl over HTTP/2 to a server that speaks it: the module lines apply as over HTTP/1.1, a large
// answer passes the flow-control windows whole, a request body over the buffer gets 413.
TEST_F(MitmTest, Http2TowardTheServerCarriesModuleActionsAndLargeBodies) {
  H2Origin server(originCert, true);
  const std::string authority = "origin.test:" + std::to_string(server.port());
  const std::string b = "^https://origin\\.test:" + std::to_string(server.port());
  setupMitm("  hostname: ['" + authority + "']\n  h2: true\n"
            "  header-rewrite:\n    - 'http-request " + b + "/echo header-add X-Injected yes'\n"
            "  body-rewrite:\n    - 'http-response " + b + "/hello hello bonjour'\n"
            "  map-local:\n    - '" + b + "/local data-type=\"text\" data=\"local answer\"'\n"
            "  limits:\n    body-buffer: 65536\n");
  const std::string ca = ourCa(), out = dir.path + "/h2up", proxy = "http://127.0.0.1:" + std::to_string(port);
  const std::string base = "https://" + authority;
  const int exit = runProgram({"curl", "-sS", "--max-time", "60", "--http2", "--proxy", proxy, "--cacert", ca, "-o", out + "1",
                               base + "/echo", "-o", out + "2", base + "/hello", "-o", out + "3", base + "/local", "-o", out + "4",
                               base + "/big/1048576"});
  ASSERT_EQ(exit, 0);
  const std::string echoed = fileText(out + "1");
  EXPECT_NE(echoed.find("x-injected: yes\n"), std::string::npos) << echoed;
  EXPECT_NE(echoed.find(":authority: " + authority + "\n"), std::string::npos) << echoed;  // asked over HTTP/2
  EXPECT_EQ(fileText(out + "2"), "bonjour over h2");
  EXPECT_EQ(fileText(out + "3"), "local answer");
  EXPECT_EQ(fileText(out + "4"), std::string(1048576, 'x'));
  EXPECT_EQ(server.requests(), 3);  // the map-local answer never reached it

  const CurlResult tooLarge = curl(base + "/echo-body", ca, {"--http2", "-d", std::string(70000, 'y')});
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(server.requests(), 3);

  // The refused body was never an exchange.
  const ov::MitmQueryPage all = page({{"limit", 10}});
  ASSERT_EQ(all.exchanges.size(), 4);
  for (const auto& summary : all.exchanges) EXPECT_EQ(exchangeOf(summary.id).proto, QString("HTTP/2.0"));
  EXPECT_EQ(all.exchanges[0].responseSize, 1048576);
  EXPECT_EQ(all.exchanges[1].actionKinds, QList<QString>{"map-local"});
  EXPECT_EQ(all.exchanges[2].actionKinds, QList<QString>{"body-rewrite"});
  EXPECT_EQ(bodyOf(all.exchanges[2].id, true), "bonjour over h2");
  EXPECT_EQ(all.exchanges[3].actionKinds, QList<QString>{"header-rewrite"});
  EXPECT_EQ(all.exchanges[3].status, 200);
}

TEST_F(MitmTest, ModuleLinesAnswerMockAndRewriteBodies) {
  storeResource("0123abcd.json", "{\"from\":\"file\"}");
  const std::string b = base();
  setupMitm(hostLine() + "  h2: true\n"
            "  map-local:\n"
            "    - '" + b + "/hello data-type=\"text\" data=\"local answer\" status-code=\"201\" header=\"Content-Type:text/x-local|X-Mocked:1\"'\n"
            "    - '" + b + "/file data-type=\"file\" data=\"0123abcd.json\" header=\"Content-Type:application/json\"'\n"
            "    - '" + b + "/gif data-type=\"tiny-gif\"'\n"
            "    - '" + b + "/escape data-type=\"file\" data=\"../ca.key\"'\n"
            "  request-body-mock:\n"
            "    - '" + b + "/echo-body data-type=\"base64\" data=\"bW9ja2VkIGJvZHk=\"'\n"
            "  body-rewrite:\n"
            "    - 'http-response " + b + "/gzip zipped unzipped \"text, \" \"text; \"'\n"
            "    - 'http-response-jq " + b + "/chunked ''.c = (.a + .b)'''\n"
            "    - 'http-request-jq " + b + "/echo-body .a'\n"
            "    - 'http-response " + b + "/chunked response-head \"Content-Type: application/json\" \"\\d\" N'\n");
  const std::string ca = ourCa();
  struct Case {
    std::string path;
    std::vector<std::string> extra;
    int status;
    std::string body, header;
  };
  const std::vector<Case> cases = {
      {"/hello", {"--http1.1"}, 201, "local answer", "X-Mocked: 1"},
      {"/hello", {"--http2"}, 201, "local answer", "x-mocked: 1"},
      {"/file", {"--http1.1"}, 200, "{\"from\":\"file\"}", "Content-Type: application/json"},
      {"/gif", {"--http2"}, 200, std::string("GIF89a", 6), ""},
      {"/echo-body", {"--http1.1", "-d", "original"}, 200, "mocked body", ""},
      {"/gzip", {"--http1.1"}, 200, "unzipped text; unzipped text; unzipped text", ""},
      {"/gzip", {"--http2"}, 200, "unzipped text; unzipped text; unzipped text", ""},
      {"/chunked", {"--http1.1"}, 200, "{\"a\":N,\"b\":N,\"c\":N}", "Content-Length: 19"},
      {"/chunked", {"--http2"}, 200, "{\"a\":N,\"b\":N,\"c\":N}", "content-length: 19"},
  };
  for (const auto& c : cases) {
    const CurlResult r = curl(url(c.path), ca, c.extra);
    EXPECT_EQ(r.status, c.status) << c.path;
    if (c.path == "/gif") EXPECT_EQ(r.body.substr(0, 6), c.body);
    else EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_NE(r.headers.find(c.header), std::string::npos) << c.path << r.headers;
  }
  // A map-local file outside the stored resources is refused when the lines are read, and the
  // request goes to the server.
  EXPECT_EQ(curl(url("/escape"), ca).body, "hello from origin");

  const ov::MitmQueryPage all = page({{"limit", 20}});
  ASSERT_EQ(all.exchanges.size(), cases.size() + 1);
  const auto kinds = [&](size_t fromNewest) { return all.exchanges[fromNewest].actionKinds; };
  EXPECT_EQ(kinds(1), QList<QString>{"body-rewrite"});  // /chunked over HTTP/2
  // The program, then the pattern pair over its output.
  const auto programmed = exchangeOf(all.exchanges[2].id);
  ASSERT_EQ(programmed.actions.size(), 2);
  EXPECT_EQ(programmed.actions[0].detail, QString("jq .c = (.a + .b)"));
  EXPECT_EQ(programmed.actions[1].detail, QString("\\d N"));
  // A program over a body that is not JSON changes nothing, and the exchange says why.
  EXPECT_EQ(kinds(5), (QList<QString>{"request-body-mock", "body-rewrite"}));
  EXPECT_TRUE(exchangeOf(all.exchanges[5].id).actions[1].detail.contains("not JSON"));
  EXPECT_EQ(bodyOf(all.exchanges[5].id, false), "mocked body");  // what went to the server
  EXPECT_EQ(kinds(8), QList<QString>{"map-local"});
  EXPECT_EQ(all.exchanges[8].answer, QString("map-local"));
  EXPECT_TRUE(kinds(0).isEmpty());
  const auto zipped = exchangeOf(all.exchanges[3].id);
  EXPECT_TRUE(zipped.responseHeader.value("Content-Encoding").isEmpty());  // sent as the rewritten text
  EXPECT_EQ(bodyOf(all.exchanges[3].id, true), "unzipped text; unzipped text; unzipped text");
}

TEST_F(MitmTest, ScriptsRunSandboxedWithinTheirLimits) {
  storeResource("response.js",
                "var b = JSON.parse($response.body); b.added = $argument.flag;"
                "console.log('status', $response.status);"
                "$done({body: JSON.stringify(b), headers: Object.assign($response.headers, {'X-Script': 'yes'})});");
  storeResource("answer.js", "$done({response: {status: 418, headers: {'Content-Type': 'text/plain'}, body: $request.method + ' ' + $request.url}});");
  storeResource("spin.js", "while (true) {}");
  storeResource("bytes.js",
                "var b = $response.body, out = new Uint8Array(b.length + 2); out.set(b, 2); out[1] = 255;"
                "$done({body: out, headers: {'X-Bytes': (b instanceof Uint8Array) + ' ' + b[0]}});");
  storeResource("greedy.js", "var s = 'x'; while (true) s = s + s;");
  storeResource("escape.js",
                "var seen = [typeof require, typeof XMLHttpRequest, typeof fetch, typeof setTimeout, typeof process].join(',');"
                "$done({body: seen});");
  const std::string b = base();
  setupMitm(hostLine() + "  h2: true\n  script:\n"
            "    - 'edit = type=http-response,pattern=" + b + "/chunked,script-path=response.js,requires-body=true,argument-json=\"{\\\"flag\\\":true}\"'\n"
            "    - 'answer = type=http-request,pattern=" + b + "/teapot,script-path=answer.js'\n"
            "    - 'spin = type=http-response,pattern=" + b + "/hello,script-path=spin.js,timeout=1'\n"
            "    - 'greedy = type=http-response,pattern=" + b + "/big/5,script-path=greedy.js'\n"
            "    - 'escape = type=http-response,pattern=" + b + "/echo,script-path=escape.js'\n"
            "    - 'outside = type=http-request,pattern=" + b + "/x,script-path=../ca.key'\n"
            "    - 'nightly = type=cron,cronexp=\"0 0 * * *\",script-path=answer.js'\n"
            "    - 'bytes = type=http-response,pattern=" + b + "/big/3,script-path=bytes.js,requires-body=true,binary-body-mode=true'\n"
            "  limits:\n    script-memory: 16777216\n");
  const std::string ca = ourCa();
  const CurlResult edited = curl(url("/chunked"), ca, {"--http1.1"});
  EXPECT_EQ(Json::parse(edited.body), Json::parse("{\"a\":1,\"b\":2,\"added\":true}"));
  EXPECT_NE(edited.headers.find("X-Script: yes"), std::string::npos) << edited.headers;

  const CurlResult teapot = curl(url("/teapot"), ca, {"--http2"});
  EXPECT_EQ(teapot.status, 418);
  EXPECT_EQ(teapot.body, "GET " + url("/teapot"));
  EXPECT_EQ(curl(url("/echo"), ca).body, "undefined,undefined,undefined,undefined,undefined");
  // A script past its time or memory limit changes nothing: the server's answer goes through.
  EXPECT_EQ(curl(url("/hello"), ca).body, "hello from origin");
  EXPECT_EQ(curl(url("/big/5"), ca).body, "xxxxx");

  const ov::MitmQueryPage all = page({{"limit", 10}});
  ASSERT_EQ(all.exchanges.size(), 5);
  EXPECT_EQ(all.exchanges[3].answer, QString("script"));
  const auto spun = exchangeOf(all.exchanges[1].id);
  ASSERT_EQ(spun.actions.size(), 1);
  EXPECT_EQ(spun.actions[0].kind, QString("script"));
  EXPECT_TRUE(spun.actions[0].detail.contains("time limit")) << spun.actions[0].detail.toStdString();
  const auto greedy = exchangeOf(all.exchanges[0].id);
  ASSERT_EQ(greedy.actions.size(), 1);
  EXPECT_TRUE(greedy.actions[0].detail.contains("memory")) << greedy.actions[0].detail.toStdString();
  EXPECT_EQ(origin->requests(), 4);  // the teapot was answered by its script

  // In binary mode the body goes in and comes back as bytes, whatever they are.
  const CurlResult bytes = curl(url("/big/3"), ca, {"--http2"});
  EXPECT_EQ(bytes.body, std::string("\0\xffxxx", 5));
  EXPECT_NE(bytes.headers.find("x-bytes: true 120"), std::string::npos) << bytes.headers;
}

// Waits for the log line that holds `text`, up to the pipe's read time-out for each event.
bool sawLog(PipeHarness& pipe, const std::string& text) {
  for (int i = 0; i < 200; ++i)
    if (pipe.event("log")["Payload"].get<std::string>().find(text) != std::string::npos) return true;
  return false;
}

TEST_F(MitmTest, ScheduledAndEventScriptsRunWithoutAnExchange) {
  storeResource("say.js", "console.log($argument, typeof $request, typeof $response);");
  storeResource("forever.js", "while (true) {}");
  const std::string profile = "log-level: debug\nmitm:\n  enable: true\n  decrypt-tls: true\n  script:\n"
                              "    - 'tick = type=cron,cronexp=\"* * * * * *\",script-path=say.js,argument=tick'\n"
                              "    - 'started = type=event,event-name=engine-started,script-path=say.js,argument=started'\n"
                              "    - 'reloaded = type=event,event-name=profile-reloaded,script-path=say.js,argument=reloaded'\n"
                              "    - 'network = type=event,event-name=network-changed,script-path=say.js,argument=network'\n"
                              "    - 'stuck = type=event,event-name=network-changed,script-path=forever.js,timeout=1'\n"
                              "    - 'typo = type=event,event-name=network-change,script-path=say.js'\n"
                              "    - 'never = type=cron,cronexp=\"61 * * * *\",script-path=say.js'\n"
                              "rules:\n  - MATCH,DIRECT\n";
  pipe.call("log.start");
  setup(profile);
  // Lines naming an event the core does not raise, or no schedule, are refused with why when
  // the profile is read; the startup script may already have run.
  bool typo = false, never = false, started = false;
  for (const auto& event : pipe.takeEvents("log")) {
    const std::string line = event["Payload"].get<std::string>();
    typo = typo || line.find("event-name \"network-change\" is not an event the core raises") != std::string::npos;
    never = never || line.find("cronexp \"61 * * * *\" is not a schedule") != std::string::npos;
    started = started || line.find("[Script] started: started undefined undefined") != std::string::npos;
  }
  EXPECT_TRUE(typo);
  EXPECT_TRUE(never);
  EXPECT_TRUE(started || sawLog(pipe, "[Script] started: started undefined undefined"));
  EXPECT_TRUE(sawLog(pipe, "[Script] tick: tick undefined undefined"));  // every second
  pipe.result("network.changed");
  EXPECT_TRUE(sawLog(pipe, "[Script] network: network undefined undefined"));
  // A script past its limit is stopped like any other.
  EXPECT_TRUE(sawLog(pipe, "[Script] stuck: the script ran past its time limit"));
  setup(profile);
  EXPECT_TRUE(sawLog(pipe, "[Script] reloaded: reloaded undefined undefined"));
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
