/*
 * Checks which links handed to the program yield a subscription address, first link by link with
 * subscriptionFromLink, then over a whole argument list with subscriptionsFromArguments.
 */
#include "app/manager/handoff_links.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(HandoffLinks, OnlySubscriptionLinksToWebAddressesAreTaken) {
  struct Case {
    QString link;
    QString expected;  // empty: ignored
  };
  // The address is percent-decoded once, so %3Ftoken%3D1 becomes ?token=1. The third row shows
  // that the case of scheme and host does not matter and that spaces around the address are
  // dropped.
  const std::vector<Case> cases = {
      {"clash://install-config?url=https%3A%2F%2Fexample.test%2Fsub%3Ftoken%3D1", "https://example.test/sub?token=1"},
      {"clashmeta://install-config?url=http%3A%2F%2Fexample.test%2Fs", "http://example.test/s"},
      {"HARBEX://Install-Config?url=%20https%3A%2F%2Fexample.test%2Fs%20", "https://example.test/s"},
      // Another host, scheme or target: nothing is acted on.
      {"clash://other?url=https%3A%2F%2Fexample.test%2Fs", ""},
      {"https://example.test/sub", ""},
      {"clash://install-config?url=file%3A%2F%2F%2Fetc%2Fpasswd", ""},
      {"clash://install-config?url=javascript%3Aalert(1)", ""},
      {"clash://install-config?url=https%3A%2F%2F", ""},
      {"clash://install-config", ""},
      {"--clear-stale-proxy", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto url = subscriptionFromLink(c.link);
    // A refused link gives no value, which is turned into an empty string to match the table.
    EXPECT_EQ(url ? url->toString() : QString(), c.expected) << c.link.toStdString();
  }
}

// The last link repeats the first one's address under another scheme: duplicates are judged by
// address, and the earliest place is kept.
TEST(HandoffLinks, ArgumentsGiveEachAddressOnceInOrder) {
  const QStringList arguments{"--flag", "clash://install-config?url=https%3A%2F%2Fa.test%2F1",
                              "harbex://install-config?url=https%3A%2F%2Fb.test%2F2",
                              "clashmeta://install-config?url=https%3A%2F%2Fa.test%2F1"};
  EXPECT_EQ(subscriptionsFromArguments(arguments),
            (QList<QUrl>{QUrl("https://a.test/1"), QUrl("https://b.test/2")}));
}

}  // namespace
}  // namespace ov
