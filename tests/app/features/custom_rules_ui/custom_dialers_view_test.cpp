/*
 * Checks the page that assigns a dialer to each local proxy, against the real tables of a custom
 * profile. A test stores proxies, groups and dialers, opens the page, and drives the page state
 * and the choice page directly instead of tapping. Results are read from the choice's sections,
 * the shown text and the dialers table. Rows and writes arrive with a delay, so the tests pump
 * until a condition holds, and they call `step` after each action before looking at the sheet.
 */
#include "app/features/custom_profile/ui/custom_dialers_view.h"

#include "app/features/custom_profile/ui/custom_rule_choice.h"
#include "app/common/ui/form/selection_sheet.h"
#include "tests/app/features/custom_rules_ui/custom_rules_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// A and B are listed by G, C by H, D by no group; B dials through H.
class CustomDialersPageTest : public CustomRulesViewTest {
 protected:
  // Dialers are keyed by proxy id but name their target, so B's entry is 2 to "H". The links are G
  // to A and B, B to H, and H to C.
  qint64 profileWithProxies() {
    const qint64 id = customProfile();
    storeProxies({{1, u"A"_s, u"ss"_s}, {2, u"B"_s, u"vmess"_s}, {3, u"C"_s, u"trojan"_s}, {4, u"D"_s, u"ss"_s}});
    storeGroups(id, {{u"G"_s, GroupType::Selector, {u"A"_s, u"B"_s}}, {u"H"_s, GroupType::Fallback, {u"C"_s}}});
    storeDialer(id, 2, u"H"_s);
    return id;
  }
  void open(qint64 id, tk::Brightness brightness = tk::Brightness::light) {
    push(tk::make<CustomProxyDialersView>(id), u"Dialer proxy"_s, brightness);
    // Accepts either outcome of loading, the row of A or the empty text, so a test that opens the
    // page must lead to one of them.
    ASSERT_TRUE(pumpUntil([&] { return shows(u"A"_s) || showsText(u"No local proxies"_s); })) << probe.describe();
    step();
  }
  CustomProxyDialersViewState* page() { return tester.findState<CustomProxyDialersViewState>(); }
  CustomProxy proxyOf(qint64 proxyId) {
    for (const CustomProxy& p : customProxies->value())
      if (p.id == proxyId) return p;
    // An unknown id gives a default proxy, not a failure.
    return CustomProxy();
  }
  // The items of each section in sheet order, or an empty list when no sheet is open. A null
  // string is the "None" item.
  QList<QList<QString>> choiceSections() {
    QList<QList<QString>> out;
    if (auto* sheet = tester.findState<SelectionSheetState<QString>>())
      for (const auto& s : sheet->widget().sections) out.append(s.items);
    return out;
  }
  void choose(const QString& name) {
    tester.findState<CustomChoicePageState>()->choose(name);
    step();
  }
};

TEST_F(CustomDialersPageTest, WithoutListedProxiesThePageIsEmpty) {
  const qint64 id = customProfile();
  // The proxy exists but no group lists it, and that alone keeps it off the page.
  storeProxies({{1, u"Lonely"_s, u"ss"_s}});
  open(id);
  EXPECT_TRUE(pumpUntil([&] { return showsText(u"No local proxies"_s); })) << probe.describe();
  EXPECT_FALSE(shows(u"Lonely"_s));
}

TEST_F(CustomDialersPageTest, RowsShowListedProxiesWithTheirDialers) {
  const qint64 id = profileWithProxies();
  open(id);
  ASSERT_TRUE(pumpUntil([&] { return shows(u"A"_s) && shows(u"B"_s) && shows(u"C"_s); })) << probe.describe();
  EXPECT_FALSE(shows(u"D"_s)) << "no group lists D";
  const std::optional<tk::SemanticsNode> b = probe.named(u"B"_s);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->label.contains(u"H"_s)) << "B's dialer beneath its name: " << b->label.toStdString();
  const std::optional<tk::SemanticsNode> a = probe.named(u"A"_s);
  ASSERT_TRUE(a);
  // Equality matters here: a dialer's name would be joined to the label, as it is for B.
  EXPECT_EQ(a->label, u"A"_s) << "A has no dialer";
}

