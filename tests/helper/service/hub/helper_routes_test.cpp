#include "helper/service/hub/helper_routes.h"

#include <gtest/gtest.h>

#include "fake_core_operations.h"

namespace ovhelper {
namespace {

const std::string kSession = "0123456789abcdef0123456789abcdef";
const std::string kStartBody = "{\"address\":\"a\",\"sessionId\":\"" + kSession + "\"}";

RequestHead head(std::string method, std::string target, std::vector<std::pair<std::string, std::string>> headers = {}) {
  return RequestHead{std::move(method), std::move(target), std::move(headers)};
}

RequestHead post(std::string target, const std::string& body,
                 std::vector<std::pair<std::string, std::string>> extra = {}) {
  RequestHead h = head("POST", std::move(target), {{"content-length", std::to_string(body.size())}});
  for (auto& header : extra) h.headers.push_back(std::move(header));
  return h;
}

class HelperRoutesTest : public ::testing::Test {
protected:
  Reply handle(const RequestHead& h, std::string_view body = {}) { return routes.handle(h, body); }

  FakeCoreOperations core;
  HelperLog log;
  HelperRoutes routes{core, log};
};

struct RefusalCase {
  const char* name;
  RequestHead head;
  std::string body;
  unsigned status;
  std::string message;
};

TEST_F(HelperRoutesTest, RefusesWithTheRightReplyInPrecedence) {
  const std::string big(4097, ' ');
  const std::string nulBody = std::string("{\"sessionId\":\"") + kSession + "\"}" + '\0' + " garbage";
  const RefusalCase cases[] = {
      {"unknown path", head("GET", "/ping/x"), "", 404, "Helper endpoint not found"},
      {"root", head("GET", "/"), "", 404, "Helper endpoint not found"},
      {"case of the path", head("GET", "/Logs"), "", 404, "Helper endpoint not found"},
      {"unknown path and method", head("DELETE", "/nothing"), "", 404, "Helper endpoint not found"},
      {"origin", head("GET", "/logs", {{"origin", "http://evil"}}), "", 403,
       "browser origins and non-local hosts are not allowed"},
      {"empty origin on an unknown path", head("GET", "/x", {{"origin", ""}}), "", 403,
       "browser origins and non-local hosts are not allowed"},
      {"foreign host", head("GET", "/logs", {{"host", "127.0.0.2"}}), "", 403,
       "browser origins and non-local hosts are not allowed"},
      {"second host ignored", head("GET", "/logs", {{"host", "localhost"}, {"host", "evil"}}), "", 200, ""},
      {"non-ASCII host", head("GET", "/logs", {{"host", "l\xC3\xB6" "calhost"}}), "", 400, "invalid request header"},
      {"non-ASCII origin with good host", head("GET", "/logs", {{"host", "localhost"}, {"origin", "\xFF"}}), "", 400,
       "invalid request header"},
      {"POST ping", post("/ping?coreSha256=x", ""), "", 405, "Helper endpoint does not accept this method"},
      {"HEAD ping", head("HEAD", "/ping?coreSha256=x"), "", 405, "Helper endpoint does not accept this method"},
      {"GET start", head("GET", "/start"), "", 405, "Helper endpoint does not accept this method"},
      {"GET stop", head("GET", "/stop"), "", 405, "Helper endpoint does not accept this method"},
      {"DELETE logs", head("DELETE", "/logs"), "", 405, "Helper endpoint does not accept this method"},
      {"ping without query", head("GET", "/ping"), "", 400, "invalid ping query"},
      {"ping with another key", head("GET", "/ping?coreSha256=a&x=1"), "", 400, "invalid ping query"},
      {"ping key twice", head("GET", "/ping?coreSha256=a&coreSha256=a"), "", 400, "invalid ping query"},
      {"start without length", head("POST", "/start", {{"transfer-encoding", "chunked"}}), "", 411,
       "request body length is required"},
      {"start too large", head("POST", "/start", {{"content-length", "4097"}}), "", 413,
       "request body exceeds 4096 bytes"},
      {"start far too large", head("POST", "/start", {{"content-length", "99999999999999999999999"}}), "", 413,
       "request body exceeds 4096 bytes"},
      {"start as text", post("/start", kStartBody, {{"content-type", "text/plain"}}), kStartBody, 500,
       "unhandled Helper request rejection"},
      {"start empty body", post("/start", ""), "", 400, "invalid JSON request body"},
      {"start extra member", post("/start", "{\"address\":\"a\",\"sessionId\":\"s\",\"x\":\"y\"}"),
       "{\"address\":\"a\",\"sessionId\":\"s\",\"x\":\"y\"}", 400, "invalid JSON request body"},
      {"start numeric session", post("/start", "{\"address\":\"a\",\"sessionId\":1}"),
       "{\"address\":\"a\",\"sessionId\":1}", 400, "invalid JSON request body"},
      {"stop trailing junk", post("/stop", "{\"sessionId\":\"s\"}x"), "{\"sessionId\":\"s\"}x", 400,
       "invalid JSON request body"},
      {"stop NUL then junk", post("/stop", nulBody), nulBody, 400, "invalid JSON request body"},
  };
  for (const RefusalCase& c : cases) {
    Reply reply = handle(c.head, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    if (c.message.empty()) continue;
    EXPECT_NE(reply.body.find("\"message\":\"" + c.message + "\""), std::string::npos) << c.name << ": " << reply.body;
    EXPECT_EQ(reply.header("content-type"), "application/json") << c.name;
    EXPECT_EQ(reply.body.find("details"), std::string::npos) << c.name;
    // Only the invalid ping query carries the protocol header among refusals.
    EXPECT_EQ(reply.header("x-harbex-helper-protocol").has_value(), c.message == "invalid ping query") << c.name;
    const bool closes = c.status == 403 || c.status == 413;
    EXPECT_EQ(reply.closeConnection, closes) << c.name;
    EXPECT_EQ(reply.header("connection").has_value(), closes) << c.name;
  }
  EXPECT_EQ(core.calls(), std::vector<std::string>{}) << "no refused request reaches the core";
}

TEST_F(HelperRoutesTest, ErrorBodiesAreCompactWithCodeFirst) {
  EXPECT_EQ(handle(head("GET", "/nope")).body, R"({"code":"notFound","message":"Helper endpoint not found"})");
  EXPECT_EQ(errorReply(500, "processLaunchFailed", "No such \"file\"", -2).body,
            R"({"code":"processLaunchFailed","message":"No such \"file\"","details":{"osError":-2}})");
  EXPECT_EQ(errorReply(500, "x", "caf\xC3\xA9\x01\xFF").body, "{\"code\":\"x\",\"message\":\"caf\xC3\xA9\\u0001\xEF\xBF\xBD\"}");
}

TEST_F(HelperRoutesTest, PassesAcceptedRequestsToTheCore) {
  const char* hosts[] = {"localhost:1234", "LOCALHOST", "HarbexHelperService", "127.0.0.1:8080", nullptr};
  for (const char* host : hosts) {
    RequestHead h = head("GET", "/ping?coreSha256=abc");
    if (host) h.headers.emplace_back("host", host);
    Reply reply = handle(h);
    EXPECT_EQ(reply.status, 200) << (host ? host : "no host");
    EXPECT_EQ(reply.header("x-harbex-helper-protocol"), "8");
  }
  handle(head("GET", "/ping/?coreSha256="));
  handle(head("GET", "http://localhost/ping?coreSha256=abs"));

  const std::string exactBody = kStartBody + std::string(4096 - kStartBody.size(), ' ');
  EXPECT_EQ(handle(post("/start", exactBody, {{"content-type", "application/json; charset=utf-8"}}), exactBody).status, 200);
  const std::string arrayBody = "[\"a\",\"" + kSession + "\"]";
  EXPECT_EQ(handle(post("/start", arrayBody), arrayBody).status, 200);
  const std::string stopBody = "{\"sessionId\":\"" + kSession + "\"} \n";
  EXPECT_EQ(handle(post("/stop/", stopBody), stopBody).status, 200);

  std::vector<std::string> expected(5, "ping abc");
  expected.insert(expected.end(), {"ping ", "ping abs", "start a " + kSession, "start a " + kSession, "stop " + kSession});
  EXPECT_EQ(core.calls(), expected);
}

TEST_F(HelperRoutesTest, TurnsAbnormalJobFailuresIntoTheirRoutesReplies) {
  core.throwOnPing = core.throwOnStart = core.throwOnStop = true;
  Reply ping = handle(head("GET", "/ping?coreSha256=x"));
  EXPECT_EQ(ping.status, 409);
  EXPECT_EQ(ping.body, "Helper ping task failed: ping exploded");
  EXPECT_EQ(ping.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(ping.header("x-harbex-helper-protocol"), "8");

  Reply start = handle(post("/start", kStartBody), kStartBody);
  EXPECT_EQ(start.status, 500);
  EXPECT_EQ(start.body, R"({"code":"internalError","message":"Core start task failed: start exploded"})");
  const std::string stopBody = "{\"sessionId\":\"" + kSession + "\"}";
  Reply stop = handle(post("/stop", stopBody), stopBody);
  EXPECT_EQ(stop.body, R"({"code":"internalError","message":"Core stop task failed: stop exploded"})");
  EXPECT_EQ(log.lines(), std::vector<std::string>{}) << "the front writes nothing to the log";
}

TEST_F(HelperRoutesTest, PrintsTheLogAsPlainText) {
  Reply empty = handle(head("GET", "/logs"));
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");
  EXPECT_EQ(empty.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(empty.header("cache-control"), "no-store");
  EXPECT_FALSE(empty.header("x-harbex-helper-protocol"));
  log.appendLogLine("one");
  log.appendLogLine("two");
  EXPECT_EQ(handle(head("GET", "/logs/")).body, "one\ntwo");
}

TEST_F(HelperRoutesTest, AsksForTheBodyOnlyWithinTheLimit) {
  auto decision = routes.onHead(post("/start", std::string(4096, ' ')));
  ASSERT_TRUE(std::holds_alternative<BodyNeeded>(decision));
  EXPECT_EQ(std::get<BodyNeeded>(decision).route, RouteId::Start);
  EXPECT_TRUE(std::holds_alternative<Reply>(routes.onHead(post("/start", std::string(4097, ' ')))));
  EXPECT_TRUE(std::holds_alternative<Dispatch>(routes.onHead(head("GET", "/logs"))));
}

}  // namespace
}  // namespace ovhelper
