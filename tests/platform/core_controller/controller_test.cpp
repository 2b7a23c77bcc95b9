// The external controller against real clients on loopback: curl for the plain routes and the
// chunked streams, Debian's python3-websocket for the WebSocket streams, and raw sockets for a
// flood of clients that never finish their request head.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "controller_fixture.h"

namespace ovcoretest {
namespace {

// Drives one running core from two sides: requests go in through the external controller's port,
// and the results are compared with what the program's own pipe reports, so both must act on the
// same state. Each test begins with the fixture's start, which writes a profile holding the select
// group pick with members a and b on a closed port, a REJECT rule and a final MATCH,DIRECT. The
// exception is the last test, which only feeds configurations to setupRefusal. The tests check who
// is answered, what routes change and refuse, how streams are framed, and how many unfinished
// clients are kept.
TEST_F(ControllerTest, TheSecretTheOriginAndPreflightsDecideWhoIsAnswered) {
  start("s3cret", kCors);
  const std::string listed = "Origin: " + kListed;
  const std::string preflightOf = "Access-Control-Request-Method: PUT";
  struct Case {
    const char* what;
    std::string method, path;
    std::vector<std::string> headers;
    int status;
    std::string allowed;  // the answer's Access-Control-Allow-Origin; "-": none
  };
  // The expected statuses fix an order of checks. An origin that is not listed gets 403 even with
  // the right secret, while a listed page without the secret gets 401 and still carries its
  // allowed origin, so its script can read the refusal. The two wrong secrets differ on purpose:
  // s3cres has the right length and a wrong last byte, s3cretX begins with the whole secret. A
  // listed preflight gets 204 without the secret because browsers send preflights without the
  // Authorization header.
  const std::vector<Case> cases = {
      {"no header", "GET", "/version", {}, 401, "-"},
      {"a wrong secret", "GET", "/version", {"Authorization: Bearer s3cres"}, 401, "-"},
      {"the secret as a prefix", "GET", "/version", {"Authorization: Bearer s3cretX"}, 401, "-"},
      {"the secret without Bearer", "GET", "/version", {"Authorization: s3cret"}, 401, "-"},
      {"the secret", "GET", "/version", {kBearer}, 200, "-"},
      {"the secret as a token on a route", "GET", "/proxies?token=s3cret", {}, 401, "-"},
      {"the secret as a token on a stream's plain GET", "GET", "/traffic?token=s3cret", {}, 401, "-"},
      {"a page's origin with the secret", "GET", "/version", {kBearer, "Origin: https://example.test"}, 403, "-"},
      {"a sandboxed page's origin", "GET", "/proxies", {kBearer, "Origin: null"}, 403, "-"},
      {"a page's fetch metadata", "GET", "/proxies", {kBearer, "Sec-Fetch-Site: cross-site"}, 403, "-"},
      {"another port of a listed host", "GET", "/proxies", {kBearer, "Origin: http://127.0.0.1:8081"}, 403, "-"},
      {"a listed origin as a name's prefix", "GET", "/proxies", {kBearer, listed + ".example.test"}, 403, "-"},
      {"a preflight", "OPTIONS", "/proxies", {"Origin: https://example.test", preflightOf}, 403, "-"},
      {"a preflight without an origin", "OPTIONS", "/proxies", {kBearer}, 405, "-"},
      {"a listed page with the secret", "GET", "/proxies", {kBearer, listed, "Sec-Fetch-Site: same-site"}, 200, kListed},
      {"a listed page without it", "GET", "/proxies", {listed}, 401, kListed},
      {"a listed page with the token", "GET", "/proxies?token=s3cret", {listed}, 401, kListed},
      {"an entry written in capitals", "GET", "/version", {kBearer, "Origin: https://dash.example.test"}, 200, "https://dash.example.test"},
      {"a listed page's preflight", "OPTIONS", "/proxies/pick", {listed, preflightOf, "Access-Control-Request-Headers: authorization,content-type"}, 204, kListed},
      {"a listed page's preflight for the private network", "OPTIONS", "/proxies", {listed, preflightOf, "Access-Control-Request-Private-Network: true"}, 403, kListed},
      {"a listed page's OPTIONS that is no preflight", "OPTIONS", "/proxies", {listed}, 405, kListed},
      {"an unknown route", "GET", "/nothing", {kBearer}, 404, "-"},
      {"a broken escape", "GET", "/proxies/%zz", {kBearer}, 400, "-"},
  };
  for (const auto& c : cases) {
    const std::string answer = curl(c.method, c.path, c.headers);
    EXPECT_EQ(status(answer), c.status) << c.what;
    // header() gives "-" for a missing header, so the table's "-" demands absence and any other
    // value an exact match.
    EXPECT_EQ(header(answer, "Access-Control-Allow-Origin"), c.allowed) << c.what;
    // An answer that names an origin depends on the request's Origin, so Vary must say so, on
    // refusals too; otherwise a cache could hand one page's answer to another.
    EXPECT_EQ(header(answer, "Vary"), c.allowed == "-" ? "-" : "Origin") << c.what;
    EXPECT_EQ(answer.find("Access-Control-Allow-Credentials"), std::string::npos) << c.what;
    // This holds even for the case that asks for the private network, since kCors alone does not
    // set allow-private-network.
    EXPECT_EQ(answer.find("Access-Control-Allow-Private-Network"), std::string::npos) << c.what;
  }
  // What the listed page's preflight allows: the controller's methods and the secret's header.
  const std::string allowed = curl("OPTIONS", "/proxies/pick", {listed, preflightOf});
  // The request named no headers it wants to send, yet both lists come back in full.
  EXPECT_EQ(header(allowed, "Access-Control-Allow-Methods"), "GET, PUT, PATCH, DELETE");
  EXPECT_EQ(header(allowed, "Access-Control-Allow-Headers"), "Authorization, Content-Type");
}

TEST_F(ControllerTest, WithoutASecretOnlyLoopbackUnderAnAddressHostIsAnswered) {
  // kCors ends inside its mapping with a newline, so this line, indented by two spaces, becomes
  // one more key of external-controller-cors.
  start("", kCors + "  allow-private-network: true\n");
  const std::string listed = "Origin: " + kListed;
  EXPECT_EQ(status(curl("GET", "/version", {})), 200);
  // The Host's port is 1, not the controller's: only the name part decides here.
  EXPECT_EQ(status(curl("GET", "/version", {"Host: localhost:1"})), 200);
  // A page whose name was rebound to 127.0.0.1 sends its own name as the Host, and its origin.
  EXPECT_EQ(status(curl("GET", "/version", {"Host: rebound.example.test"})), 403);
  // A listed origin does not make up for a foreign Host; both have to pass.
  EXPECT_EQ(status(curl("GET", "/version", {"Host: rebound.example.test", listed})), 403);
  // Matching the controller's own port does not make an origin acceptable, and on the next line
  // neither does being on loopback: it has to be in the list.
  EXPECT_EQ(status(curl("GET", "/version", {"Origin: http://rebound.example.test:" + std::to_string(controllerPort)})), 403);
  EXPECT_EQ(status(curl("GET", "/version", {"Origin: http://127.0.0.1:1"})), 403);
  const std::string page = curl("GET", "/version", {listed});
  EXPECT_EQ(status(page), 200);
  EXPECT_EQ(header(page, "Access-Control-Allow-Origin"), kListed);
  // Chromium's question before a public site's page reaches this network, allowed here.
  const std::string farther = curl("OPTIONS", "/version", {listed, "Access-Control-Request-Method: GET",
                                                           "Access-Control-Request-Private-Network: true"});
  EXPECT_EQ(status(farther), 204);
  EXPECT_EQ(header(farther, "Access-Control-Allow-Private-Network"), "true");
  // The program's live update closes the controller, and opens it again with a secret: the
  // list stays.
  pipe.result("config.update", {{"external-controller", ""}});
  // curl writes 000 as the status when it got no answer, which status() reads as 0.
  EXPECT_EQ(status(curl("GET", "/version", {})), 0);
  pipe.result("config.update", {{"external-controller", "127.0.0.1:" + std::to_string(controllerPort)}, {"secret", "later"}});
  // The same request got 200 before the update, so the secret sent along with the address is in
  // force once the controller is open again.
  EXPECT_EQ(status(curl("GET", "/version", {})), 401);
  EXPECT_EQ(status(curl("GET", "/version", {"Authorization: Bearer later"})), 200);
  EXPECT_EQ(header(curl("GET", "/version", {"Authorization: Bearer later", listed}), "Access-Control-Allow-Origin"), kListed);
  // call rather than result, because the error reply itself is what is examined.
  EXPECT_EQ(pipe.call("config.update", {{"external-controller", "somewhere"}})["error"]["code"], "invalid_arguments");
}

TEST_F(ControllerTest, ASelectionMadeHereIsWhatTheProgramSees) {
  start("s3cret");
  EXPECT_EQ(status(curl("PUT", "/proxies/pick", {kBearer}, R"({"name":"b"})")), 204);
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["pick"]["now"], "b");
  const Json group = body(curl("GET", "/proxies/pick", {kBearer}));
  EXPECT_EQ(group["now"], "b");
  EXPECT_EQ(group["all"], Json::array({"a", "b"}));
  struct Refused {
    std::string path, body;
    int status;
  };
  // Bad names and bodies for an existing group give 400, an absent group 404. Most of them name no
  // valid member, and the check after the loop shows that b, chosen above, is still selected.
  for (const auto& r : std::vector<Refused>{{"/proxies/pick", R"({"name":"nobody"})", 400},
                                            {"/proxies/pick", "not json", 400},
                                            {"/proxies/pick", R"({"other":"a"})", 400},
                                            {"/proxies/absent", R"({"name":"a"})", 404}})
    EXPECT_EQ(status(curl("PUT", r.path, {kBearer}, r.body)), r.status) << r.path << " " << r.body;
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["pick"]["now"], "b");
  EXPECT_EQ(status(curl("GET", "/proxies/nobody", {kBearer})), 404);
  // DIRECT is not among the profile's proxies, but the list includes it.
  EXPECT_TRUE(body(curl("GET", "/proxies", {kBearer}))["proxies"].contains("DIRECT"));
}

