#include "app/features/custom_profile/duplicate_names.h"

#include <gtest/gtest.h>

#include "app/models/custom_profile_checks.h"

namespace ov {
namespace {

ProxyGroup groupNamed(qint64 id, const QString& name, const QString& order = {}) {
  ProxyGroup g;
  g.id = id;
  g.name = name;
  if (!order.isEmpty()) g.order = order;
  return g;
}

struct DuplicateCase {
  const char* name;
  QList<QString> taken;
  const char* expected;
};

TEST(DuplicateName, CounterAfterTheBaseName) {
  const DuplicateCase cases[] = {
      {"Proxy", {"Proxy"}, "Proxy-01"},
      {"Proxy-01", {"Proxy", "Proxy-01"}, "Proxy-02"},
      {"Edge-2", {"Edge-2"}, "Edge-2-01"},  // one digit is part of the name
      {"A", {"A", "A-01", "A-02"}, "A-03"},
      {"A-07", {"A-07"}, "A-01"},             // the counter restarts from the base name
      {"A-123", {"A-123", "A-01"}, "A-02"},  // three digits are a counter too
      {"-05", {"-05"}, "-01"},
      {"", {}, "-01"},
      {"DIRECT", {}, "DIRECT-01"},
      {"Mixed-01-02", {"Mixed-01-02", "Mixed-01-01"}, "Mixed-01-03"},
  };
  for (const DuplicateCase& c : cases) {
    QSet<QString> taken(c.taken.begin(), c.taken.end());
    EXPECT_EQ(duplicateName(QString::fromUtf8(c.name), taken), QString::fromUtf8(c.expected)) << c.name;
    EXPECT_TRUE(taken.contains(QString::fromUtf8(c.expected))) << c.name;
  }
}

TEST(DuplicateName, PastNinetyNineTheCounterGrows) {
  QSet<QString> taken{"P"};
  for (int n = 1; n <= 99; ++n) taken.insert(QStringLiteral("P-%1").arg(n, 2, 10, QLatin1Char('0')));
  EXPECT_EQ(duplicateName("P", taken), "P-100");
}

TEST(DuplicateGroups, CopiesTakeFreshIdsAndNamesFreeOfGroupsAndProxies) {
  const QList<ProxyGroup> groups{groupNamed(1, "Proxy", "a"), groupNamed(2, "Proxy-01", "b"), groupNamed(3, "Other", "c")};
  qint64 next = 100;
  const auto copies = duplicateGroups(groups, {1, 2, 9}, {"Proxy-02"}, [&] { return next++; });
  ASSERT_EQ(copies.size(), 2);
  // In list order: the first copy takes the first free name, the second the next.
  EXPECT_EQ(copies[1].id, 100);
  EXPECT_EQ(copies[1].name, "Proxy-03");
  EXPECT_EQ(copies[2].id, 101);
  EXPECT_EQ(copies[2].name, "Proxy-04");
  // Everything else, the order key too, is the source's: the store places it after it.
  ProxyGroup expected = groups[0];
  expected.id = 100;
  expected.name = "Proxy-03";
  EXPECT_EQ(copies[1], expected);
}

TEST(DuplicateGroups, ReservedNamesAreNeverProduced) {
  // Reserved names have no counter, so no copy can meet one; a group or proxy taking a
  // candidate pushes the counter on.
  QList<ProxyGroup> groups{groupNamed(1, "REJECT"), groupNamed(2, "REJECT-01")};
  qint64 next = 10;
  const auto copies = duplicateGroups(groups, {1}, {"REJECT-02"}, [&] { return next++; });
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(copies[1].name, "REJECT-03");
  EXPECT_FALSE(isReservedGroupName(copies[1].name));
}

}  // namespace
}  // namespace ov
