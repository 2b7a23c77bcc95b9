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
    const Refusal refusal = refusedTunnel(pipe, port, 16384);
    ASSERT_FALSE(refusal.failure.is_null());
    EXPECT_EQ(refusal.failure["kind"], "handshake");
    EXPECT_EQ(refusal.failure["message"].get<std::string>().rfind("v2 refused the handshake", 0), 0u) << refusal.failure;
    EXPECT_TRUE(refusal.logged);
    pipe.result("log.stop");
  }
}

}  // namespace
}  // namespace ovcoretest
