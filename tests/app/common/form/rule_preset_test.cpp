/*
 * Tests the ready-made rule presets, first as data and then in the sheet where they are ticked.
 * rulePresetRules turns a set of presets into freshly parsed rules in a fixed order, and the sheet
 * hands such a list to its callback on Confirm. The sheet tests open it over a mounted home, tap
 * the rows and compare the collected rules by their text.
 */
#include "app/common/form/rule_preset.h"
#include "app/common/ui/form/rule_preset_sheet.h"

#include "app/common/ui/nested_sheet.h"
#include "tests/app/common/form/form_view_fixture.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// Rules are compared as text because each parsed rule gets its own id, so two equal lines still
// make two different rules.
QList<QString> linesOf(const QList<Rule>& rules) {
  QList<QString> out;
  for (const Rule& r : rules) out.append(r.rawValue());
  return out;
}

TEST(RulePresetTest, RulesComeInTheTablesOrderWhateverTheTickingOrder) {
  // LAN is passed first, yet the QUIC line leads: the order comes from the preset table and not
  // from the argument.
  EXPECT_EQ(linesOf(rulePresetRules({RulePreset::lanDirect, RulePreset::blockQuic})),
            (QList<QString>{u"AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP"_s, u"GEOSITE,private,DIRECT"_s,
                            u"GEOIP,LAN,DIRECT,no-resolve"_s}));
  EXPECT_TRUE(rulePresetRules({}).isEmpty());
}

TEST(RulePresetTest, EveryLineReadsBackAsTheRuleItNames) {
  // count is the number of rules a preset yields, and last is the type of its final rule, which
  // catches a line that is lost or moved at the end.
  struct Case {
    RulePreset preset;
    int count;
    RuleAction last;
  } cases[] = {{RulePreset::blockQuic, 1, RuleAction::AND},        {RulePreset::blockStun, 1, RuleAction::AND},
               {RulePreset::blockDot, 1, RuleAction::DST_PORT},    {RulePreset::blockLoopback, 5, RuleAction::AND},
               {RulePreset::lanDirect, 2, RuleAction::GEOIP},      {RulePreset::systemServicesDirect, 2, RuleAction::GEOSITE},
               {RulePreset::bittorrentDirect, 3, RuleAction::PROCESS_NAME_REGEX}};
  // Ties the table above to the full set: a new preset fails here until the count is raised, which
  // is the moment to add its case.
  ASSERT_EQ(rulePresets().size(), 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.preset));
    const QList<Rule> rules = rulePresetRules({c.preset});
    // Fatal, because last() on an empty list is undefined.
    ASSERT_EQ(rules.size(), c.count);
    EXPECT_EQ(rules.last().ruleAction, c.last);
    // The rule writes the line it was read from: nothing of a line is lost.
    EXPECT_EQ(linesOf(rules), rulePresetLines(c.preset));
    for (const Rule& r : rules) EXPECT_FALSE(r.payloadError());
  }
  // An option at the end of a line has to arrive as a flag, not as part of the target.
  const Rule loopback = rulePresetRules({RulePreset::blockLoopback}).first();
  EXPECT_TRUE(loopback.noResolve);
  EXPECT_EQ(loopback.ruleTarget, u"REJECT"_s);
}

TEST(RulePresetTest, EachConfirmationMakesNewRules) {
  const QList<Rule> a = rulePresetRules({RulePreset::lanDirect}), b = rulePresetRules({RulePreset::lanDirect});
  EXPECT_EQ(linesOf(a), linesOf(b));
  // Ids differ between two calls and also within one, so adding a preset twice gives no two rules
  // with the same id.
  EXPECT_NE(a[0].id, b[0].id);
  EXPECT_NE(a[0].id, a[1].id);
}

class RulePresetSheetTest : public FormViewTest {
 protected:
  void open(tk::Brightness brightness = tk::Brightness::light) {
    showHome(brightness);
    showNestedSheet<bool>(context(), [this](tk::BuildContext&) -> tk::WidgetRef {
      // Rules are appended, not replaced, so a second call of the callback would show both in the
      // list and in the counter.
      return tk::make<RulePresetSheet>([this](QList<Rule> rules) {
        confirmed.append(rules);
        // Closed before the rules are handed over.
        sheetGoneFirst = !tester.findState<RulePresetSheetState>() || !shows(u"Quick actions"_s);
        ++confirmations;
      });
    });
    tester.pumpAndSettle();
  }
  QList<Rule> confirmed;
  int confirmations = 0;
  bool sheetGoneFirst = false;
};

TEST_F(RulePresetSheetTest, TickingLanThenQuicAndConfirmingAddsQuicFirst) {
  open();
  ASSERT_TRUE(shows(u"Quick actions"_s));
  for (const char* label : {"Block QUIC", "Block STUN", "Block DNS over TLS", "Block proxy loopback", "LAN direct",
                            "Apple and Microsoft direct", "BitTorrent direct"})
    EXPECT_TRUE(shows(QString::fromLatin1(label))) << label;
  EXPECT_TRUE(shows(u"GEOIP,LAN,DIRECT,no-resolve"_s)) << "the rule lines are the row's subtitle";
  // The bar has no Confirm at all until a preset is ticked, so an empty confirmation cannot be
  // made from it.
  EXPECT_FALSE(barAction(u"Confirm"_s)) << "nothing ticked";
  // Ticked against the table's order on purpose; the one QUIC line must still come before the two
  // LAN lines.
  tap(u"LAN direct"_s);
  tap(u"Block QUIC"_s);
  ASSERT_TRUE(barAction(u"Confirm"_s));
  EXPECT_EQ(tester.findState<RulePresetSheetState>()->ticked().size(), 2u);
  pressBarAction(u"Confirm"_s);
  EXPECT_EQ(confirmations, 1);
  EXPECT_EQ(linesOf(confirmed), (QList<QString>{u"AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP"_s,
                                                u"GEOSITE,private,DIRECT"_s, u"GEOIP,LAN,DIRECT,no-resolve"_s}));
  EXPECT_FALSE(shows(u"Quick actions"_s));
}

TEST_F(RulePresetSheetTest, UntickingTheLastPresetTakesConfirmAway) {
  open();
  tap(u"Block STUN"_s);
  EXPECT_TRUE(barAction(u"Confirm"_s));
  // A second tap on the same row unticks it, which empties the set.
  tap(u"Block STUN"_s);
  EXPECT_FALSE(barAction(u"Confirm"_s));
  EXPECT_EQ(confirmations, 0);
}

TEST_F(RulePresetSheetTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    open(b);
    // Ticks the preset with the most lines, five, so the picture holds a long subtitle, a ticked
    // row and the Confirm action.
    tap(u"Block proxy loopback"_s);
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "rule_presets_dark" : "rule_presets_light");
  }
}

}  // namespace
}  // namespace ov::testing
