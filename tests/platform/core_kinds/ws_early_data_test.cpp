// WebSocket early data as a later server takes it (v2ray 4.34 has none): the upgrade waits for
// the first bytes and carries up to "max-early-data" of them base64url-coded in the named
// header, or after the path when none is named; the rest follows in the first frame. Checked
// with a loopback peer that records the upgrade, since the request head VLESS sends is known.

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <mutex>

#include "core_fixture.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/vless/vless.h"
#include "platform/core/lib/outbound/vmess/vmess.h"
#include "platform/core/lib/outbound/transport/ws_transport.h"

namespace ovcoretest {
namespace {

struct Seen {
  std::mutex mutex;
  std::string head, firstFrame;
  bool done = false;
};

std::string headerValue(const std::string& head, const std::string& name) {
  const auto at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  const size_t from = at + name.size() + 4;
  return head.substr(from, head.find("\r\n", from) - from);
}

std::string fromBase64Url(std::string text) {
  for (auto& c : text) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  while (text.size() % 4) text += '=';
  return ovplat::core::base64Decode(text);
}

// Answers the upgrade, then records the first frame's payload, unmasked.
void servePeer(const std::shared_ptr<Seen>& seen, int fd) {
  const std::string head = readHead(fd);
  {
    std::lock_guard lock(seen->mutex);
    seen->head = head;
  }
  sendAll(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                  ovplat::core::wsAccept(headerValue(head, "Sec-WebSocket-Key")) + "\r\n\r\n");
  std::string frame;
  const std::string start = readSome(fd, 2);
  if (start.size() == 2) {
    const size_t length = uint8_t(start[1]) & 0x7f;  // the rest of a request head is short
    const std::string mask = readSome(fd, 4), payload = readSome(fd, length);
    for (size_t i = 0; i < payload.size(); ++i) frame += char(payload[i] ^ mask[i % 4]);
  }
  std::lock_guard lock(seen->mutex);
  seen->firstFrame = frame;
  seen->done = true;
}

TEST_F(CoreTest, WebSocketEarlyDataRidesTheUpgrade) {
  struct Case {
    const char* what;
    std::string wsOpts;
    size_t early;
    bool inPath;
  };
  const std::string uuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
  const Case cases[] = {
      {"whole head in the header", "{path: /e, max-early-data: 2048, early-data-header-name: Sec-WebSocket-Protocol}", 2048, false},
      {"first bytes in the header", "{path: /e, max-early-data: 10, early-data-header-name: Sec-WebSocket-Protocol}", 10, false},
      {"after the path", "{path: /e, max-early-data: 2048}", 2048, true},
      {"none", "{path: /e}", 0, false},
  };
  bool started = false;
  for (const Case& c : cases) {
    auto seen = std::make_shared<Seen>();
    LoopbackServer peer([seen](int fd) { servePeer(seen, fd); });
    const std::string profile = "proxies:\n  - {name: v2, type: vless, server: 127.0.0.1, port: " + std::to_string(peer.port()) + ", uuid: " + uuid +
                                ", network: ws, ws-opts: " + c.wsOpts + "}\nrules:\n  - MATCH,v2\n";
    if (!started) setup(profile);
    else pipe.result("config.setup", {{"base", {{"path", dir.write("again.yaml", profile)}, {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
    started = true;
    const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(sink.port()));
    ASSERT_GE(fd, 0) << status;
    std::string head, frame;
    for (int i = 0; i < 200 && head.empty(); ++i) {
      usleep(10000);
      std::lock_guard lock(seen->mutex);
      head = seen->head;
    }
    close(fd);  // the peer's read of a frame ends with the tunnel
    for (bool done = false; !done; usleep(10000)) {
      std::lock_guard lock(seen->mutex);
      done = seen->done;
      frame = seen->firstFrame;
    }
    const std::string request = ovplat::core::vless::requestHead(*ovplat::core::parseUuid(uuid), 1, "127.0.0.1", sink.port());
    const size_t early = std::min(c.early, request.size());
    const std::string line = head.substr(0, head.find("\r\n"));
    const std::string path = line.substr(4, line.rfind(' ') - 4);
    if (c.inPath) {
      EXPECT_EQ(path.substr(0, 2), "/e") << c.what;
      EXPECT_EQ(fromBase64Url(path.substr(2)), request.substr(0, early)) << c.what;
      EXPECT_EQ(path.find_first_of("+/=", 1), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(path, "/e") << c.what;
      EXPECT_EQ(fromBase64Url(headerValue(head, "Sec-WebSocket-Protocol")), request.substr(0, early)) << c.what;
    }
    EXPECT_EQ(frame, request.substr(early)) << c.what;
    waitUntilNoConnections();
  }
}

}  // namespace
}  // namespace ovcoretest