TEST_F(ControllerTest, ConfigsRulesDelaysAndConnections) {
  start("s3cret");
  EXPECT_EQ(body(curl("GET", "/configs", {kBearer}))["mixed-port"], port);
  EXPECT_EQ(status(curl("PATCH", "/configs", {kBearer}, R"({"mode":"global"})")), 204);
  EXPECT_EQ(body(curl("GET", "/configs", {kBearer}))["mode"], "global");
  // A valid mode stands beside a key the route does not take, so applying keys one by one would
  // leave the mode at rule.
  const std::string refused = curl("PATCH", "/configs", {kBearer}, R"({"mode":"rule","external-ui":"x"})");
  EXPECT_EQ(status(refused), 400);
  EXPECT_NE(refused.find("external-ui"), std::string::npos);
  EXPECT_EQ(body(curl("GET", "/configs", {kBearer}))["mode"], "global");  // nothing of a refused patch applies
  EXPECT_EQ(status(curl("PATCH", "/configs", {kBearer}, R"({"mode":"sideways"})")), 400);

  const Json rules = body(curl("GET", "/rules", {kBearer}))["rules"];
  // ASSERT, as the next line indexes the array; the two rules are those start writes, in the
  // profile's order.
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0]["payload"], "gone.test");

  const std::string sinkTest = "/proxies/DIRECT/delay?timeout=3000&url=" + sinkUrl("127.0.0.1", "/");
  // A missing delay reads as -1 and fails, while 0 passes.
  EXPECT_GE(body(curl("GET", sinkTest, {kBearer})).value("delay", -1), 0);
  EXPECT_EQ(status(curl("GET", "/proxies/DIRECT/delay?timeout=3000", {kBearer})), 400);  // no url
  // The query now holds timeout twice, 3000 and then 0, and is refused.
  EXPECT_EQ(status(curl("GET", sinkTest + "&timeout=0", {kBearer})), 400);
  // Both members lead to a closed port: neither has a delay.
  const std::string groupTest = "/group/pick/delay?timeout=2000&url=" + sinkUrl("127.0.0.1", "/");
  EXPECT_EQ(body(curl("GET", groupTest, {kBearer})), Json::object());
  // The failed test is still recorded in the member's history, as a delay of 0.
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["a"]["history"].back()["delay"], 0);

  // The tunnel is kept open and idle so that the list below has exactly one connection to delete.
  const auto [fd, line] = tunnel(port, "127.0.0.1:" + std::to_string(sink.port()));
  ASSERT_NE(line.find("200"), std::string::npos);
  const Json open = body(curl("GET", "/connections", {kBearer}))["connections"];
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(status(curl("DELETE", "/connections/" + open[0]["id"].get<std::string>(), {kBearer})), 204);
  // Nothing was sent through the tunnel, so the read ends empty once the core has closed its side.
  EXPECT_EQ(readAll(fd), "");  // closed by the core
  close(fd);
  waitUntilNoConnections();
}

