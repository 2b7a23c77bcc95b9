#include "app/manager/network_change_reporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov {
namespace {

// Each row: the VPN flags of successive events, and what follows them (b: host-epoch bump,
// r: report asked for), in order.
TEST(NetworkChangeReporter, ReportsChangesWithTheVpnStateAsItWas) {
  const struct {
    std::vector<bool> vpn;
    std::string expected;
  } cases[] = {
      {{false}, "br"},                          // the first event with the VPN off
      {{true}, ""},                             // the first with it on: the VPN changed
      {{true, true}, "br"},                     // the following one with it still on
      {{false, true, false}, "br"},             // on and off again: two VPN changes
      // A burst: every event bumps; the caller's debouncer makes one report of the five asks.
      {{false, false, false, false, false}, "brbrbrbrbr"},
  };
  for (const auto& c : cases) {
    std::string seen;
    NetworkChangeReporter reporter([&] { seen += 'b'; }, [&] { seen += 'r'; });
    for (bool vpn : c.vpn) reporter.onNetworkChange(vpn);
    EXPECT_EQ(seen, c.expected) << "events: " << c.vpn.size();
  }
}

}  // namespace
}  // namespace ov
