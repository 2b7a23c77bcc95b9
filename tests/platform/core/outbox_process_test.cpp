// A program that stops reading the pipe: the core keeps what it queues bounded, answers every
// call sent meanwhile once reading goes on, and what it sent still tells each connection whole.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core_process.h"
#include "platform/core/lib/control/outbox.h"

namespace ovcoretest {
namespace outbox_process {
namespace {

// A CONNECT tunnel by name (the core resolves it: a DNS record and debug lines) that carries one
// round trip and ends; false when it failed.
bool roundTrip(uint16_t proxyPort, uint16_t to) {
  const int fd = connectTo("127.0.0.1", proxyPort);
  if (fd < 0) return false;
  sendAll(fd, "CONNECT localhost:" + std::to_string(to) + " HTTP/1.1\r\n\r\n");
  const bool carried = readHead(fd).find(" 200 ") != std::string::npos && (sendAll(fd, "ping"), readSome(fd, 4) == "ping");
  close(fd);
  return carried;
}

TEST(OutboxProcess, AReaderThatStallsGetsEveryReplyAfterAndTheCoreQueuesABoundedAmount) {
  constexpr int kConnections = 3000, kCalls = 200;
  EchoHub hub;
  CoreProcess core;
  const uint16_t port = freePort();
  core.serve("log-level: debug\nrules:\n  - MATCH,DIRECT\n", port);
  core.result("log.start");

  core.holdReading();
  std::vector<std::string> sent;
  for (int i = 0; i < kConnections; ++i) {
    ASSERT_TRUE(roundTrip(port, hub.port())) << "connection " << i;
    if (i % (kConnections / kCalls) == 0) sent.push_back(core.send(i % 2 ? "connection.count" : "traffic.total"));
  }
  // Each connection's close is counted in the next second's traffic event.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const uint64_t readBefore = core.eventBytes();
  core.resumeReading();

  for (const std::string& id : sent) {
    const Json reply = core.nextReply("the calls sent while nothing was read");
    EXPECT_EQ(reply.value("id", ""), id);
    EXPECT_FALSE(reply.contains("error")) << reply.dump();
  }
  EXPECT_EQ(core.result("connection.count"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  // Told in order: a connection's record before its counts, its close with the bytes it carried;
  // none is counted that was not told.
  std::set<std::string> told, closed;
  uint64_t trafficBytes = 0;
  for (const Json& event : core.connectionEvents()) {
    if (event["type"] == "request") {
      told.insert(event["data"]["id"].get<std::string>());
      continue;
    }
    trafficBytes += event.dump().size() + 40;
    for (const Json& item : event["data"]) {
      const std::string id = item["id"];
      ASSERT_TRUE(told.count(id)) << "counts of a connection never told: " << item.dump();
      if (item["closed"] == true) {
        EXPECT_TRUE(closed.insert(id).second) << "closed twice: " << id;
        EXPECT_EQ(item["download"], 4) << item.dump();
        EXPECT_EQ(item["upload"], 4) << item.dump();
      }
    }
  }
  EXPECT_EQ(closed, told) << "every connection told is told closed";
  EXPECT_GT(told.size(), 0u);

  // Left out past the bounds, and said so once reading went on.
  bool reported = false;
  for (const std::string& line : core.logLines()) reported = reported || line.find("fell behind reading events") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_LT(told.size(), size_t(kConnections)) << "every record was kept: the stall was too short to show a bound";
  // What waited for the reader: the bounded events, the merged counts, and what the pipe's
  // buffers held (at most a few hundred KiB each way on Linux).
  const uint64_t waited = core.eventBytes() - readBefore;
  EXPECT_LT(waited, ovplat::core::Outbox::kEventBytes + trafficBytes + 1024 * 1024) << "traffic " << trafficBytes;
}

}  // namespace
}  // namespace outbox_process
}  // namespace ovcoretest
