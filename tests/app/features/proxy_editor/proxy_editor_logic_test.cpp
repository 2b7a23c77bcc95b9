#include "app/features/custom_profile/proxy_editor_fields.h"
#include "app/features/custom_profile/proxy_editor_logic.h"

#include "app/common/exception.h"
#include "app/l10n/l10n.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;
using F = ProxyField;

CustomProxy proxyOf(Json definition, qint64 id = 7) {
  CustomProxy p;
  p.id = id;
  p.definition = std::move(definition);
  return p;
}

TEST(ProxyEditorFieldsTest, DigitsBecomeIntegersOnlyWhenTheTextIsADecimalNumber) {
  const struct {
    QString text;
    std::optional<qint64> value;
  } cases[] = {
      {u"0123"_s, 123},
      {u"0"_s, 0},
      {u""_s, std::nullopt},
      {u"12a"_s, std::nullopt},
      {u"-5"_s, std::nullopt},
      {u" 5"_s, std::nullopt},
      {u"٣"_s, std::nullopt},  // a digit outside ASCII
      {u"9223372036854775807"_s, 9223372036854775807LL},
      {u"9223372036854775808"_s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(proxyEditorDigits(c.text), c.value) << c.text.toStdString();
}

TEST(ProxyEditorFieldsTest, SectionsLimitsAndLabelsFollowTheFieldTable) {
  const AppLocalizationsEn t;
  const struct {
    ProxyField field;
    ProxyOptionSection section;
    int limit;
    QString label;
  } cases[] = {
      {F::username, ProxyOptionSection::authentication, 128, u"Username"_s},
      {F::authStr, ProxyOptionSection::authentication, 512, u"Password"_s},
      {F::alterId, ProxyOptionSection::other, 10, u"Alter ID"_s},
      {F::network, ProxyOptionSection::transport, 512, u"Network"_s},
      {F::wsHeaders, ProxyOptionSection::transport, 512, u"WebSocket Headers"_s},
      {F::httpHeaders, ProxyOptionSection::transport, 512, u"HTTP Headers"_s},
      {F::mekyaUrl, ProxyOptionSection::transport, 2048, u"Mekya URL"_s},
      {F::headers, ProxyOptionSection::other, 512, u"Request headers"_s},
      {F::servername, ProxyOptionSection::tls, 512, u"SNI"_s},
      {F::alpn, ProxyOptionSection::tls, 64, u"ALPN"_s},
      {F::pluginPath, ProxyOptionSection::other, 2048, u"Plugin path"_s},
      {F::pluginVersion, ProxyOptionSection::other, 10, u"Protocol version"_s},  // a number
      {F::ports, ProxyOptionSection::other, 512, u"Port hopping"_s},
      {F::tfo, ProxyOptionSection::connection, 512, u"TCP Fast Open"_s},
      {F::interfaceName, ProxyOptionSection::connection, 64, u"Interface name"_s},
      {F::ipVersion, ProxyOptionSection::connection, 512, u"IP version"_s},
  };
  for (const auto& c : cases) {
    const auto name = std::string(EnumTraits<ProxyField>::entries[size_t(c.field)].name);
    EXPECT_EQ(proxyFieldSection(c.field), c.section) << name;
    EXPECT_EQ(proxyFieldMaxLength(c.field), c.limit) << name;
    EXPECT_EQ(proxyFieldLabel(c.field, t), c.label) << name;
  }
  for (const auto& e : EnumTraits<ProxyField>::entries)
    EXPECT_FALSE(proxyFieldLabel(e.value, t).isEmpty()) << e.name;
  EXPECT_EQ(proxyFieldPlaceholder(F::up), u"100 Mbps"_s);
  EXPECT_EQ(proxyFieldPlaceholder(F::ports), u"443,8000-9000"_s);
  EXPECT_EQ(proxyFieldPlaceholder(F::cipher), std::nullopt);
}

TEST(ProxyEditorFieldsTest, AddSettingGroupsHiddenOptionsBySectionInOrder) {
  const auto groups = proxyOptionGroups({F::tfo, F::network, F::udpOverTcp, F::wsPath, F::sni, F::username});
  const QList<ProxyOptionGroup> expected{{ProxyOptionSection::authentication, {F::username}},
                                         {ProxyOptionSection::transport, {F::network, F::wsPath}},
                                         {ProxyOptionSection::tls, {F::sni}},
                                         {ProxyOptionSection::other, {F::udpOverTcp}},
                                         {ProxyOptionSection::connection, {F::tfo}}};
  EXPECT_EQ(groups, expected);
  EXPECT_TRUE(proxyOptionGroups({}).isEmpty());
}

TEST(ProxyEditorLogicTest, AChosenNetworkShowsItsTransportOptionsEmptyAndRemovingItTakesThemAlong) {
  const CustomProxy vmess = proxyOf({{"name", "v"}, {"type", "vmess"}, {"server", "s"}, {"port", 1}});
  ProxyOptionRows rows = ProxyOptionRows::of(vmess);
  EXPECT_TRUE(rows.shown.isEmpty());
  ProxyEditorWrite added = addOption(vmess, F::network, rows);
  // A choice starts from its first choice, which unlocks nothing for "tcp".
  EXPECT_EQ(added.proxy.valueOf(F::network), Json("tcp"));
  EXPECT_EQ(added.rows.shown, QList<ProxyField>{F::network});
  ProxyEditorWrite ws = writeOption(added.proxy, F::network, Json("ws"), added.rows);
  EXPECT_TRUE(ws.rows.shown.contains(F::wsPath));
  EXPECT_TRUE(ws.rows.shown.contains(F::wsHost));
  EXPECT_TRUE(ws.proxy.emptyOptions.contains(F::wsPath));  // unlocked and never filled
  ws.proxy = ws.proxy.withField(F::wsPath, Json("/p"));
  ws.rows.forgetFilled(ws.proxy);
  EXPECT_FALSE(ws.rows.untouched.contains(F::wsPath));
  const ProxyEditorWrite removed = removeOption(ws.proxy, F::network, ws.rows);
  EXPECT_TRUE(removed.proxy.valueOf(F::network).is_null());
  EXPECT_TRUE(removed.proxy.valueOf(F::wsPath).is_null());
  EXPECT_TRUE(removed.rows.shown.isEmpty());
  EXPECT_TRUE(removed.proxy.emptyOptions.isEmpty());
}

TEST(ProxyEditorLogicTest, AddedOptionsStartByKindAndAnEmptyTextOptionSurvivesAsAnEmptyRow) {
  const CustomProxy ss = proxyOf({{"name", "a"}, {"type", "ss"}, {"server", "s"}, {"port", 1}});
  const ProxyOptionRows rows = ProxyOptionRows::of(ss);
  const QList<ProxyField> hidden = hiddenOptions(ss, rows.shown);
  ASSERT_TRUE(hidden.contains(F::tfo));
  ASSERT_TRUE(hidden.contains(F::interfaceName));
  EXPECT_EQ(addOption(ss, F::tfo, rows).proxy.valueOf(F::tfo), Json(true));
  const ProxyEditorWrite text = addOption(ss, F::interfaceName, rows);
  EXPECT_TRUE(text.proxy.valueOf(F::interfaceName).is_null());
  EXPECT_TRUE(text.proxy.emptyOptions.contains(F::interfaceName));
  // Reopened from the stored proxy, the empty row is shown again.
  EXPECT_TRUE(shownOptionsIn(text.proxy).contains(F::interfaceName));
  // Filled and emptied again: no longer kept as an empty row.
  ProxyOptionRows filled = text.rows;
  const CustomProxy withValue = text.proxy.withField(F::interfaceName, Json("eth0"));
  filled.forgetFilled(withValue);
  const CustomProxy emptied = filled.apply(withValue.withField(F::interfaceName, Json()), filled.shown);
  EXPECT_FALSE(emptied.emptyOptions.contains(F::interfaceName));
}

TEST(ProxyEditorLogicTest, TypeChangesSetDefaultsAndTheSameTypeChangesNothing) {
  const CustomProxy fresh = proxyOf({{"name", ""}, {"type", "ss"}}, -1);
  const ProxyOptionRows rows = ProxyOptionRows::of(fresh);
  EXPECT_EQ(writeType(fresh, u"ss"_s, rows).proxy, fresh);
  const CustomProxy vmess = writeType(fresh, u"vmess"_s, rows).proxy;
  EXPECT_EQ(vmess.valueOf(F::cipher), Json("auto"));
  EXPECT_EQ(vmess.valueOf(F::alterId), Json(0));
  EXPECT_EQ(vmess.type(), u"vmess"_s);
}

TEST(ProxyEditorLogicTest, ANewProxyHidesNameSourceAndCoreIssuesUntilASaveWasTried) {
  const QList<CustomIssue> all{EmptyNameIssue{}, DuplicateNameIssue{u"x"_s}, CoreRejectedIssue{u"bad"_s}};
  const struct {
    bool isNew, attempted;
    qsizetype shown;
  } cases[] = {{true, false, 1}, {true, true, 3}, {false, false, 3}};
  for (const auto& c : cases) {
    const auto shown = shownProxyIssues(all, c.isNew, c.attempted);
    EXPECT_EQ(shown.size(), c.shown) << c.isNew << c.attempted;
    EXPECT_TRUE(marksProxyName(shown));
  }
  EXPECT_FALSE(marksProxyName({CoreRejectedIssue{u"bad"_s}}));
  EXPECT_TRUE(marksProxyName({ReservedNameIssue{u"GLOBAL"_s}}));
}

CoreJsonMap coreMap(const Json& j) {
  CoreJsonMap m;
  for (auto it = j.begin(); it != j.end(); ++it) m.insert(QString::fromStdString(it.key()), *it);
  return m;
}

TEST(ProxyEditorLogicTest, ALinkSubmitNeedsExactlyOneProxyAndKeepsWhatTheShownLinkCouldNotCarry) {
  const AppLocalizationsEn t;
  const Json current{{"name", "a"}, {"type", "ss"}, {"server", "s"}, {"port", 1}, {"tfo", true}, {"cipher", "x"}};
  const Json shown{{"name", "a"}, {"type", "ss"}, {"server", "s"}, {"port", 1}, {"cipher", "x"}};
  const Json entered{{"name", "a"}, {"type", "ss"}, {"server", "t"}, {"port", 2}};
  const auto message = [&](const QList<QList<CoreJsonMap>>& decoded) {
    try {
      linkSubmitDefinition(decoded, 1, false, current, t);
    } catch (const MessageException& e) {
      return e.message();
    }
    return QString();
  };
  EXPECT_EQ(message({{}}), u"No proxy could be read from the links"_s);
  EXPECT_EQ(message({}), u"No proxy could be read from the links"_s);
  EXPECT_EQ(message({{coreMap(entered), coreMap(entered)}}),
            u"Enter one link here; edit several from the quick edit of the list"_s);
  // Two entered lines of one proxy each.
  EXPECT_THROW(linkSubmitDefinition({{coreMap(entered)}, {coreMap(entered)}}, 2, false, current, t), MessageException);
  EXPECT_EQ(linkSubmitLines(u"  a \n\n b\r\n"_s, u"ss://shown"_s), (QList<QString>{u"a"_s, u"b"_s, u"ss://shown"_s}));
  EXPECT_EQ(linkSubmitLines(u"  "_s, {}), QList<QString>{QString()});

  const Json same = linkSubmitDefinition({{coreMap(entered)}, {coreMap(shown)}}, 1, true, current, t);
  EXPECT_EQ(same.value("tfo", false), true);    // the link format could not carry it
  EXPECT_FALSE(same.contains("cipher"));         // carried by the shown link, dropped by the new one
  EXPECT_EQ(same["server"], Json("t"));
  const Json other = linkSubmitDefinition({{coreMap(Json{{"name", "a"}, {"type", "trojan"}})}, {coreMap(shown)}},
                                          1, true, current, t);
  EXPECT_FALSE(other.contains("tfo"));
  const Json alone = linkSubmitDefinition({{coreMap(entered)}}, 1, false, current, t);
  EXPECT_FALSE(alone.contains("tfo"));
}

TEST(ProxyEditorLogicTest, AFillFromALinkKeepsIdentityAndNamesItFreely) {
  const CustomProxy current = proxyOf({{"name", "mine"}, {"type", "ss"}, {"server", "s"}, {"port", 1}}, 5);
  const QList<CustomProxy> stored{current, proxyOf({{"name", "other"}, {"type", "ss"}}, 6)};
  const ProxyOptionRows rows = ProxyOptionRows::of(current);
  const struct {
    const char* what;
    Json name;
    QString expected;
  } cases[] = {
      {"no name keeps the current one", Json(), u"mine"_s},
      {"empty name keeps the current one", Json(""), u"mine"_s},
      {"another proxy's name is counted on", Json("other"), u"other-01"_s},
      {"its own name stays", Json("mine"), u"mine"_s},
      {"a reserved name is counted on", Json("DIRECT"), u"DIRECT-01"_s},
      {"a group's name is counted on", Json("G"), u"G-01"_s},
  };
  for (const auto& c : cases) {
    Json map{{"type", "trojan"}, {"server", "t"}, {"port", 2}};
    if (!c.name.is_null()) map["name"] = c.name;
    const CustomProxy filled = proxyFilledFromLink(map, current, stored, {u"G"_s}, rows);
    EXPECT_EQ(filled.name(), c.expected) << c.what;
    EXPECT_EQ(filled.id, 5) << c.what;
    EXPECT_EQ(filled.type(), u"trojan"_s) << c.what;
  }
}

TEST(ProxyEditorLogicTest, AFillKeepsUntouchedEmptyRowsButNotOnesThatHadAValue) {
  CustomProxy current = proxyOf({{"name", "a"}, {"type", "ss"}, {"server", "s"}, {"port", 1}, {"tfo", true}});
  current.emptyOptions.insert(F::interfaceName);
  const ProxyOptionRows rows = ProxyOptionRows::of(current);
  ASSERT_EQ(rows.shown, (QList<ProxyField>{F::tfo, F::interfaceName}));
  const CustomProxy filled =
      proxyFilledFromLink(Json{{"name", "a"}, {"type", "ss"}, {"server", "t"}, {"port", 2}}, current, {current}, {}, rows);
  EXPECT_EQ(filled.emptyOptions, OrderedSet<ProxyField>{F::interfaceName});
  EXPECT_EQ(shownOptionsIn(filled), QList<ProxyField>{F::interfaceName});  // tfo had a value and got none
}

TEST(ProxyEditorLogicTest, TypingIntoTextRowsLeavesTheShapeAndOtherChangesDoNot) {
  const CustomProxy base = proxyOf({{"name", "a"}, {"type", "vmess"}, {"server", "s"}, {"port", 1}, {"uuid", "u"},
                                    {"alterId", 0}, {"cipher", "auto"}, {"network", "ws"}, {"ws-opts", {{"path", "/a"}}}});
  const ProxyEditorShape shape = proxyEditorShapeOf(base);
  const struct {
    const char* what;
    CustomProxy changed;
    bool same;
  } cases[] = {
      {"name", base.withValue(u"name"_s, Json("b")), true},
      {"port cleared", base.withValue(u"port"_s, Json()), true},
      {"uuid", base.withField(F::uuid, Json("v")), true},
      {"ws path", base.withField(F::wsPath, Json("/b")), true},
      {"cipher picked", base.withField(F::cipher, Json("none")), false},
      {"network removed", base.withField(F::network, Json()), false},
      {"udp", base.withValue(u"udp"_s, Json(true)), false},
  };
  for (const auto& c : cases) EXPECT_EQ(proxyEditorShapeOf(c.changed) == shape, c.same) << c.what;
}

}  // namespace
}  // namespace ov::testing
