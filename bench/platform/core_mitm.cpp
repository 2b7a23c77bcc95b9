// HTTPS requests through the mixed port, decrypted and captured by the interception, beside the
// same requests passed through untouched (the host not listed), in one run; and the capture's
// memory when it holds its limits. The origin is a loopback TLS server with its own root; the
// client is OpenSSL over a CONNECT tunnel, trusting the core's root or the origin's.
// Each iteration opens one tunnel, shakes hands and sends `range(0)` keep-alive requests; over
// HTTP/2, `range(0)` requests at once on one connection, to an origin that speaks HTTP/2 too
// (and, intercepted, to the HTTP/1.1 origin). Also the cost of one JSON body program, as small
// and larger bodies meet it.

#include <benchmark/benchmark.h>

#include <nghttp2/nghttp2.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "bench/support/loopback.h"
#include "platform/core/lib/control/core.h"
#include "platform/core/lib/mitm/capture.h"
#include "platform/core/lib/mitm/json_program.h"

namespace {

using ovplat::core::Json;

using ovbench::connectLoopback;
using ovbench::listenLoopback;
using ovbench::portOf;

std::string tempDir() {
  char folder[] = "/tmp/core-bench-mitm-XXXXXX";
  return mkdtemp(folder);
}

// A self-signed EC certificate for "origin.test", written as PEM files in `dir`.
std::pair<std::string, std::string> originCertificate(const std::string& dir) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("origin.test"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "DNS:origin.test");
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  X509_EXTENSION* ca = X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:TRUE");
  X509_add_ext(cert, ca, -1);
  X509_EXTENSION_free(ca);
  X509_sign(cert, key, EVP_sha256());
  const std::string certPath = dir + "/origin.crt", keyPath = dir + "/origin.key";
  FILE* f = fopen(certPath.c_str(), "w");
  PEM_write_X509(f, cert);
  fclose(f);
  f = fopen(keyPath.c_str(), "w");
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
  return {certPath, keyPath};
}

constexpr const char* kAnswer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 17\r\n\r\nhello from origin";

// Answers every request head with a short keep-alive answer, one thread per connection.
struct Origin {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  int fd = listenLoopback();
  uint16_t port = portOf(fd);
  std::thread thread;
  explicit Origin(const std::pair<std::string, std::string>& cert) {
    SSL_CTX_use_certificate_chain_file(context, cert.first.c_str());
    SSL_CTX_use_PrivateKey_file(context, cert.second.c_str(), SSL_FILETYPE_PEM);
    thread = std::thread([this] {
      while (true) {
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0) return;
        std::thread([this, c] {
          SSL* ssl = SSL_new(context);
          SSL_set_fd(ssl, c);
          if (SSL_accept(ssl) == 1) {
            std::string buffer;
            char bytes[16384];
            while (true) {
              size_t end;
              while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                const int n = SSL_read(ssl, bytes, sizeof bytes);
                if (n <= 0) goto done;
                buffer.append(bytes, size_t(n));
              }
              buffer.erase(0, end + 4);
              SSL_write(ssl, kAnswer, int(strlen(kAnswer)));
            }
          }
        done:
          SSL_free(ssl);
          close(c);
        }).detach();
      }
    });
  }
  ~Origin() {
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
    SSL_CTX_free(context);
  }
};

constexpr unsigned char kH2[] = {2, 'h', '2'};

