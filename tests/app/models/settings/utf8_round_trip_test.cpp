// Texts that start with U+FEFF keep it through the JSON texts of real records: a leading BOM in
// a value or key is a character of it, not a mark of the encoding.

#include <gtest/gtest.h>

#include "app/common/json_text.h"
#include "app/models/config.h"
#include "app/models/profile.h"
#include "app/models/rule.h"
#include "app/models/rule_table.h"
#include "settings_fixture.h"
#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

const QString kBom(QChar(0xFEFF));

QString bomLed(const char* rest) { return kBom + QString::fromLatin1(rest); }

template <class T>
T throughText(const T& value) {
  return fromJson<T>(parseJsonText(toJson(value).dump()));
}

class Utf8RoundTrip : public testing::ProtectedTest {};

TEST_F(Utf8RoundTrip, ARulePayloadStillMatchesItsTableEntry) {
  Rule rule = Rule::init();
  rule.content = bomLed("bom");
  const Rule reread = throughText(rule);
  EXPECT_EQ(reread, rule);
  ASSERT_TRUE(reread.payload());
  EXPECT_TRUE(reread.payload()->startsWith(kBom));

  // The core's table lists the same payload; both sides read through the same conversion.
  const RuleTable table =
      RuleTable::fromJson(parseJsonText(std::string_view(R"({"rules":[{"type":"DOMAIN","payload":"\ufeffbom"}]})")));
  EXPECT_TRUE(table.holds(0, *reread.payload(), u"DOMAIN"));
  EXPECT_FALSE(table.holds(0, u"bom", u"DOMAIN"));
}

TEST_F(Utf8RoundTrip, ProfileNamesAndMapKeysKeepALeadingBom) {
  Profile profile = Profile::normal(bomLed("name"), QStringLiteral("https://sub.example/s"), bomLed("key"));
  profile.selectedMap.insert(bomLed("group"), bomLed("member"));
  profile.selectedMap.insert(QStringLiteral("group"), QStringLiteral("plain"));
  profile.unfoldSet.insert(kBom + kBom);
  const Profile reread = throughText(profile);
  EXPECT_EQ(reread, profile);
  EXPECT_EQ(reread.label, bomLed("name"));
  EXPECT_EQ(reread.ageSecretKey, bomLed("key"));
  // The two keys differ only by the BOM: both survive, each with its own value.
  EXPECT_EQ(reread.selectedMap.size(), 2);
  EXPECT_EQ(reread.selectedMap.value(bomLed("group")), bomLed("member"));
  EXPECT_EQ(reread.selectedMap.value(QStringLiteral("group")), u"plain");
}

TEST_F(Utf8RoundTrip, TheStoredSettingsTextKeepsALeadingBom) {
  Config config = Config::defaultDocument();
  config.excludeSSIDs = {bomLed("ssid"), QStringLiteral("ssid")};
  config.appSettingProps.locale = kBom;
  const QString text = fromUtf8(config.toJson().dump());
  EXPECT_TRUE(text.contains(bomLed("ssid")));
  EXPECT_EQ(Config::fromStoredText(text), config);
}

}  // namespace
}  // namespace ov
