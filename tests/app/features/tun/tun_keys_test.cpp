/*
 * Checks the functions behind the TUN override page without building any widgets: which keys are
 * offered, how they are labelled, how number entries are judged and converted, and when a module's
 * takeover is noted. The functions take their texts from a localization object passed in, so the
 * expected strings are the English ones. No state is shared between the tests.
 */
#include "app/features/tun/tun_keys.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using T = TunOverrideKey;

// The comparison covers the order as well as the set of keys, so a newly offered key has to be
// added here at its place.
TEST(TunKeys, OffersNeitherGsoNorTheInterfaceUserIdOrPortLists) {
  EXPECT_EQ(offeredTunOverrideKeys(),
            (QList<TunOverrideKey>{T::mtu, T::congestionController, T::strictRoute, T::routeAddress,
                                   T::routeExcludeAddress, T::dnsHijack, T::udpTimeout, T::disableIcmpForwarding}));
}

TEST(TunKeys, LabelsAndDescriptions) {
  const AppLocalizationsEn en;
  EXPECT_EQ(tunKeyLabel(T::mtu, en), u"MTU");
  // A key that is not offered still has a label.
  EXPECT_EQ(tunKeyLabel(T::gso, en), u"GSO");
  EXPECT_EQ(tunKeyLabel(T::dnsHijack, en), u"DNS hijacking");
  EXPECT_EQ(tunKeyLabel(T::excludeDstPort, en), u"Excluded destination ports");
  EXPECT_EQ(tunKeyDescription(T::dnsHijack, en), u"Without this entry, TUN hijacks every DNS query to port 53 (any:53).");
  // A key without a description gives nullopt, which is not the same as an empty text.
  EXPECT_EQ(tunKeyDescription(T::mtu, en), std::nullopt);
  EXPECT_EQ(tunKeyDescription(T::routeExcludeAddress, en), std::nullopt);
}

TEST(TunKeys, NumberListEntries) {
  const AppLocalizationsEn en;
  struct Case {
    const char* entry;
    qint64 min, max;
    std::optional<QString> message;
  };
  const QString uid = QStringLiteral("Included user IDs");
  // Blanks around a number are accepted. "-1" is read as a number and fails on the range, while
  // "12a" and the empty entry fail as no number at all. Both bounds are inclusive: 65535 passes
  // and 65536 does not.
  for (const Case& c : std::initializer_list<Case>{
           {"0", 0, 4294967295, std::nullopt},
           {" 4294967295 ", 0, 4294967295, std::nullopt},
           {"4294967296", 0, 4294967295, QStringLiteral("Included user IDs must be between 0 and 4294967295")},
           {"-1", 0, 4294967295, QStringLiteral("Included user IDs must be between 0 and 4294967295")},
           {"12a", 0, 4294967295, QStringLiteral("Included user IDs must be a number")},
           {"", 0, 4294967295, QStringLiteral("Included user IDs must be a number")},
           {"0", 1, 65535, QStringLiteral("Included user IDs must be between 1 and 65535")},
           {"65536", 1, 65535, QStringLiteral("Included user IDs must be between 1 and 65535")},
           {"65535", 1, 65535, std::nullopt}}) {
    EXPECT_EQ(validateTunNumberEntry(QString::fromUtf8(c.entry), uid, c.min, c.max, en), c.message) << c.entry;
  }
  // 4294967295 does not fit a signed 32-bit integer, hence the qint64 list.
  EXPECT_EQ(tunNumbersOf({QStringLiteral(" 80 "), QStringLiteral("4294967295")}), (QList<qint64>{80, 4294967295}));
  EXPECT_EQ(tunNumberTexts({0, 443}), (QList<QString>{QStringLiteral("0"), QStringLiteral("443")}));
}

TEST(TunKeys, RouteExcludeNoteOnlyWhenShownAndClaimed) {
  const AppLocalizationsEn en;
  // A takeover maps each claimed key to the name of the module claiming it, and that name ends the
  // note.
  MitmTakeover claimed;
  claimed.keys.insert(MitmNetworkKey::routeExcludeAddress, QStringLiteral("Split"));
  MitmTakeover other;
  other.keys.insert(MitmNetworkKey::routeAddress, QStringLiteral("Split"));
  EXPECT_EQ(tunTakeoverNotes({T::mtu, T::routeExcludeAddress}, claimed, en),
            (QList<QString>{QStringLiteral("Route exclude addresses: Overridden by the module Split")}));
  // Claimed but not among the shown keys, then shown while another key is claimed: neither gives a
  // note.
  EXPECT_TRUE(tunTakeoverNotes({T::mtu}, claimed, en).isEmpty());
  EXPECT_TRUE(tunTakeoverNotes({T::routeExcludeAddress}, other, en).isEmpty());
}

}  // namespace
}  // namespace ov