TEST_F(ControllerTest, StreamsComeAsChunkedLinesAndOverWebSocket) {
  start("s3cret");
  // Two seconds of /traffic: a line a second.
  const std::string traffic = programOutput({"curl", "-s", "-N", "--max-time", "2.5", "-H", kBearer, url("/traffic")});
  // 2.5 seconds leave room for two lines even if the first comes only after a full second.
  const size_t lines = std::count(traffic.begin(), traffic.end(), '\n');
  EXPECT_GE(lines, 2u) << traffic;
  EXPECT_NE(traffic.find("\"up\""), std::string::npos);
  EXPECT_EQ(status(curl("GET", "/logs?level=loud", {kBearer})), 400);

  // Each WebSocket stream's first message; /logs after a request through the mixed port, which
  // writes an info line naming its destination.
  const std::string script = R"(
import json, sys, urllib.request, websocket
base, token, proxy, target = sys.argv[1:5]
for path in ["/traffic", "/memory", "/connections?interval=200", "/logs?level=info"]:
    ws = websocket.create_connection(base + path, header=["Authorization: Bearer " + token], suppress_origin=True, timeout=10)
    if path.startswith("/logs"):
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": proxy}))
        opener.open(target, timeout=10).read()
        while True:
            line = json.loads(ws.recv())
            if "ws.test" in line["payload"] or target in line["payload"] or "127.0.0.1" in line["payload"]:
                break
    else:
        line = json.loads(ws.recv())
    print(path.split("?")[0], " ".join(sorted(line.keys())))
    ws.close()
try:
    websocket.create_connection(base + "/traffic", header=["Authorization: Bearer wrong"], suppress_origin=True, timeout=10)
except websocket.WebSocketBadStatusException as e:
    print("wrong secret", e.status_code)
try:
    websocket.create_connection(base + "/traffic", header=["Authorization: Bearer " + token], origin="https://example.test", timeout=10)
except websocket.WebSocketBadStatusException as e:
    print("origin", e.status_code)
)";
  // The arguments after the script fill base, token, proxy and target in that order. The script
  // suppresses the Origin header, which the Python client would otherwise send by itself, except
  // in the last handshake, where a foreign origin is the point. For /logs it connects before
  // making the request, so the line it waits for cannot be written too early.
  const std::string got = programOutput({"/usr/bin/python3", "-c", script, "ws://127.0.0.1:" + std::to_string(controllerPort), "s3cret",
                                  "http://127.0.0.1:" + std::to_string(port), sinkUrl("127.0.0.1", "/ws")});
  EXPECT_EQ(got,
            "/traffic down up\n"
            "/memory inuse oslimit\n"
            "/connections connections downloadTotal uploadTotal\n"
            "/logs payload type\n"
            "wrong secret 401\n"
            "origin 403\n");
}