int chooseH2(SSL*, const unsigned char** out, unsigned char* outLen, const unsigned char* in, unsigned inLen, void*) {
  unsigned char* chosen = nullptr;
  if (SSL_select_next_proto(&chosen, outLen, kH2, sizeof kH2, in, inLen) != OPENSSL_NPN_NEGOTIATED) return SSL_TLSEXT_ERR_NOACK;
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

bool sendQueued(nghttp2_session* session, SSL* ssl) {
  const uint8_t* data = nullptr;
  ssize_t n;
  while ((n = nghttp2_session_mem_send(session, &data)) > 0)
    if (SSL_write(ssl, data, int(n)) != int(n)) return false;
  return n == 0;
}

std::vector<nghttp2_nv> nvs(std::vector<std::pair<std::string, std::string>>& headers) {
  std::vector<nghttp2_nv> out;
  for (auto& [n, v] : headers)
    out.push_back({reinterpret_cast<uint8_t*>(n.data()), reinterpret_cast<uint8_t*>(v.data()), n.size(), v.size(), NGHTTP2_NV_FLAG_NONE});
  return out;
}

constexpr std::string_view kHello = "hello from origin";

// Answers every stream with the same short text over HTTP/2, one thread per connection.
struct H2Origin {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  int fd = listenLoopback();
  uint16_t port = portOf(fd);
  std::thread thread;
  explicit H2Origin(const std::pair<std::string, std::string>& cert) {
    SSL_CTX_use_certificate_chain_file(context, cert.first.c_str());
    SSL_CTX_use_PrivateKey_file(context, cert.second.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_set_alpn_select_cb(context, chooseH2, nullptr);
    thread = std::thread([this] {
      while (true) {
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0) return;
        std::thread([this, c] { serve(c); }).detach();
      }
    });
  }
  void serve(int c) {
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, c);
    nghttp2_session* session = nullptr;
    if (SSL_accept(ssl) == 1) {
      nghttp2_session_callbacks* cb = nullptr;
      nghttp2_session_callbacks_new(&cb);
      nghttp2_session_callbacks_set_on_frame_recv_callback(cb, [](nghttp2_session* s, const nghttp2_frame* f, void*) {
        if ((f->hd.type != NGHTTP2_HEADERS && f->hd.type != NGHTTP2_DATA) || !(f->hd.flags & NGHTTP2_FLAG_END_STREAM)) return 0;
        static const std::string length = std::to_string(kHello.size());
        std::vector<std::pair<std::string, std::string>> h = {{":status", "200"}, {"content-type", "text/plain"}, {"content-length", length}};
        std::vector<nghttp2_nv> nva = nvs(h);
        nghttp2_data_provider provider{};
        provider.read_callback = [](nghttp2_session*, int32_t, uint8_t* buf, size_t, uint32_t* flags, nghttp2_data_source*, void*) {
          std::memcpy(buf, kHello.data(), kHello.size());
          *flags |= NGHTTP2_DATA_FLAG_EOF;
          return ssize_t(kHello.size());
        };
        nghttp2_submit_response(s, f->hd.stream_id, nva.data(), nva.size(), &provider);
        return 0;
      });
      nghttp2_session_server_new(&session, cb, nullptr);
      nghttp2_session_callbacks_del(cb);
      nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 128}};
      nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings, 1);
      uint8_t bytes[16384];
      while (sendQueued(session, ssl)) {
        const int n = SSL_read(ssl, bytes, sizeof bytes);
        if (n <= 0 || nghttp2_session_mem_recv(session, bytes, size_t(n)) < 0) break;
      }
    }
    nghttp2_session_del(session);
    SSL_free(ssl);
    close(c);
  }
  ~H2Origin() {
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
    SSL_CTX_free(context);
  }
};

