// What the NTP page shows of its keys.

#include <gtest/gtest.h>

#include "app/features/ntp/ntp_keys.h"

namespace ov {
namespace {

using N = NtpOverrideKey;

TEST(NtpKeys, LabelsAndTheOneDescription) {
  const AppLocalizationsEn en;
  struct Row {
    N key;
    const char* text;  // the key string
    const char* label;
  };
  const Row rows[] = {{N::enable, "enable", "Status"},
                      {N::server, "server", "Server"},
                      {N::port, "port", "Port"},
                      {N::interval, "interval", "Sync interval (minutes)"},
                      {N::dialerProxy, "dialer-proxy", "Dialer proxy"},
                      {N::writeToSystem, "write-to-system", "Write to system"}};
  ASSERT_EQ(std::size(rows), enumValues<N>().size());
  for (const Row& r : rows) {
    EXPECT_EQ(keyText(r.key), QString::fromUtf8(r.text));
    EXPECT_EQ(ntpKeyLabel(r.key, en), QString::fromUtf8(r.label));
    EXPECT_EQ(ntpKeyDescription(r.key, en).has_value(), r.key == N::writeToSystem) << r.text;
  }
  EXPECT_EQ(ntpKeyDescription(N::writeToSystem, en), QStringLiteral("Write to system has no effect on Android."));
}

}  // namespace
}  // namespace ov
