// A VMess or VLESS server that does not know the user answers nothing and closes: the
// connection ends with the failure "handshake" naming the proxy, and a log line says so.

#include <gtest/gtest.h>

#include <unistd.h>

#include "v2ray_fixture.h"

namespace ovcoretest {
namespace {

TEST_F(CoreTest, AnUnknownUserEndsInAHandshakeFailureNamingTheProxy) {
  for (const std::string protocol : {"vmess", "vless"}) {
    SCOPED_TRACE(protocol);
    V2Inbound in;
    in.protocol = protocol;
    const uint16_t serverPort = freePort();
    Process server = startV2ray(dir, serverPort, in);
    pipe.result("log.start");
    const std::string profile = profileThrough("{name: v2, type: " + protocol + ", server: 127.0.0.1, port: " + std::to_string(serverPort) +
                                               ", uuid: 5d8e3b9c-6f1a-4c6e-9a7e-1f0e2d3c4b5a" + (protocol == "vmess" ? ", cipher: auto}" : "}"));
    if (protocol == "vmess") setup(profile);
    else
      pipe.result("config.setup", {{"base", {{"path", dir.write("p2.yaml", profile)}, {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
    EchoServer echo;
    const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(echo.port()));
    ASSERT_GE(fd, 0) << status;
    EXPECT_EQ(ovcoretest::exchange(fd, std::string(16384, 'x')), "");
    close(fd);
    // The closed connection's last traffic entry carries the failure.
    Json failure;
    for (int i = 0; i < 10 && failure.is_null(); ++i)
      for (const auto& entry : pipe.event("requestTraffic"))
        if (entry.value("closed", false) && entry.contains("failure")) failure = entry["failure"];
    ASSERT_FALSE(failure.is_null());
    EXPECT_EQ(failure["kind"], "handshake");
    EXPECT_EQ(failure["message"].get<std::string>().rfind("v2 refused the handshake", 0), 0u) << failure;
    bool logged = false;
    for (const auto& line : pipe.takeEvents("log"))
      logged |= line["Payload"].get<std::string>().find("via v2 failed: v2 refused the handshake") != std::string::npos;
    EXPECT_TRUE(logged);
    pipe.result("log.stop");
  }
}

}  // namespace
}  // namespace ovcoretest
