// What the sniffer page shows of its keys and protocols, and the check of a protocol's ports.

#include <gtest/gtest.h>

#include "app/common/validators/validators.h"
#include "app/features/sniffer/sniffer_keys.h"

namespace ov {
namespace {

using S = SnifferOverrideKey;
using namespace Qt::StringLiterals;

// Runs every key through its label, group and description in English, then checks in Japanese
// which of these texts are translated.
TEST(SnifferKeys, LabelsGroupsAndTheOneDescription) {
  const AppLocalizationsEn en;
  struct Row {
    S key;
    const char* label;
    const char* group;
  };
  const Row rows[] = {
      {S::enable, "Status", "Options"},
      {S::overrideDest, "Override destination", "Options"},
      {S::forceDnsMapping, "Force DNS mapping", "Options"},
      {S::parsePureIp, "Parse pure IP", "Options"},
      {S::forceDomain, "Force domains", "Options"},
      {S::skipDomain, "Skip domains", "Options"},
      {S::skipSrcAddress, "Skip source addresses", "Options"},
      {S::skipDstAddress, "Skip destination addresses", "Options"},
      {S::sniffHttp, "HTTP", "Protocols"},
      {S::sniffTls, "TLS", "Protocols"},
      {S::sniffQuic, "QUIC", "Protocols"},
  };
  // The table needs as many rows as the enum has values, so a newly added key fails here until it
  // gets a row of its own.
  ASSERT_EQ(std::size(rows), enumValues<S>().size());
  for (const Row& r : rows) {
    SCOPED_TRACE(keyText(r.key).toStdString());
    EXPECT_EQ(snifferKeyLabel(r.key, en), QString::fromUtf8(r.label));
    EXPECT_EQ(snifferKeyGroup(r.key, en), QString::fromUtf8(r.group));
    // Compares presence with the key itself, so a description added to any key but forceDomain
    // fails on that key's row.
    EXPECT_EQ(snifferKeyDescription(r.key, en).has_value(), r.key == S::forceDomain);
  }
  EXPECT_EQ(snifferKeyDescription(S::forceDomain, en),
            u"Force domains are sniffed too; other connections that already have a domain are left alone."_s);
  // The protocol names are the same in every language.
  const AppLocalizationsJa ja;
  EXPECT_EQ(snifferKeyLabel(S::sniffQuic, ja), u"QUIC"_s);
  // The group heading is translated although the protocol label under it is not, so only a
  // difference from the English word is required.
  EXPECT_NE(snifferKeyGroup(S::sniffQuic, ja), u"Protocols"_s);
}

// The summary counts entries, not ports: 80, 443 and 8000-9000 give 3 items although the last is a
// range. An empty list reads Default instead of a zero count.
TEST(SnifferKeys, PortsSummary) {
  const AppLocalizationsEn en;
  EXPECT_EQ(sniffPortsText(en, {}), u"Default"_s);
  EXPECT_EQ(sniffPortsText(en, {u"443"_s}), u"1 item"_s);
  EXPECT_EQ(sniffPortsText(en, {u"80"_s, u"443"_s, u"8000-9000"_s}), u"3 items"_s);
}

// Unset and false are different settings: unset is Default, false is Disabled. Both directions are
// checked on each row, so a choice turned into a stored value and back stays the same choice.
TEST(SnifferKeys, DestinationChoicesStandForUnsetOnAndOff) {
  const AppLocalizationsEn en;
  struct Row {
    SniffDestination choice;
    std::optional<bool> value;
    const char* label;
  };
  const Row rows[] = {{SniffDestination::inherit, std::nullopt, "Default"},
                      {SniffDestination::enabled, true, "Enabled"},
                      {SniffDestination::disabled, false, "Disabled"}};
  for (const Row& r : rows) {
    EXPECT_EQ(sniffDestinationValue(r.choice), r.value);
    EXPECT_EQ(sniffDestinationOf(r.value), r.choice);
    EXPECT_EQ(sniffDestinationLabel(r.choice, en), QString::fromUtf8(r.label));
  }
}

// A port runs from 0 to 65535, both ends allowed, and a range needs a number on each side of a
// single dash, so 80-, -80 and 1-2-3 are refused. An empty entry is refused too, and each refusal
// gives the same message.
TEST(SnifferKeys, PortEntries) {
  const AppLocalizationsEn en;
  const QString refusal = u"Enter a port or a range such as 443 or 8000-9000"_s;
  struct Row {
    const char* entry;
    bool accepted;
  };
  const Row rows[] = {{"443", true},     {"0", true},      {"8000-9000", true}, {"65535", true},
                      {"65536", false},  {"80-", false},   {"1-2-3", false},    {"http", false},
                      {"-80", false},    {"123456", false}, {"", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    // The explicit optional gives both branches of the conditional a common type, as nullopt and a
    // plain QString have none.
    EXPECT_EQ(validatePortRange(QString::fromUtf8(r.entry), en),
              r.accepted ? std::nullopt : std::optional<QString>(refusal));
  }
}

TEST(SnifferKeys, SkipAddressEntries) {
  const AppLocalizationsEn en;
  const QString refusal = u"Enter an IP range in CIDR form such as 192.168.0.0/16"_s;
  for (const char* ok : {"geoip:cn", "GEOIP:private", "rule-set:lan", "Rule-Set:x", "10.0.0.0/8", "fd00::/8"})
    EXPECT_EQ(validateIpMatcher(QString::fromUtf8(ok), en), std::nullopt) << ok;
  for (const char* bad : {"10.0.0.1", "geosite:cn", "example.com"})
    EXPECT_EQ(validateIpMatcher(QString::fromUtf8(bad), en), refusal) << bad;
}

}  // namespace
}  // namespace ov