// The core on its own thread with a home folder (the interception's root lives there).
struct RunningCore {
  boost::asio::io_context io{1};
  ovplat::core::Core core{io};
  std::thread thread;
  uint16_t port = 0;
  std::string home = tempDir();
  std::string caPath;
  RunningCore(uint16_t originPort, uint16_t h2OriginPort) {
    const int probe = listenLoopback();
    port = portOf(probe);
    close(probe);
    const std::string profile = home + "/profile.yaml";
    const std::string text = "hosts:\n  origin.test: 127.0.0.1\n  plain.test: 127.0.0.1\nmitm:\n  enable: true\n  decrypt-tls: true\n"
                             "  h2: true\n  hostname: ['origin.test:" + std::to_string(originPort) + "', 'origin.test:" +
                             std::to_string(h2OriginPort) + "']\nrules:\n  - MATCH,DIRECT\n";
    FILE* f = fopen(profile.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    core.handle({{"id", "1"}, {"method", "core.init"}, {"arguments", {{"home-dir", home}, {"version", 1}}}});
    core.handle({{"id", "2"}, {"method", "config.setup"},
                 {"arguments", {{"base", {{"path", profile}, {"overlay", "mixed-port: " + std::to_string(port)}}}}}});
    core.handle({{"id", "3"}, {"method", "listener.start"}});
    caPath = home + "/mitm/ca.crt";
    core.handle({{"id", "4"}, {"method", "mitm.certificate"}});
    thread = std::thread([this] { io.run(); });
  }
  ~RunningCore() {
    io.stop();
    thread.join();
  }
};

struct Setup {
  std::string dir = tempDir();
  std::pair<std::string, std::string> cert = originCertificate(dir);
  Origin origin{cert};
  H2Origin h2Origin{cert};
  RunningCore* core = nullptr;
  Setup() {
    // The core checks the origin against the system's trust: here the origin's own root.
    setenv("SSL_CERT_FILE", cert.first.c_str(), 1);
    core = new RunningCore(origin.port, h2Origin.port);
  }
  ~Setup() { delete core; }
};

Setup& setup() {
  static Setup s;
  return s;
}

// A CONNECT tunnel through the core to `host`:port with TLS for "origin.test" trusting
// `caFile`, offering HTTP/2 when `h2`; `ok` false when any step failed. Closed with it.
struct Tunnel {
  std::string authority;
  int fd = -1;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = nullptr;
  bool ok = false;
  Tunnel(const std::string& host, uint16_t port, const std::string& caFile, bool h2) : authority(host + ":" + std::to_string(port)) {
    fd = connectLoopback(setup().core->port);
    if (fd < 0) return;
    const std::string connect = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
    send(fd, connect.data(), connect.size(), 0);
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
    SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    SSL_set_tlsext_host_name(ssl, "origin.test");
    SSL_set1_host(ssl, "origin.test");
    if (h2) SSL_set_alpn_protos(ssl, kH2, sizeof kH2);
    ok = head.find(" 200 ") != std::string::npos && SSL_connect(ssl) == 1;
    const unsigned char* chosen = nullptr;
    unsigned length = 0;
    if (ok && h2) SSL_get0_alpn_selected(ssl, &chosen, &length);
    ok = ok && (!h2 || length == 2);
  }
  ~Tunnel() {
    if (ssl) SSL_free(ssl);
    SSL_CTX_free(ctx);
    if (fd >= 0) close(fd);
  }
};

// One tunnel to `host`:port with TLS trusting `caFile`, then `requests` requests; false on a
// failure.
bool session(const std::string& host, const std::string& caFile, int64_t requests) {
  Tunnel t(host, setup().origin.port, caFile, false);
  SSL* ssl = t.ssl;
  bool ok = t.ok;
  const std::string& authority = t.authority;
  const std::string request = "GET /hello HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
  char bytes[16384];
  for (int64_t i = 0; ok && i < requests; ++i) {
    ok = SSL_write(ssl, request.data(), int(request.size())) > 0;
    std::string answer;
    while (ok && answer.find("hello from origin") == std::string::npos) {
      const int n = SSL_read(ssl, bytes, sizeof bytes);
      if (n <= 0) ok = false;
      else answer.append(bytes, size_t(n));
    }
  }
  return ok;
}

// One tunnel to `host`:port with TLS trusting `caFile` and HTTP/2, then `requests` GET
// requests sent at once; false unless every one is answered with the origin's text.
bool h2Session(const std::string& host, uint16_t port, const std::string& caFile, int64_t requests) {
  Tunnel t(host, port, caFile, true);
  SSL* ssl = t.ssl;
  bool ok = t.ok;
  const std::string& authority = t.authority;
  struct Tally {
    std::map<int32_t, std::string> bodies;
    int64_t closed = 0;
  } tally;
  nghttp2_session* session = nullptr;
  if (ok) {
    nghttp2_session_callbacks* cb = nullptr;
    nghttp2_session_callbacks_new(&cb);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, [](nghttp2_session*, uint8_t, int32_t id, const uint8_t* d, size_t n, void* u) {
      static_cast<Tally*>(u)->bodies[id].append(reinterpret_cast<const char*>(d), n);
      return 0;
    });
    nghttp2_session_callbacks_set_on_stream_close_callback(cb, [](nghttp2_session*, int32_t, uint32_t, void* u) {
      ++static_cast<Tally*>(u)->closed;
      return 0;
    });
    nghttp2_session_client_new(&session, cb, &tally);
    nghttp2_session_callbacks_del(cb);
    nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, nullptr, 0);
    std::vector<std::pair<std::string, std::string>> h = {{":method", "GET"}, {":scheme", "https"}, {":authority", authority}, {":path", "/hello"}};
    std::vector<nghttp2_nv> nva = nvs(h);
    for (int64_t i = 0; i < requests; ++i) nghttp2_submit_request(session, nullptr, nva.data(), nva.size(), nullptr, nullptr);
    uint8_t bytes[16384];
    while (ok && tally.closed < requests) {
      ok = sendQueued(session, ssl);
      const int n = ok ? SSL_read(ssl, bytes, sizeof bytes) : 0;
      ok = n > 0 && nghttp2_session_mem_recv(session, bytes, size_t(n)) >= 0;
    }
    nghttp2_session_del(session);
  }
  for (const auto& [id, body] : tally.bodies) ok = ok && body == kHello;
  ok = ok && int64_t(tally.bodies.size()) == requests;
  return ok;
}

