#include "app/features/custom_profile/custom_dialers_logic.h"

#include <gtest/gtest.h>

#include "tests/app/features/custom_profile/custom_rules_test_data.h"
#include "tests/app/common/editor/qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;
using custom_rules_test::groupOf;
using custom_rules_test::proxyOf;

// A, B and C are listed (A and B by G, C by H); D is listed by no group. B dials through G,
// which lists A: from A's point of view G and B lead back to A.
struct DialersFixture {
  QList<CustomProxy> proxies{proxyOf(1, "A", "ss"), proxyOf(2, "B", "vmess"), proxyOf(3, "C", "ss"),
                             proxyOf(4, "D", "ss"), proxyOf(5, "C", "trojan")};
  QList<ProxyGroup> groups{groupOf(u"G"_s, GroupType::Selector, {u"A"_s, u"B"_s}),
                           groupOf(u"H"_s, GroupType::Fallback, {u"C"_s})};
  CustomProfileData data = CustomProfileData::collect(groups, proxies, {{2, u"G"_s}}, {}, {});
};

TEST(CustomDialerRows, OnlyProxiesAGroupListsInStoredOrder) {
  const DialersFixture f;
  QList<qint64> ids;
  for (const CustomProxy& p : customDialerRowsOf(f.data, f.proxies)) ids.append(p.id);
  EXPECT_EQ(ids, (QList<qint64>{1, 2, 3, 5}));
}

TEST(CustomDialerChoices, OfferOnlyWhatClosesNoLoop) {
  const DialersFixture f;
  const struct {
    QString proxy;
    QList<QString> proxies;
    QList<QString> groups;
  } cases[] = {
      // G lists A; B dials through G. Neither is offered to A, nor A itself.
      {u"A"_s, {u"C"_s}, {u"H"_s}},
      // B's own dialer G leads back to B, so it is no longer offered (it can still be removed).
      {u"B"_s, {u"A"_s, u"C"_s}, {u"H"_s}},
      // H lists C; every other listed proxy and G are safe for C.
      {u"C"_s, {u"A"_s, u"B"_s}, {u"G"_s}},
  };
  for (const auto& c : cases) {
    const CustomDialerChoices choices = customDialerChoicesOf(f.data, f.proxies, c.proxy);
    EXPECT_EQ(choices.proxies.names, c.proxies) << c.proxy.toStdString();
    EXPECT_EQ(choices.groups.names, c.groups) << c.proxy.toStdString();
  }
  const CustomDialerChoices forA = customDialerChoicesOf(f.data, f.proxies, u"A"_s);
  // Two proxies named C: offered once, with the later one's type; D, listed by no group, never.
  EXPECT_EQ(forA.proxies.subtitles.value(u"C"_s), u"trojan"_s);
  EXPECT_EQ(forA.groups.subtitles.value(u"H"_s), u"Fallback"_s);

  const CustomDialerChoices absent = customDialerChoicesOf(std::nullopt, f.proxies, u"A"_s);
  EXPECT_TRUE(absent.proxies.names.isEmpty());
  EXPECT_TRUE(absent.groups.names.isEmpty());
}

TEST(CustomDialerValue, TheEmptyChoiceRemovesTheDialer) {
  EXPECT_EQ(customDialerValueOf(u""_s), std::nullopt);
  EXPECT_EQ(customDialerValueOf(u"G"_s), u"G"_s);
}

}  // namespace
}  // namespace ov
