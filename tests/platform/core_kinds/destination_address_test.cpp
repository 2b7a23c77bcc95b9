// Request heads name a destination with the same three forms and different type bytes: SOCKS5,
// Shadowsocks and Trojan (1, 4, 3) and VMess and VLESS (1, 3, 2).

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/core/lib/outbound/destination_address.h"
#include "platform/core/lib/outbound/shadowsocks/shadowsocks.h"

namespace {

using ovplat::core::destinationAddress;
using ovplat::core::kSocksAddressCodes;
using ovplat::core::kV2AddressCodes;

TEST(DestinationAddress, EachFormTakesItsProtocolsTypeByte) {
  const std::string v4("\x0a\x00\x00\x01", 4);
  // Sixteen bytes: four of prefix, eleven zeros and a final one. Lengths are given explicitly
  // where a literal holds a zero byte, which would otherwise end the string.
  const std::string v6 = std::string("\x20\x01\x0d\xb8", 4) + std::string(11, '\0') + "\x01";
  struct Case {
    const char* host;
    std::string socks, v2;  // without the port
  };
  // 0x0c is 12, the length of example.test. The literal is split after it because a hex escape
  // takes in every hex digit that follows, and the e of example is one.
  for (const Case& c : {Case{"10.0.0.1", "\x01" + v4, "\x01" + v4}, Case{"2001:db8::1", "\x04" + v6, "\x03" + v6},
                        Case{"example.test", "\x03\x0c" "example.test", "\x02\x0c" "example.test"}}) {
    EXPECT_EQ(destinationAddress(c.host, kSocksAddressCodes), c.socks) << c.host;
    EXPECT_EQ(destinationAddress(c.host, kV2AddressCodes), c.v2) << c.host;
    // The port follows the address with its high byte first: 0x1bb, which is 443, becomes 01 bb.
    EXPECT_EQ(ovplat::core::socksAddress(c.host, 0x1bb), c.socks + "\x01\xbb") << c.host;
  }
  // The longest name that a one-byte length can give: type, length and 255 characters make 257.
  // One more character, or none at all, must throw and not be cut or wrapped.
  EXPECT_EQ(destinationAddress(std::string(255, 'a'), kV2AddressCodes).size(), 257u);
  for (const std::string& bad : {std::string(), std::string(256, 'a')}) {
    EXPECT_THROW(destinationAddress(bad, kV2AddressCodes), std::invalid_argument) << bad.size();
    EXPECT_THROW(ovplat::core::socksAddress(bad, 80), std::invalid_argument) << bad.size();
  }
}

}  // namespace
