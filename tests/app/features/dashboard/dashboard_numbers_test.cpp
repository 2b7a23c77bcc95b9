// The cards' counts and byte amounts as the user reads them.
#include <gtest/gtest.h>

#include <QLocale>

#include "app/features/dashboard/dashboard_numbers.h"
#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

// First in the file, so that the formatters are first made under a German interface: the figures
// stay English.
TEST(DashboardNumbers, CountsIgnoreTheInterfaceLocale) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(dashboardCount(12345), "12,345");
  EXPECT_EQ(dashboardCount(250000), "250K");
  QLocale::setDefault(before);
}

TEST(DashboardNumbers, CountsGroupThenCompact) {
  struct Case {
    qint64 n;
    QString text;
  } cases[] = {{0, "0"},          {999, "999"},         {1000, "1,000"},  {12345, "12,345"},
               {99999, "99,999"}, {100000, "100K"},     {123456, "123K"}, {1500000, "1.5M"},
               {-5, "-5"}};
  for (const Case& c : cases) EXPECT_EQ(dashboardCount(c.n), c.text) << c.n;
}

TEST(DashboardNumbers, TrafficAmounts) {
  struct Case {
    double bytes;
    QString text;
  } cases[] = {
      {0, "0 B"},           {1023, "1023 B"},    {1024, "1 KB"},          {1536, "1.5 KB"},
      {10240, "10 KB"},     {1048576, "1 MB"},   {1073741824, "1 GB"},    {1099511627776.0, "1 TB"},
      {1099511627776.0 * 2048, "2048 TB"},  // past TB the number grows
      {1024 * 1.04, "1 KB"},  // 1.04 rounds to 1.0 and loses its point
  };
  for (const Case& c : cases) EXPECT_EQ(dashboardTraffic(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace ov