// HTTP/2 from the client: decrypted, each stream carried as the server's HTTP/2 stream.
void BM_InterceptedH2Requests(benchmark::State& state) {
  const std::string ca = setup().core->caPath;
  for (auto _ : state)
    if (!h2Session("origin.test", setup().h2Origin.port, ca, state.range(0))) state.SkipWithError("intercepted h2 session failed");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same HTTP/2 connection relayed as it is, the client speaking to the origin itself.
void BM_PassedThroughH2Requests(benchmark::State& state) {
  const std::string ca = setup().cert.first;
  for (auto _ : state)
    if (!h2Session("plain.test", setup().h2Origin.port, ca, state.range(0))) state.SkipWithError("passed-through h2 session failed");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// HTTP/2 from the client to the HTTP/1.1 origin: the streams spread over a few connections.
void BM_InterceptedH2ToHttp11Requests(benchmark::State& state) {
  const std::string ca = setup().core->caPath;
  for (auto _ : state)
    if (!h2Session("origin.test", setup().origin.port, ca, state.range(0))) state.SkipWithError("intercepted h2 to HTTP/1.1 session failed");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The host is decrypted: the core's leaf, its TLS to the origin, the exchange captured.
void BM_InterceptedRequests(benchmark::State& state) {
  const std::string ca = setup().core->caPath;
  for (auto _ : state)
    if (!session("origin.test", ca, state.range(0))) state.SkipWithError("intercepted session failed");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same requests to a name the host list does not hold: relayed as they are.
void BM_PassedThroughRequests(benchmark::State& state) {
  const std::string ca = setup().cert.first;
  for (auto _ : state)
    if (!session("plain.test", ca, state.range(0))) state.SkipWithError("passed-through session failed");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The capture filled to its default limits (2000 exchanges, 64 MiB of bodies): 4,000 exchanges
// of 32 KiB request and response bodies each, so that both limits drop the oldest. Reports the
// heap in use after filling beside the bodies held.
void BM_CaptureAtItsLimits(benchmark::State& state) {
  ovplat::core::MitmLimits limits;
  const std::string body(32 * 1024, 'x');
  size_t heap = 0, held = 0, bodies = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    {
      ovplat::core::CaptureStore store;
      store.configure(limits, true);
      for (int i = 0; i < 4000; ++i) {
        auto e = store.begin();
        e->method = "GET";
        e->url = "https://origin.test/item/" + std::to_string(i);
        e->requestHeader = {{"Host", "origin.test"}, {"User-Agent", "bench"}, {"Accept", "*/*"}};
        e->responseHeader = {{"Content-Type", "application/octet-stream"}, {"Content-Length", std::to_string(body.size())}};
        store.addBody(*e, false, body);
        store.addBody(*e, true, body);
        store.finish(*e);
      }
      heap = mallinfo2().uordblks - before;
      held = store.held();
      bodies = store.bodyBytes();
    }
  }
  state.counters["held"] = double(held);
  state.counters["body_MiB"] = double(bodies) / (1 << 20);
  state.counters["heap_MiB"] = double(heap) / (1 << 20);
}

// One JSON body program as a body-rewrite line runs it: the child forked, the program compiled,
// the body (`range(0)` items of about 60 bytes) parsed, edited and written back.
void BM_JsonProgram(benchmark::State& state) {
  std::string body = "{\"items\":[";
  for (int64_t i = 0; i < state.range(0); ++i)
    body += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"name\":\"item number " + std::to_string(i) + "\",\"tags\":[\"a\",\"b\"]}";
  body += "]}";
  ovplat::core::JsonProgramInput input;
  input.program = ".items |= map(.seen = true) | .count = (.items | length)";
  input.body = body;
  for (auto _ : state) {
    const auto out = ovplat::core::runJsonProgram(input);
    if (!out.error.empty()) state.SkipWithError(out.error.c_str());
    benchmark::DoNotOptimize(out.body);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

}  // namespace

BENCHMARK(BM_JsonProgram)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InterceptedRequests)->Arg(1)->Arg(100)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PassedThroughRequests)->Arg(1)->Arg(100)->UseRealTime()->MinTime(2);
BENCHMARK(BM_InterceptedH2Requests)->Arg(100)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PassedThroughH2Requests)->Arg(100)->UseRealTime()->MinTime(2);
BENCHMARK(BM_InterceptedH2ToHttp11Requests)->Arg(100)->UseRealTime()->MinTime(2);
BENCHMARK(BM_CaptureAtItsLimits)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
