/*
 * Checks that the default capabilities accept whatever name they are asked about, and that the
 * sets inside compare and hash by membership, not by insertion order.
 */
#include "app/models/capabilities.h"

#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

TEST(CoreCapabilities, SupportsEverything) {
  const auto& caps = CoreCapabilities::supportAll();
  for (const char* type : {"vmess", "hysteria2", "", "made-up"}) EXPECT_TRUE(caps.supportsProxyType(QString::fromLatin1(type)));
  for (const char* name : {"bbr", "cubic", "new_reno", ""})
    EXPECT_TRUE(caps.supportsTunCongestionController(QString::fromLatin1(name)));
  // Unset sets mean no restriction, so the all-supporting value is simply the default one; an
  // unknown name or an empty one passes too.
  EXPECT_EQ(caps, CoreCapabilities{});
}

TEST(CoreCapabilities, SetsCompareAndHashAsSets) {
  CoreCapabilities a;
  a.proxyTypes = {QStringLiteral("vmess"), QStringLiteral("trojan")};
  a.transports = OrderedSet<QString>{QStringLiteral("ws"), QStringLiteral("grpc")};
  CoreCapabilities b;
  b.proxyTypes = {QStringLiteral("trojan"), QStringLiteral("vmess")};
  b.transports = OrderedSet<QString>{QStringLiteral("grpc"), QStringLiteral("ws")};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // Dropping the set is a change of value: unset differs from a set with members.
  b.transports.reset();
  EXPECT_NE(a, b);
  // The same members in a different set are a different value.
  CoreCapabilities c;
  c.ruleTypes = {QStringLiteral("vmess"), QStringLiteral("trojan")};
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace ov
