/*
 * Checks which texts count as address blocks and what remains when one list of blocks is
 * subtracted from another. The expected lists are in ascending order, IPv4 before IPv6, with
 * neighbouring blocks merged and addresses in their shortest spelling. A family without a valid
 * included entry counts as wholly included, so rows about one family exclude the other or expect
 * it back in full. The last test gets the result through an awaitable task.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "app/common/cidr.h"

namespace ov {
namespace {

template <class... Items>
QStringList list(const Items&... items) {
  return QStringList{QString::fromUtf8(items)...};
}

TEST(Cidr, Validation) {
  for (const char* ok : {"192.168.1.0/24", "10.0.0.1/8", "2001:db8::/32", "0.0.0.0/0", "::/0", "::ffff:1.2.3.4/128",
                         "255.255.255.255/32"}) {
    EXPECT_TRUE(isCidr(QString::fromUtf8(ok))) << ok;
  }
  // Leading zeros, signs, zones and blanks are refused here, although the subtraction below does
  // accept blanks around the address and the prefix length.
  for (const char* bad : {"192.168.1.0/33", "2001:db8::/129", "192.168.01.0/24", "192.168.1/24", "256.1.1.1/8",
                          "fe80::1%2/64", "10.0.0.0/08", "10.0.0.0/", "10.0.0.0", " 2001:db8::/32",
                          "2001:db8:: /32", "10.0.0.0/+8", "a.b.c.d/8", "1.2.3.4.5/8", "10.0.0.0/1000"}) {
    EXPECT_FALSE(isCidr(QString::fromUtf8(bad))) << bad;
  }
}

TEST(Cidr, SubtractionTable) {
  struct Case {
    const char* name;
    QStringList included;
    QStringList excluded;
    QStringList want;
  };
  const Case cases[] = {
      {"a /16 out of everything", list("0.0.0.0/0"), list("192.168.0.0/16"),
       list("0.0.0.0/1", "128.0.0.0/2", "192.0.0.0/9", "192.128.0.0/11", "192.160.0.0/13", "192.169.0.0/16",
             "192.170.0.0/15", "192.172.0.0/14", "192.176.0.0/12", "192.192.0.0/10", "193.0.0.0/8", "194.0.0.0/7",
             "196.0.0.0/6", "200.0.0.0/5", "208.0.0.0/4", "224.0.0.0/3", "::/0")},
      {"adjacent halves merge", list("10.0.0.0/25", "10.0.0.128/25"), QStringList(), list("10.0.0.0/24", "::/0")},
      {"host bits cleared", list("10.0.0.7/24"), list("10.0.0.0/24"), list("::/0")},
      {"empty included is everything", QStringList(), list("::/0", "10.0.0.0/8"),
       list("0.0.0.0/5", "8.0.0.0/7", "11.0.0.0/8", "12.0.0.0/6", "16.0.0.0/4", "32.0.0.0/3", "64.0.0.0/2",
             "128.0.0.0/1")},
      {"malformed entries are skipped", list("bogus", "10.0.0.0/33", "10.0.0.0/8"), list("x/1", "10.0.0.0"),
       list("10.0.0.0/8", "::/0")},
      {"only malformed included: whole family", list("nonsense/8"), list("::/0", "128.0.0.0/1"),
       list("0.0.0.0/1")},
      {"blanks around the parts", list(" 10.0.0.0 / 8 "), list("::/0"), list("10.0.0.0/8")},
      {"overlapping included", list("10.0.0.0/8", "10.1.0.0/16", "11.0.0.0/8"), list("::/0"),
       list("10.0.0.0/7")},
      {"everything excluded", list("0.0.0.0/0", "::/0"), list("0.0.0.0/0", "::/0"), QStringList()},
      {"IPv6 pieces", list("0.0.0.0/0", "2001:db8::/32"), list("0.0.0.0/0", "2001:db8::/33"),
       list("2001:db8:8000::/33")},
      {"top of the IPv6 space", list("0.0.0.0/0"), list("0.0.0.0/0", "::/1"), list("8000::/1")},
      {"IPv4-mapped written dotted", list("0.0.0.0/0", "::ffff:10.0.0.0/104"), list("0.0.0.0/0"),
       list("::ffff:10.0.0.0/104")},
      {"zero runs: the longest becomes ::", list("0.0.0.0/0", "2001:0:0:1:0:0:0:1/128", "1:0:0:2:0:0:3:4/128"),
       list("0.0.0.0/0"), list("1::2:0:0:3:4/128", "2001:0:0:1::1/128")},
      {"one zero group stays", list("0.0.0.0/0", "2001:db8:0:1:1:1:1:1/128"), list("0.0.0.0/0"),
       list("2001:db8:0:1:1:1:1:1/128")},
  };
  // The comparison is sensitive to order as well as content.
  for (const auto& c : cases) EXPECT_EQ(subtractCidrs(c.included, c.excluded), c.want) << c.name;
}

TEST(Cidr, TaskRunsOnAWorker) {
  // waitFor turns an event loop until the task ends. Excluding "::/0" is needed because no IPv6
  // entry is included, which would otherwise add that whole family.
  const QStringList result = QCoro::waitFor(subtractCidrsTask(list("10.0.0.0/8"), list("10.0.0.0/9", "::/0")));
  EXPECT_EQ(result, list("10.128.0.0/9"));
}

}  // namespace
}  // namespace ov
