// Thousands of mixed requests over many loopback connections, HTTP/1.1 and HTTP/2 together;
// bounded in count and time. Every reply must be the expected one, and the server must give
// back every descriptor and thread it took.
#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "helper/service/hub/server_fixture.h"
#include "helper/support/http_clients.h"

namespace ovhelper {
namespace {

struct Exchange {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int status;
  bool closes = false;
  // HTTP/2's own checks reset a stream with such a header before it reaches the helper.
  bool http1Only = false;
};

std::vector<Exchange> kept() {
  const std::string start = "[\"\\\\\\\\.\\\\pipe\\\\HarbexCore_x\",\"" + kSession + "\"]";
  const std::string stop = "{\"sessionId\":\"" + kSession + "\"}";
  return {
      {"GET", "/logs", {}, "", 200},
      {"GET", "/ping?coreSha256=abc", {}, "", 200},
      {"POST", "/start", {{"content-type", "application/json"}}, start, 200},
      {"POST", "/stop", {}, stop, 200},
      {"GET", "/missing", {}, "", 404},
      {"DELETE", "/logs", {}, "", 405},
      {"GET", "/ping?x=1", {}, "", 400},
      {"POST", "/stop", {}, "{\"sessionId\":1}", 400},
      {"POST", "/start", {{"content-type", "text/plain"}}, start, 500},
      {"GET", "/logs", {{"host", "l\xC3\xB6" "calhost"}}, "", 400, false, true},
  };
}

std::vector<Exchange> closing() {
  return {
      {"POST", "/start", {{"content-length", "5000"}}, std::string(5000, 'x'), 413, true},
      {"GET", "/logs", {{"origin", "http://example.test"}}, "", 403, true},
  };
}

std::string http1(const Exchange& e) {
  // A refused upload is never read, so HTTP/1.1 does not send it.
  std::string body = e.closes ? std::string() : e.body;
  std::string request = e.method + " " + e.target + " HTTP/1.1\r\n";
  bool host = false, length = false;
  for (const auto& [k, v] : e.headers) {
    request += k + ": " + v + "\r\n";
    host = host || k == "host";
    length = length || k == "content-length";
  }
  if (!host) request += "host: 127.0.0.1\r\n";
  if (!length && (e.method == "POST" || !e.body.empty())) request += "content-length: " + std::to_string(e.body.size()) + "\r\n";
  return request + "\r\n" + body;
}

ovtest::Http2Request http2(const Exchange& e) {
  ovtest::Http2Request request;
  request.method = e.method;
  request.path = e.target;
  bool length = false;
  for (const auto& [k, v] : e.headers) {
    if (k == "host") request.authority = v;
    else request.headers.emplace_back(k, v);
    length = length || k == "content-length";
  }
  if (e.method == "POST") {
    if (!length) request.headers.emplace_back("content-length", std::to_string(e.body.size()));
    if (!e.body.empty()) request.body = e.body;
  }
  return request;
}

class SoakTest : public ServerFixture {};

TEST_F(SoakTest, ServesMixedTrafficWithoutLeaks) {
  constexpr int kClients = 8;
  constexpr int kConnectionsPerClient = 25;  // 200 connections
  constexpr int kRequestsPerConnection = 15;  // 3000 requests
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  const int descriptorsBefore = ovtest::openDescriptorCount();
  const int threadsBefore = ovtest::threadCount();

  startServer(peers, 4);
  std::atomic<int> answered{0};
  std::atomic<int> wrong{0};
  std::vector<std::string> failures[kClients];
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      std::mt19937 random(1234 + c);
      const auto keptExchanges = kept();
      const auto closingExchanges = closing();
      for (int n = 0; n < kConnectionsPerClient && std::chrono::steady_clock::now() < deadline; ++n) {
        std::vector<Exchange> plan;
        for (int r = 0; r < kRequestsPerConnection - 1; ++r) plan.push_back(keptExchanges[random() % keptExchanges.size()]);
        // Some connections end with a refusal that closes them.
        if (random() % 3 == 0) plan.push_back(closingExchanges[random() % closingExchanges.size()]);
        else plan.push_back(keptExchanges[random() % keptExchanges.size()]);
        const bool useHttp2 = (n + c) % 2 == 1;
        if (useHttp2) {
          for (auto& e : plan) {
            while (e.http1Only) e = keptExchanges[random() % keptExchanges.size()];
          }
        }
        auto check = [&](const Exchange& e, int status) {
          if (status == e.status) {
            ++answered;
          } else {
            ++wrong;
            failures[c].push_back((useHttp2 ? "h2 " : "h1 ") + e.method + " " + e.target + ": " + std::to_string(status));
          }
        };
        if (useHttp2) {
          ovtest::Http2Client client(port);
          // Batches of concurrent streams; a closing refusal only comes last.
          for (size_t at = 0; at < plan.size();) {
            size_t batch = std::min<size_t>(1 + random() % 5, plan.size() - at);
            if (plan.back().closes && at + batch == plan.size() && batch > 1) --batch;
            std::vector<ovtest::Http2Request> requests;
            for (size_t i = 0; i < batch; ++i) requests.push_back(http2(plan[at + i]));
            auto responses = client.run(requests);
            for (size_t i = 0; i < batch; ++i) check(plan[at + i], responses[i].status);
            at += batch;
          }
        } else {
          ovtest::Http1Client client(port);
          for (const auto& e : plan) {
            auto reply = client.request(http1(e));
            check(e, reply ? reply->status : 0);
            if (reply && e.closes && !client.closedByPeer()) {
              ++wrong;
              failures[c].push_back("h1 connection stayed open after " + std::to_string(e.status));
            }
          }
        }
      }
    });
  }
  for (auto& client : clients) client.join();
  stopServer();

  for (const auto& list : failures) {
    for (size_t i = 0; i < std::min<size_t>(list.size(), 5); ++i) ADD_FAILURE() << list[i];
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(answered.load(), kClients * kConnectionsPerClient * kRequestsPerConnection) << "within the time bound";
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(ovtest::openDescriptorCount(), descriptorsBefore);
  EXPECT_EQ(ovtest::threadCount(), threadsBefore);
}

}  // namespace
}  // namespace ovhelper
