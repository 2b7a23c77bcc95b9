#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "helper/support/http_clients.h"
#include "server_fixture.h"

namespace ovhelper {
namespace {

using ovtest::Http1Client;
using ovtest::Http2Client;
using ovtest::Http2Request;

std::string get(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

std::string post(const std::string& target, const std::string& body, const std::string& extra = "") {
  return "POST " + target + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra + "\r\n" + body;
}

class HelperServerTest : public ServerFixture {};

TEST_F(HelperServerTest, PublishesItsPortAndCleansUpOnStop) {
  startServer(peers);
  auto published = registry.readDword(ovplat::kHelperRuntimeKey, ovplat::kHelperPortValue);
  ASSERT_TRUE(published.ok());
  EXPECT_EQ(published.value(), port);
  EXPECT_TRUE(registry.isVolatile(ovplat::kHelperRuntimeKey));
  ASSERT_EQ(host.reports().size(), 1u);
  EXPECT_EQ(host.reports()[0], (ovplat::ServiceStatus{ovplat::ServiceState::Running, ovplat::kAcceptStop, 0, 0, 0}));

  stopServer();
  EXPECT_TRUE(result.ok());
  EXPECT_FALSE(registry.hasKey(ovplat::kHelperRuntimeKey));
  ASSERT_EQ(host.reports().size(), 2u);
  EXPECT_EQ(host.reports()[1], (ovplat::ServiceStatus{ovplat::ServiceState::StopPending, 0, 0, 1, 10000}));
  EXPECT_EQ(core.calls(), std::vector<std::string>{"terminate"});
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(HelperServerTest, ServesManyRequestsOnOneKeptAliveConnection) {
  startServer(peers);
  Http1Client client(port);
  auto logs = client.request(get("/logs"));
  ASSERT_TRUE(logs);
  EXPECT_EQ(logs->status, 200);
  EXPECT_EQ(logs->header("cache-control"), "no-store");
  EXPECT_TRUE(logs->header("date"));
  EXPECT_EQ(logs->header("content-length"), "0");

  auto ping = client.request(get("/ping?coreSha256=abc"));
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
  EXPECT_EQ(ping->header("x-harbex-helper-protocol"), "8");
  EXPECT_EQ(ping->body, "/opt/helper/OstrelVeltraHelperService");

  auto start = client.request(post("/start", "{\"address\":\"a\",\"sessionId\":\"" + kSession + "\"}",
                                   "Content-Type: application/json\r\n"));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->status, 200);
  EXPECT_EQ(start->body, "{\"sessionId\":\"" + kSession + "\",\"pid\":42}");

  auto missing = client.request(get("/nope"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_FALSE(missing->header("connection"));

  auto again = client.request(get("/logs"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
}

TEST_F(HelperServerTest, AnswersHeadWithHeadersOnlySoTheNextReplyStaysInStep) {
  startServer(peers);
  Http1Client client(port);
  ASSERT_TRUE(client.sendRaw("HEAD /ping?coreSha256=abc HTTP/1.1\r\nHost: localhost\r\n\r\n"
                             "GET /logs HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  auto refused = client.readResponse(5000, true);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 405);
  // The length a GET would have, and no byte of the body.
  EXPECT_EQ(refused->header("content-length"),
            std::to_string(std::string(R"({"code":"invalidRequest","message":"Helper endpoint does not accept this method"})").size()));
  auto logs = client.readResponse();
  ASSERT_TRUE(logs) << "the HEAD reply carried body bytes";
  EXPECT_EQ(logs->status, 200);
  EXPECT_EQ(logs->header("cache-control"), "no-store");

  // Over HTTP/2 the HEAD stream ends with its headers.
  Http2Client http2(port);
  Http2Request headRequest, getRequest;
  headRequest.method = "HEAD";
  headRequest.path = getRequest.path = "/logs";
  auto replies = http2.run({headRequest, getRequest});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].status, 405);
  EXPECT_EQ(replies[0].body, "");
  EXPECT_EQ(replies[1].status, 200);
}

TEST_F(HelperServerTest, KeepsRequestsInStepAfterRefusingOneWithABody) {
  startServer(peers);
  Http1Client client(port);
  // A body no route reads is dropped, the next request is read where it starts.
  auto refused = client.request("POST /ping?coreSha256=x HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10\r\n\r\n0123456789");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 405);
  auto chunked = client.request(
      "POST /start HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 411);
  auto textual = client.request(post("/start", "{\"address\":\"a\",\"sessionId\":\"s\"}", "Content-Type: text/plain\r\n"));
  ASSERT_TRUE(textual);
  EXPECT_EQ(textual->status, 500);
  EXPECT_EQ(textual->body, R"({"code":"internalError","message":"unhandled Helper request rejection"})");
  auto next = client.request(get("/logs"));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  EXPECT_EQ(core.calls(), std::vector<std::string>{});
}

TEST_F(HelperServerTest, ClosesAfterRefusalsThatSaySo) {
  startServer(peers);
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"declared body too large", "POST /start HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4097\r\n\r\n", 413},
      {"browser origin", get("/logs", "Origin: http://example.test\r\n"), 403},
      {"foreign host", "GET /logs HTTP/1.1\r\nHost: [::1]:80\r\n\r\n", 403},
      {"undroppable body", "POST /ping HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100000\r\n\r\n", 405},
      {"malformed request line", "GARBAGE\r\n\r\n", 400},
      {"HTTP/1.0 without keep-alive", "GET /logs HTTP/1.0\r\n\r\n", 200},
  };
  for (const Case& c : cases) {
    Http1Client client(port);
    auto reply = client.request(c.request);
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->status, c.status) << c.name;
    EXPECT_EQ(reply->header("connection"), "close") << c.name;
    EXPECT_TRUE(client.closedByPeer()) << c.name;
  }
}

TEST_F(HelperServerTest, AnswersHttp2OnTheSamePort) {
  startServer(peers);
  Http2Client client(port);
  std::vector<Http2Request> requests(6);
  requests[0].path = "/logs";
  requests[1].path = "/ping?coreSha256=abc";
  requests[2].method = "POST";
  requests[2].path = "/start";
  requests[2].body = "[\"a\",\"" + kSession + "\"]";
  requests[2].headers = {{"content-length", std::to_string(requests[2].body->size())}};
  requests[3].method = "POST";
  requests[3].path = "/stop";
  requests[3].body = "{}";
  requests[3].headers = {{"content-length", "2"}};
  requests[4].method = "POST";
  requests[4].path = "/start";
  requests[4].body = "x";
  requests[5].path = "/ping";
  requests[5].authority = "localhost:9";
  auto responses = client.run(requests);
  ASSERT_EQ(responses.size(), 6u);
  EXPECT_EQ(responses[0].status, 200);
  EXPECT_EQ(responses[0].header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(responses[1].status, 200);
  EXPECT_EQ(responses[1].header("x-harbex-helper-protocol"), "8");
  EXPECT_EQ(responses[2].status, 200);
  EXPECT_EQ(responses[2].body, "{\"sessionId\":\"" + kSession + "\",\"pid\":42}");
  EXPECT_EQ(responses[3].status, 400);
  EXPECT_EQ(responses[4].status, 411);
  EXPECT_EQ(responses[5].status, 400);
  EXPECT_EQ(responses[5].header("x-harbex-helper-protocol"), "8");
  EXPECT_FALSE(client.goAwayReceived());

  // :authority is the host: a foreign one is refused, and the refusal ends the connection.
  Http2Request foreign;
  foreign.path = "/logs";
  foreign.authority = "evil.example";
  auto refused = client.run({foreign}).front();
  EXPECT_EQ(refused.status, 403);
  EXPECT_FALSE(refused.header("connection"));
  EXPECT_TRUE(client.closedByPeer());
  EXPECT_TRUE(client.goAwayReceived());
}

TEST_F(HelperServerTest, RefusesAnHttp2UploadTooLargeWithoutReadingIt) {
  startServer(peers);
  Http2Client client(port);
  Http2Request upload;
  upload.method = "POST";
  upload.path = "/start";
  upload.body = std::string(8000, 'x');
  upload.headers = {{"content-length", "8000"}};
  auto reply = client.run({upload}).front();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body, R"({"code":"invalidRequest","message":"request body exceeds 4096 bytes"})");
  EXPECT_TRUE(client.closedByPeer());
}

TEST_F(HelperServerTest, GivesAnotherAccountNothingAndLogsTheFirstRefusalOnly) {
  ovplat::FakePeerAccountLookup foreign([](auto&, auto&) { return ovplat::Result<std::string>("S-1-22-1-65534"); });
  startServer(foreign);
  for (int i = 0; i < 2; ++i) {
    Http1Client client(port);
    client.sendRaw(get("/logs"));
    EXPECT_TRUE(client.closedByPeer());
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Helper refused a connection from an account other than its owner"});
  EXPECT_EQ(foreign.calls.load(), 2);
  stopServer();  // before `foreign` ends
}

TEST_F(HelperServerTest, RefusesWhenThePeerCannotBeFound) {
  ovplat::FakePeerAccountLookup unknown([](auto&, auto&) { return ovplat::Result<std::string>(ovplat::Error("gone")); });
  startServer(unknown);
  Http2Client client(port);
  EXPECT_EQ(client.get("/logs").status, 0);
  EXPECT_TRUE(client.closedByPeer());
  stopServer();  // before `unknown` ends
}

TEST_F(HelperServerTest, ComparesTheOwnersSidWithoutLetterCase) {
  ovplat::FakePeerAccountLookup lower([this](const ovplat::Ipv4Endpoint& client, const ovplat::Ipv4Endpoint& server) {
    EXPECT_EQ(client.address, 0x7f000001u);
    EXPECT_EQ(server.port, port);
    return ovplat::Result<std::string>(ovtest::lower(ownerSid));
  });
  startServer(lower);
  Http1Client client(port);
  auto reply = client.request(get("/logs"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  stopServer();  // before `lower` ends
}

TEST_F(HelperServerTest, FinishesTheRequestInHandBeforeShuttingDown) {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool release = false;
  core.beforeStart = [&] {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  };
  startServer(peers);
  Http1Client busy(port);
  Http1Client idle(port);
  ASSERT_TRUE(idle.request(get("/logs")));
  busy.sendRaw(post("/start", "[\"a\",\"" + kSession + "\"]"));
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  std::thread stopper([this] { stopServer(); });
  EXPECT_TRUE(idle.closedByPeer()) << "an idle connection closes at once";
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  auto reply = busy.readResponse();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_TRUE(busy.closedByPeer()) << "closed once its request is answered";
  stopper.join();
  EXPECT_EQ(core.calls().back(), "terminate") << "the core ends after the last connection";
}

TEST_F(HelperServerTest, LogsACoreThatCannotBeStoppedOnShutdown) {
  core.failTermination = true;
  startServer(peers);
  stopServer();
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"Helper could not stop the managed Core on shutdown: Core did not exit after termination"});
}

TEST_F(HelperServerTest, FailsWhenThePortCannotBePublished) {
  registry.failSet = EACCES;
  startServer(peers);
  stopServer();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "publish helper server port: Permission denied (os error 13)");
  EXPECT_EQ(host.reports(), std::vector<ovplat::ServiceStatus>{});
}

TEST_F(HelperServerTest, DeletesTheKeyWhenRunningCannotBeReported) {
  host.failReports = {0};
  startServer(peers);
  stopServer();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "report helper service running");
  EXPECT_EQ(result.error().causes(), std::vector<std::string>{"Input/output error (os error 5)"});
  EXPECT_FALSE(registry.hasKey(ovplat::kHelperRuntimeKey));
}

}  // namespace
}  // namespace ovhelper