TEST_F(ControllerTest, AFloodOfSlowHeadsIsBoundedAndTheUserIsStillAnswered) {
  start("s3cret");
  constexpr int kFlood = 1000;
  std::vector<int> flood;
  for (int i = 0; i < kFlood; ++i) {
    const int fd = connectTo("127.0.0.1", controllerPort);
    ASSERT_GE(fd, 0);
    // Without the blank line the head is never complete, so the controller has nothing to answer
    // and can only wait or close.
    sendAll(fd, "GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // and never the blank line
    flood.push_back(fd);
  }
  // Asked while the test still holds all 1000 sockets open: a new client must get in despite them.
  EXPECT_EQ(status(curl("GET", "/version", {kBearer})), 200);
  // The core closed all but its newest few; those are the only ones it still holds.
  int closed = 0;
  for (int fd : flood) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    // A readable socket whose recv gives 0 was closed by the core. One still held has nothing to
    // read, so poll runs out after 2 seconds and it is not counted.
    if (poll(&p, 1, 2000) == 1 && recv(fd, &byte, 1, MSG_DONTWAIT) == 0) ++closed;
    close(fd);
  }
  // At least 936 of the 1000 must have been closed, which leaves at most 64 held.
  EXPECT_GE(closed, kFlood - 64);
}

TEST_F(ControllerTest, AnAddressThatIsNoneIsRefusedByName) {
  EXPECT_NE(setupRefusal("external-controller: nowhere\n").find("external-controller \"nowhere\""), std::string::npos);
  // 99999 is above 65535, the highest port number.
  EXPECT_NE(setupRefusal("external-controller: \"127.0.0.1:99999\"\n").find("external-controller"), std::string::npos);
  // An empty address is accepted even with a secret beside it; setupRefusal then returns no
  // message.
  EXPECT_EQ(setupRefusal("external-controller: \"\"\nsecret: x\n"), "");
}

}  // namespace
}  // namespace ovcoretest
