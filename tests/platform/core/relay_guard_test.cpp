// Relays that would reach the helper service or the core itself: another account using the
// owner's proxy must not be served as the owner.

#include "platform/core/lib/relay/relay_guard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "core_fixture.h"
#include "platform/os/helper_registration.h"
#include "platform/os/registry_store.h"

namespace ovcoretest {
namespace {

namespace asio = boost::asio;
using ovplat::core::RelayGuard;

asio::ip::tcp::endpoint endpoint(const std::string& address, uint16_t port) {
  return {asio::ip::make_address(address), port};
}

TEST(RelayGuard, RefusesTheHelpersPortOnLoopbackAndItsOwnPortsOnAnyLocalAddress) {
  RelayGuard guard;
  guard.setHelperPortLookup([] { return std::optional<uint16_t>(47001); });
  guard.setLocalAddressCheck([](const asio::ip::address& a) {
    return ovplat::core::isLoopbackOrUnspecified(a) || a == asio::ip::make_address("192.168.7.2");
  });
  uint16_t mixed = 7890;
  // Reads `mixed` through the reference each time it is asked, so the later change to 0 needs no
  // new registration. Declared after `mixed` and `guard`, it is destroyed before both.
  RelayGuard::OwnPort own([&] { return mixed; }, guard);
  struct Case {
    std::string address;
    uint16_t port;
    std::string refusal;  // empty: allowed
  };
  const Case cases[] = {
      {"127.0.0.1", 47001, "127.0.0.1:47001 is the helper service's port, never relayed to"},
      {"127.42.0.9", 47001, "127.42.0.9:47001 is the helper service's port, never relayed to"},
      {"0.0.0.0", 47001, "0.0.0.0:47001 is the helper service's port, never relayed to"},
      {"::1", 47001, "[::1]:47001 is the helper service's port, never relayed to"},
      {"::", 47001, "[::]:47001 is the helper service's port, never relayed to"},
      {"::ffff:127.0.0.1", 47001, "[::ffff:127.0.0.1]:47001 is the helper service's port, never relayed to"},
      {"192.168.7.2", 47001, ""},  // the helper listens on loopback only
      {"127.0.0.1", 47002, ""},
      {"127.0.0.1", 7890, "127.0.0.1:7890 is the core's own port, never relayed to"},
      {"192.168.7.2", 7890, "192.168.7.2:7890 is the core's own port, never relayed to"},
      {"::ffff:192.168.7.2", 7890, "[::ffff:192.168.7.2]:7890 is the core's own port, never relayed to"},
      {"192.168.7.3", 7890, ""},
      {"93.184.216.34", 7890, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guard.refusal(endpoint(c.address, c.port)).value_or(""), c.refusal) << c.address << ":" << c.port;
  }
  // A listener that stopped, and no helper running.
  mixed = 0;
  guard.setHelperPortLookup([] { return std::nullopt; });
  EXPECT_FALSE(guard.refusal(endpoint("127.0.0.1", 7890)));
  EXPECT_FALSE(guard.refusal(endpoint("127.0.0.1", 47001)));
  // The stopped listener now reports 0 as its port, and a target with port 0 must not be taken for
  // it.
  EXPECT_FALSE(guard.refusal(endpoint("127.0.0.1", 0)));
}

// The registry is a directory tree under the root named by the environment variable, so the lookup
// and the writes below meet in files of this test alone.
TEST(RelayGuard, ReadsTheHelpersPortWhereTheHelperPublishesIt) {
  TempDir root;
  ::setenv("OV_HELPER_TEST_ROOT", root.path.c_str(), 1);
  EXPECT_EQ(ovplat::core::publishedHelperPort(), std::nullopt) << "no helper runs";
  ovplat::FileRegistry registry(root.path + "/registry/volatile", root.path + "/registry/persistent");
  ASSERT_TRUE(registry.createKey(ovplat::kHelperRuntimeKey, true).ok());
  // The registry value has 32 bits, a port 16. 65536 is the first number that does not fit and
  // would become 0 in a plain cast, so it has to read as no port, like 0 itself.
  for (const auto& [value, port] : std::vector<std::pair<std::uint32_t, std::optional<uint16_t>>>{
           {47123, 47123}, {0, std::nullopt}, {65536, std::nullopt}}) {
    ASSERT_TRUE(registry.setDword(ovplat::kHelperRuntimeKey, ovplat::kHelperPortValue, value).ok());
    EXPECT_EQ(ovplat::core::publishedHelperPort(), port) << value;
  }
  ::unsetenv("OV_HELPER_TEST_ROOT");
}

// Every way in that relays, with every way to name this machine: refused with a log line, and
// the helper's stand-in never sees a connection.
TEST_F(CoreTest, NeverRelaysToTheHelperServiceOrToItself) {
  // Non-blocking, so that the accept at the end returns at once when nobody has connected.
  const int helper = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in `address` is still 0, so the kernel picks a free one and portOf reads it back.
  ASSERT_EQ(bind(helper, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(helper, 16), 0);
  const uint16_t helperPort = portOf(helper);
  // The instance is shared by the whole process, so this lookup outlives the test unless the last
  // lines put the real one back.
  RelayGuard::instance().setHelperPortLookup([helperPort] { return std::optional<uint16_t>(helperPort); });
  setup("hosts:\n  helper.test: 127.0.0.1\nrules:\n  - MATCH,DIRECT\n");
  pipe.result("log.start");

  struct Case {
    std::string host;  // as the client names it
    uint16_t port;
  };
  // "helper.test" reaches loopback only through the hosts entry, so a guard that looked at the
  // name alone would let it pass. The last case is the core's own port.
  const Case cases[] = {
      {"127.0.0.1", helperPort}, {"127.0.0.2", helperPort}, {"0.0.0.0", helperPort}, {"helper.test", helperPort},
      {"localhost", helperPort}, {"127.0.0.1", port},
  };
  for (const Case& c : cases) {
    const std::string authority = c.host + ":" + std::to_string(c.port);
    // A CONNECT, a SOCKS5 request and a plain proxied GET are tried for each target, as each
    // enters the core in its own way.
    const auto [fd, status] = tunnel(port, authority);
    EXPECT_LT(fd, 0) << authority << ": " << status;
    const auto [socksFd, code] = socks5(port, c.host, c.port);
    EXPECT_NE(code, 0) << authority;
    if (socksFd >= 0) close(socksFd);
    const std::string answer = proxiedGet(port, "http://" + authority + "/stop");
    EXPECT_EQ(answer.find(" 200 "), std::string::npos) << authority << ": " << answer;
  }
  // The kernel completes connections into the listen queue without an accept, so one made at any
  // time during the loop would still be waiting here.
  EXPECT_LT(accept(helper, nullptr, nullptr), 0) << "a relay reached the helper";
  // Tells an empty queue from an accept that failed for another reason.
  EXPECT_EQ(errno, EAGAIN);

  // Everything else on loopback is relayed as before.
  const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(sink.port()));
  EXPECT_GE(fd, 0) << status;
  if (fd >= 0) close(fd);

  pipe.result("connection.count");  // the log lines sent before it are read with it
  bool logged = false;
  for (const Json& line : pipe.takeEvents("log")) {
    logged = logged || line["Payload"].get<std::string>().find("is the helper service's port, never relayed to") != std::string::npos;
  }
  EXPECT_TRUE(logged);
  RelayGuard::instance().setHelperPortLookup(&ovplat::core::publishedHelperPort);
  close(helper);
}

}  // namespace
}  // namespace ovcoretest
