// The mixed port's parts that decide on hostile input without the network: the strict reading
// of an HTTP head, the credentials' compare and throttle, the connection caps, and the relay's
// buffer.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "platform/core/lib/inbound/auth_guard.h"
#include "platform/core/lib/inbound/http_head.h"
#include "platform/core/lib/inbound/listener_limits.h"
#include "platform/core/lib/relay/relay_buffer.h"
#include "platform/core/lib/control/tracker.h"

namespace ovcoretest {
namespace {

using namespace ovplat::core;
using namespace std::chrono_literals;

// Each head is given without the blank line that would close it. A refusal must also leave its
// reason in error.
TEST(RequestHeadReading, RefusesHeadsTwoReadersCouldFrameDifferently) {
  const std::string get = "GET http://a.test/ HTTP/1.1\r\nHost: a.test\r\n";
  struct Case {
    const char* what;
    std::string head;
    bool accepted;
  };
  // The NUL case passes the length 30, since a string built from the bare literal would stop at
  // the NUL after 18 bytes and test an unended line instead. The control byte's literal is split
  // because \x01b would be read as one hex escape.
  const std::vector<Case> cases = {
      {"plain GET", get, true},
      {"CONNECT", "CONNECT a.test:443 HTTP/1.1\r\nHost: a.test:443\r\n", true},
      {"a body by length", get + "Content-Length: 5\r\n", true},
      {"one length written twice", get + "Content-Length: 5, 5\r\nContent-Length: 5\r\n", true},
      {"chunked", get + "Transfer-Encoding: gzip, chunked\r\n", true},
      {"length beside chunked", get + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", false},
      {"chunked beside length", get + "Transfer-Encoding: chunked\r\nContent-Length: 0\r\n", false},
      {"differing lengths", get + "Content-Length: 5\r\nContent-Length: 6\r\n", false},
      {"differing lengths in one", get + "Content-Length: 5, 6\r\n", false},
      {"a signed length", get + "Content-Length: +5\r\n", false},
      {"an empty length", get + "Content-Length: \r\n", false},
      {"chunked not last", get + "Transfer-Encoding: chunked, gzip\r\n", false},
      {"chunked twice", get + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", false},
      {"chunked in HTTP/1.0", "POST http://a.test/ HTTP/1.0\r\nTransfer-Encoding: chunked\r\n", false},
      {"bare LF in the target", "GET http://a.test/a\nb HTTP/1.1\r\nHost: a.test\r\n", false},
      {"bare LF ending a header", "GET http://a.test/ HTTP/1.1\r\nHost: a.test\nX: y\r\n", false},
      {"bare CR in a value", get + "X: a\rb\r\n", false},
      {"space in the target", "GET http://a.test/a b HTTP/1.1\r\n", false},
      {"NUL in the target", std::string("GET http://a.test/\0 HTTP/1.1\r\n", 30), false},
      {"two spaces", "GET  http://a.test/ HTTP/1.1\r\n", false},
      {"no version", "GET http://a.test/\r\n", false},
      {"another version", "GET http://a.test/ HTTP/2.0\r\n", false},
      {"space before the colon", get + "Content-Length : 5\r\n", false},
      {"folded line", get + "X: a\r\n b\r\n", false},
      {"no colon", get + "Nothing\r\n", false},
      {"control byte in a value", get + "X: a\x01" "b\r\n", false},
      {"unended last line", "GET http://a.test/ HTTP/1.1\r\nHost: a", false},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto head = parseRequestHead(c.head, error);
    EXPECT_EQ(head.has_value(), c.accepted) << c.what << ": " << error;
    if (!c.accepted) {
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
}

TEST(RequestHeadReading, KeepsTheHeadersAsWrittenWithoutTheSpacesAround) {
  std::string error;
  // X-One has two spaces before its value and a space and a tab behind it: those go, the space
  // inside stays, which gives "a b".
  const auto head = parseRequestHead("POST http://a.test/p?q HTTP/1.0\r\nX-One:  a b \t\r\nx-TWO:\r\n", error);
  ASSERT_TRUE(head) << error;
  EXPECT_EQ(head->method, "POST");
  EXPECT_EQ(head->target, "http://a.test/p?q");
  EXPECT_EQ(head->version, "HTTP/1.0");
  ASSERT_EQ(head->headers.size(), 2u);
  EXPECT_EQ(head->headers[0], (std::pair<std::string, std::string>{"X-One", "a b"}));
  // A header without a value gives an empty string and an absent one gives nothing, so a caller
  // can tell them apart. The name is found whatever its case: x-TWO answers to x-two.
  EXPECT_EQ(head->header("x-two"), "");
  EXPECT_FALSE(head->header("x-three"));
}

TEST(RequestHeadReading, HostNamesAreOneTo253BytesWithoutNul) {
  EXPECT_TRUE(validHostName("a"));
  EXPECT_TRUE(validHostName(std::string(253, 'a')));
  EXPECT_FALSE(validHostName(std::string(254, 'a')));
  EXPECT_FALSE(validHostName(std::string(40000, 'a')));
  EXPECT_FALSE(validHostName(""));
  // Without the length 3 the string would be just "a", which is valid.
  EXPECT_FALSE(validHostName(std::string("a\0b", 3)));
}

TEST(Credentials, OnlyTheExactPairMatches) {
  const std::map<std::string, std::string> accounts = {{"user", "secret"}, {"other", ""}};
  struct Case {
    std::string user, password;
    bool matches;
  };
  // The 7 in the NUL case keeps the trailing zero byte; without it the password would equal
  // "secret" and match.
  const std::vector<Case> cases = {
      {"user", "secret", true},   {"other", "", true},          {"user", "secre", false},
      {"user", "secretx", false}, {"user", "Secret", false},    {"User", "secret", false},
      {"user", "", false},        {"", "secret", false},        {"other", "secret", false},
      {"user", std::string("secret\0", 7), false},              {"nobody", "secret", false},
  };
  for (const auto& c : cases) EXPECT_EQ(credentialsMatch(accounts, c.user, c.password), c.matches) << c.user << ":" << c.password;
  // With no accounts at all even the empty pair is refused.
  EXPECT_FALSE(credentialsMatch({}, "", ""));
}

TEST(AuthThrottleTurns, EachFailureDoublesTheWaitUpToItsBound) {
  AuthThrottle throttle;
  const auto t0 = AuthThrottle::Clock::time_point{} + 1h;
  EXPECT_EQ(throttle.admit("a", t0), AuthThrottle::Clock::duration::zero());
  // Failures one after another, each next attempt made at once: 200, 400, 800 ... at most 5000 ms.
  auto now = t0;
  std::vector<std::chrono::milliseconds> waits;
  // The wait is 200 ms doubled for each earlier failure: the sixth would be 200 * 32 = 6400 ms and
  // is cut to 5000, and the seventh shows that it stays there.
  for (int i = 0; i < 7; ++i) {
    throttle.failed("a", now);
    const auto wait = throttle.admit("a", now);
    ASSERT_TRUE(wait) << i;
    waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(*wait));
    now += *wait;  // checked at its turn, and wrong again
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{200ms, 400ms, 800ms, 1600ms, 3200ms, 5000ms, 5000ms}));
  // Another source is not held up; a success forgets the failures.
  EXPECT_EQ(throttle.admit("b", now), AuthThrottle::Clock::duration::zero());
  throttle.succeeded("a");
  EXPECT_EQ(throttle.admit("a", now), AuthThrottle::Clock::duration::zero());
}

TEST(AuthThrottleTurns, ParallelAttemptsQueueAndThoseTooFarOffAreRefused) {
  AuthThrottle throttle;
  const auto now = AuthThrottle::Clock::time_point{} + 1h;
  for (int i = 0; i < 3; ++i) throttle.failed("a", now);  // 800 ms per turn from now on
  std::vector<std::optional<std::chrono::milliseconds>> waits;
  // Nine attempts at the same instant line up, each one turn of 800 ms behind the one before. The
  // sixth gets 4800 ms; the seventh would wait 5600 ms and gets an empty result, a refusal,
  // instead of a place in the queue.
  for (int i = 0; i < 9; ++i) {
    const auto wait = throttle.admit("a", now);
    waits.push_back(wait ? std::optional(std::chrono::duration_cast<std::chrono::milliseconds>(*wait)) : std::nullopt);
  }
  const std::vector<std::optional<std::chrono::milliseconds>> expected = {
      800ms, 1600ms, 2400ms, 3200ms, 4000ms, 4800ms, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(waits, expected);
}

TEST(AuthThrottleTurns, OldFailuresAreForgotten) {
  AuthThrottle throttle;
  const auto now = AuthThrottle::Clock::time_point{} + 1h;
  for (int i = 0; i < 5; ++i) throttle.failed("a", now);
  // Five failures would mean a wait of 200 * 16 = 3200 ms; once more than kForget has passed there
  // is none, with no succeeded() call in between.
  EXPECT_EQ(throttle.admit("a", now + AuthThrottle::kForget + 1h), AuthThrottle::Clock::duration::zero());
}

// The caps by time: what is quiet (no bytes yet, or none within the busy window) makes room, the
// quietest first; busy tunnels never do.
TEST(ConnectionCaps, TheQuietestMakesRoomAndBusyOnesStay) {
  using ovplat::core::Connection;
  using ovplat::core::ConnectionCounter;
  // Never run: it is only needed to build the unopened sockets. Declared before conns, so it
  // outlives them.
  boost::asio::io_context io;
  // A busy window of 1000 ms, at most three connections in total and at most two quiet ones.
  const ovplat::core::ListenerLimits limits{std::chrono::milliseconds(1000), 3, 2};
  auto counter = std::make_shared<ConnectionCounter>();
  std::vector<std::shared_ptr<Connection>> conns;
  std::vector<std::unique_ptr<ConnectionCounter::Slot>> slots;
  std::vector<int> closed;
  const auto t0 = ConnectionCounter::Clock::time_point{} + 1h;
  // Asks for a place at t0 + at; false means refused. A refused attempt also adds to conns and
  // slots, so the indices of both stay equal: the takes below are 0 to 6, and 5 is the refused
  // one.
  auto take = [&](ConnectionCounter::Clock::duration at) {
    conns.push_back(std::make_shared<Connection>(boost::asio::ip::tcp::socket(io)));
    const int index = int(conns.size()) - 1;
    // The close callback only notes the index. slots[0] is still held when total() gives 3 further
    // down, so a connection told to close stops counting before its slot is destroyed.
    slots.push_back(ConnectionCounter::take(counter, conns.back(), [&closed, index] { closed.push_back(index); }, limits, t0 + at));
    return slots.back() != nullptr;
  };
  EXPECT_TRUE(take(0ms));
  EXPECT_TRUE(take(10ms));
  EXPECT_TRUE(take(20ms));  // a third quiet one: the first makes room
  EXPECT_EQ(closed, std::vector<int>{0});
  conns[1]->upload += 10;   // busy from the next look on
  EXPECT_TRUE(take(500ms)); // one quiet (2) beside a busy one: within both caps
  EXPECT_EQ(closed, std::vector<int>{0});
  EXPECT_EQ(counter->total(), 3u);
  EXPECT_TRUE(take(600ms)); // full: the quietest (2, the older of 2 and 3) goes, the busy one stays
  EXPECT_EQ(closed, (std::vector<int>{0, 2}));
  // Bytes in either direction make a connection busy. With 1, 3 and 4 all busy there is none to
  // close, so the newcomer gets no slot and closed stays as it was.
  for (const int i : {3, 4}) conns[size_t(i)]->download += 5;
  conns[1]->upload += 10;
  EXPECT_FALSE(take(700ms)) << "every held connection carries bytes";
  EXPECT_EQ(closed, (std::vector<int>{0, 2}));
  // A place given back counts at once; past the busy window the two left are quiet again, so
  // the quiet cap takes the older.
  slots[3].reset();
  EXPECT_EQ(counter->total(), 2u);
  // Connections 1 and 4 are left, last seen busy at 700 ms, which is 2300 ms ago. The newcomer
  // makes three quiet ones: within the total of three, but over the quiet cap of two.
  EXPECT_TRUE(take(3000ms));
  EXPECT_EQ(closed, (std::vector<int>{0, 2, 1}));
}

TEST(RelayBufferSizes, GrowsWhileReadsFillItAndShrinksWhenTheyDoNot) {
  RelayBuffer buffer;
  EXPECT_FALSE(buffer.holding());
  std::vector<size_t> sizes;
  // Each pass fills the whole buffer, so the next one is twice as large: 16384 doubles four times
  // to 262144, and the sixth pass shows the upper bound.
  for (int i = 0; i < 6; ++i) {
    const auto into = buffer.get();
    sizes.push_back(into.size());
    buffer.used(into.size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{16384, 32768, 65536, 131072, 262144, 262144}));
  // Mapped pages are written and read like any others.
  auto into = buffer.get();
  static_cast<char*>(into.data())[into.size() - 1] = 'x';
  EXPECT_EQ(static_cast<char*>(into.data())[into.size() - 1], 'x');
  // A small read out of 262144 halves the size once; it does not drop straight to what was read.
  buffer.used(100);
  EXPECT_EQ(buffer.get().size(), 131072u);
  buffer.used(40000);  // a third of it: kept
  EXPECT_EQ(buffer.get().size(), 131072u);
  // Gives the memory back but keeps the size reached, so the next get() has 131072 again.
  buffer.release();
  EXPECT_FALSE(buffer.holding());
  EXPECT_EQ(buffer.get().size(), 131072u);
  // From 131072 three halvings lead to the 16384 it began with; the further calls show that it
  // does not go below kMinSize.
  for (int i = 0; i < 8; ++i) buffer.used(1);
  EXPECT_EQ(buffer.get().size(), size_t(RelayBuffer::kMinSize));
}

}  // namespace
}  // namespace ovcoretest
