// The cards' plain decisions: the core's own targets, the intranet copy text, and the speed figures (a direction's
// value, the peak of the history, a speed's unit).
#include <gtest/gtest.h>

#include "app/features/dashboard/builtin_outbound.h"
#include "app/features/dashboard/dashboard_numbers.h"
#include "app/features/dashboard/dashboard_speed.h"
#include "app/features/dashboard/intranet_ip.h"

namespace ov {
namespace {

// The match is on the exact string: lower case and a trailing space both turn a target into an
// ordinary name, and GLOBAL is not counted either.
TEST(BuiltinOutboundTest, OnlyTheCoresOwnTargetsExactly) {
  const std::pair<const char*, bool> cases[] = {{"DIRECT", true}, {"REJECT", true}, {"REJECT-DROP", true}, {"PASS", true},
                                                {"direct", false}, {"", false}, {"GLOBAL", false}, {"DIRECT ", false}};
  for (auto [name, builtin] : cases) EXPECT_EQ(isBuiltinOutbound(QString::fromUtf8(name)), builtin) << name;
}

// Two different inputs give no copy text: an optional without a value and a null string. The port
// joins the address only when allowLan is set, so the first row, with the same address and port
// argument, copies the bare address.
TEST(IntranetCopyTextTest, TheAddressWithThePortWhileLanIsOn) {
  struct Case {
    std::optional<QString> address;
    bool allowLan;
    std::optional<QString> copied;
  } cases[] = {
      {QStringLiteral("192.168.1.20"), false, QStringLiteral("192.168.1.20")},
      {QStringLiteral("192.168.1.20"), true, QStringLiteral("192.168.1.20:7890")},
      {QString(), true, std::nullopt},     // no network
      {std::nullopt, false, std::nullopt},  // still looking
  };
  // The "-" only gives the failure message something to print when there is no address; it never
  // reaches the function.
  for (const Case& c : cases) EXPECT_EQ(intranetCopyText(c.address, c.allowLan, 7890), c.copied) << c.address.value_or("-").toStdString();
}

// Takes upload first, then download, so sample(10, 900) is 10 up and 900 down.
Traffic sample(qint64 up, qint64 down) { return Traffic{TrafficCount(up), TrafficCount(down)}; }

// The two peaks lie in different samples: 4000 up comes from the second, 900 down from the first.
// Picking the sample with the largest sum would wrongly report 5 as the download peak.
TEST(SpeedFiguresTest, ThePeakIsTheLargestValueOfTheDirection) {
  const QList<Traffic> history{sample(10, 900), sample(4000, 5), sample(30, 70)};
  EXPECT_EQ(trafficPeak(history, TrafficDirection::upload), 4000);
  EXPECT_EQ(trafficPeak(history, TrafficDirection::download), 900);
  EXPECT_EQ(trafficPeak({}, TrafficDirection::download), 0) << "an empty history";
}

// The unit is chosen before the value is rounded to one decimal.
TEST(SpeedFiguresTest, ASpeedReadsInItsUnitPerSecond) {
  // 1048575 bytes is one short of a megabyte, so KB is already settled when 1023.999 rounds up to
  // 1024. The last row is 2 × 1024⁵ bytes; TB is the largest unit, so the number grows to 2048.
  struct Case {
    double bytes;
    const char* shown;
  } cases[] = {{0, "0 B/s"}, {1023, "1023 B/s"}, {1024, "1 KB/s"}, {1536, "1.5 KB/s"}, {1048575, "1024 KB/s"},
               {2.0 * 1024 * 1024 * 1024 * 1024 * 1024, "2048 TB/s"}};
  for (const Case& c : cases) {
    const TrafficShow show = traffic(c.bytes);
    EXPECT_EQ(show.value + " " + speedUnit(show), QString::fromUtf8(c.shown)) << c.bytes;
  }
}

TEST(SpeedFiguresTest, ThePeakLabelReadsAsATrafficRate) {
  EXPECT_EQ(dashboardTraffic(trafficPeak({sample(0, 1536)}, TrafficDirection::download)) + "/s", "1.5 KB/s");
}

}  // namespace
}  // namespace ov