TEST_F(CustomDialersPageTest, TheChoiceOffersWhatClosesNoLoopAndStoresThePick) {
  const qint64 id = profileWithProxies();
  open(id);
  // C: H lists C, B dials through H, and G lists B: none of them is offered, nor C itself; with
  // no group left the groups' section is left out.
  page()->handleSelect(proxyOf(3));
  step();
  // G, for example, would close the loop C, G, B, H, C. D is missing for another reason: no group
  // lists it.
  EXPECT_EQ(choiceSections(), (QList<QList<QString>>{{QString()}, {u"A"_s}})) << probe.describe();
  EXPECT_TRUE(shows(u"None"_s) && showsText(u"Local proxies"_s)) << probe.describe();
  EXPECT_FALSE(showsText(u"Proxy group"_s));
  tavik::BuildContextExtension::safeNestedPop(tester.findState<CustomChoicePageState>()->context());
  step();

  // A: G lists A; B and C and H lead nowhere back.
  page()->handleSelect(proxyOf(1));
  step();
  // G is left out because it lists A. B leads through H to C, where the path ends, so all three
  // can be offered.
  EXPECT_EQ(choiceSections(), (QList<QList<QString>>{{QString()}, {u"B"_s, u"C"_s}, {u"H"_s}})) << probe.describe();
  EXPECT_TRUE(showsText(u"vmess"_s) && showsText(u"Fallback"_s)) << probe.describe();
  choose(u"H"_s);
  ASSERT_TRUE(pumpUntil([&] { return storedDialers(id).value(1) == u"H"_s; }));

  // Dismissing the sheet changes nothing.
  page()->handleSelect(proxyOf(1));
  step();
  tavik::BuildContextExtension::safeNestedPop(tester.findState<CustomChoicePageState>()->context());
  step();
  // There is no change to wait for, so any write gets time to land before the value is compared.
  settleView();
  EXPECT_EQ(storedDialers(id).value(1), u"H"_s);

  // "None" removes the dialer; for a proxy without one it stores nothing.
  page()->handleSelect(proxyOf(1));
  step();
  choose(QString());
  // Checks for the key, since `value(1)` would not tell a removed row from one with an empty
  // target.
  ASSERT_TRUE(pumpUntil([&] { return !storedDialers(id).contains(1); }));
  page()->handleSelect(proxyOf(3));
  step();
  choose(QString());
  settleView();
  // Only B's dialer from the setup is left, so "None" for C wrote no row with an empty name.
  EXPECT_EQ(storedDialers(id), (OrderedMap<qint64, QString>{{2, u"H"_s}}));
}

TEST_F(CustomDialersPageTest, AMissingDialerShowsItsIssue) {
  const qint64 id = profileWithProxies();
  // "Gone" is neither a proxy nor a group of this profile, so A's dialer cannot be resolved.
  storeDialer(id, 1, u"Gone"_s);
  open(id);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Gone"_s); })) << probe.describe();
  const CustomProfileIssues issues = container().read(customProfileIssuesProvider(id));
  EXPECT_EQ(issues.dialers.value(1).size(), 1);
  // B dials through H, which exists, so it has no entry at all, not an empty list.
  EXPECT_FALSE(issues.dialers.contains(2));
}

TEST_F(CustomDialersPageTest, Pictures) {
  const qint64 id = profileWithProxies();
  // The picture then has a row of each kind: A with a missing dialer, B with a valid one and C
  // with none.
  storeDialer(id, 1, u"Gone"_s);
  for (tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    open(id, b);
    ASSERT_TRUE(pumpUntil([&] { return showsText(u"Gone"_s); })) << probe.describe();
    step();
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "custom_dialers_dark" : "custom_dialers_light");
  }
}

}  // namespace
}  // namespace ov::test
