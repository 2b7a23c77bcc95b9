/*
 * Drives the mounted rule form and the rule rows as a user would, and checks what they show and
 * hand back. RuleFormTest opens the form in a sheet, changes it through its state or by typing,
 * submits, and reads the Rule that the closing sheet returns. RuleItemTest lays rows out in a
 * plain column and records their callbacks. Changes show only after a frame, so the tests settle
 * the view between an action and its check. The picture tests compare both brightnesses with
 * stored references.
 */
#include "app/common/ui/form/rule_form.h"
#include "app/common/ui/form/rule_item.h"

#include "app/common/ui/form/form_page.h"
#include "app/common/ui/form/form_row.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "tests/app/common/form/form_view_fixture.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// Collects the outcome of one sheet: closed is set however the sheet ends, result only when it
// ends with a Rule. A refused submit therefore leaves both untouched.
class RuleFormTest : public FormViewTest {
 protected:
  // The home has to be mounted first, because the sheet is opened from its context. The two
  // outcome fields are not reset here, so they describe a single sheet only in tests that open
  // one.
  void open(std::optional<Rule> rule = std::nullopt, QList<QString> exits = {}, tk::Brightness b = tk::Brightness::light) {
    showHome(b);
    tavik::showFormSheet(context(), [rule, exits](tk::BuildContext&) -> tk::WidgetRef { return tk::make<RuleForm>(rule, exits); })
        .then([this](const tk::RouteResult& r) {
          closed = true;
          // The pointer form of any_cast gives null instead of throwing when the sheet closed with
          // nothing or with another type.
          if (const Rule* rule = std::any_cast<Rule>(&r)) result = *rule;
        });
    tester.pumpAndSettle();
  }
  // Dereferences the lookup, so the form must still be mounted; after an accepted submit it is
  // gone.
  RuleFormState& form() { return *tester.findState<RuleFormState>(); }
  // Empty both when the page has no error and when there is no page.
  std::optional<QString> banner() {
    const FormPage* page = findWidget<FormPage>();
    return page ? page->error : std::nullopt;
  }
  // The typeid test admits exactly FormRow, which makes the static_cast below valid. A title that
  // is not on screen gives false, the same as an unmarked row.
  bool rowMarked(const QString& title) {
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(FormRow); })) {
      const auto& row = static_cast<const FormRow&>(e->widget());
      if (row.title == title) return row.hasError;
    }
    return false;
  }
  void save() {
    pressBarAction(u"Save"_s);
    if (!barAction(u"Save"_s) && shows(u"Save"_s)) tap(u"Save"_s);  // a form sheet's foot pair
  }
  bool closed = false;
  std::optional<Rule> result;
};

TEST_F(RuleFormTest, NoErrorShowsBeforeTheFirstSubmitThenItFollowsTheTyping) {
  open();
  form().selectAction(RuleAction::NETWORK);
  // Goes through the field, found by its placeholder, so the path of real typing is covered and
  // not just the controller.
  typeInto(u"Enter the rule content"_s, u"icmp"_s);
  EXPECT_FALSE(banner()) << "typing alone shows nothing";
  EXPECT_FALSE(rowMarked(u"Content"_s));
  form().handleSubmit();
  tester.pumpAndSettle();
  EXPECT_EQ(banner(), u"Only tcp or udp is supported"_s);
  EXPECT_TRUE(rowMarked(u"Content"_s));
  EXPECT_FALSE(closed);
  // From the first submit on, each change is checked again, so the banner must go with this edit
  // alone.
  form().contentController().setText(u"udp"_s);
  tester.pumpAndSettle();
  EXPECT_FALSE(banner()) << "fixed without another submit";
  form().handleSubmit();
  tester.pumpAndSettle();
  // A fatal check, because the next line dereferences the result.
  ASSERT_TRUE(result);
  EXPECT_EQ(result->rawValue(), u"NETWORK,udp,DIRECT"_s);
}

TEST_F(RuleFormTest, ADscpMarkAbove63IsRefused) {
  open();
  form().selectAction(RuleAction::DSCP);
  // A DSCP mark has six bits, so 63 is the largest value and 64 the first one refused.
  form().contentController().setText(u"64"_s);
  form().handleSubmit();
  tester.pumpAndSettle();
  EXPECT_EQ(banner(), u"A DSCP mark cannot exceed 63"_s);
  EXPECT_FALSE(closed);
}

TEST_F(RuleFormTest, ACustomExitIsTypedWithoutCommasAndStoredAsAnExit) {
  open();
  form().contentController().setText(u"example.com"_s);
  // The name field exists only for a custom exit. It needs the settled frame below before it can
  // take the typing.
  form().selectTarget({true, QString()});
  tester.pumpAndSettle();
  ASSERT_TRUE(shows(u"Name"_s));
  type(u"a,b"_s);  // the name field took the focus when it showed
  // The comma is dropped in the field itself, before any submit, so the user sees the name that
  // will be stored.
  EXPECT_EQ(form().exitController().text(), u"ab"_s);
  form().handleSubmit();
  tester.pumpAndSettle();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ruleTarget, u"ab"_s);
  EXPECT_TRUE(result->customExit);
}

TEST_F(RuleFormTest, TheParameterSectionFollowsTheType) {
  open();
  EXPECT_FALSE(shows(u"Additional parameters"_s)) << "DOMAIN takes no parameters";
  form().selectAction(RuleAction::IP_CIDR);
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"Additional parameters"_s));
  tap(u"Don't resolve hostname"_s);
  EXPECT_TRUE(form().input().noResolve);
  // Hides the parameter section again, but the input keeps the switch that was set in it.
  form().selectAction(RuleAction::DOMAIN);
  form().contentController().setText(u"a.com"_s);
  form().handleSubmit();
  tester.pumpAndSettle();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->noResolve) << "a switch set before the type changed is still written";
}

TEST_F(RuleFormTest, EditingKeepsTheRuleAndOffersItsMissingExit) {
  Rule rule = Rule::parse(u"DOMAIN-SUFFIX,a.com,office"_s);
  rule.customExit = true;
  // The list of exits holds only home, so office is an exit that no longer exists. The form has to
  // offer it all the same, or an untouched submit would change the rule's target.
  open(rule, {u"home"_s});
  EXPECT_TRUE(shows(u"Edit rule"_s));
  EXPECT_TRUE(showsText(u"office"_s)) << "the rule's exit is the selected target";
  form().handleSubmit();
  tester.pumpAndSettle();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->id, rule.id);
  // Submitting without a change writes back the same line under the same id.
  EXPECT_EQ(result->rawValue(), rule.rawValue());
  EXPECT_TRUE(result->customExit);
}

TEST_F(RuleFormTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    open(std::nullopt, {}, b);
    form().selectAction(RuleAction::IP_CIDR);
    // Submitting with empty content is refused, so the sheet stays open and the picture includes
    // the error state.
    form().handleSubmit();
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "rule_form_dark" : "rule_form_light");
  }
}

// Rule rows in a list of the fixed rule height.
class RuleItemTest : public FormViewTest {
 protected:
  void showRows(std::vector<tk::WidgetRef> rows, tk::Brightness b = tk::Brightness::light) {
    auto column = tk::make<tk::Column>(std::move(rows));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    show(tk::make<tk::Padding>(tk::EdgeInsets{16, 80, 16, 0}, column), b);
  }
  // Taps are recorded in the fixture: toggles counts them in selection mode, edited keeps the line
  // of the rule handed over. With no issueOf, a target that is neither built-in nor a custom exit
  // shows as invalid.
  std::shared_ptr<RuleItem> item(const QString& line, RuleIssueOf issueOf = nullptr, bool selecting = false) {
    return tk::make<RuleItem>(false, selecting, Rule::parse(line), [this] { ++toggles; },
                              [this](const Rule& r) { edited.append(r.rawValue()); }, std::move(issueOf));
  }
  int toggles = 0;
  QList<QString> edited;
};

TEST_F(RuleItemTest, ATapEditsOrTogglesAndAnInvalidRowExplainsItself) {
  // Rows one and three point to DIRECT, in either case a valid target, so the Tip button tapped
  // below can belong only to the Proxies row. Only the third row is in selection mode.
  showRows({item(u"DOMAIN-SUFFIX,a.com,direct"_s), item(u"DOMAIN,b.com,Proxies"_s), item(u"MATCH,DIRECT"_s, nullptr, true)});
  EXPECT_TRUE(shows(u"DOMAIN-SUFFIX"_s));
  tap(u"DOMAIN-SUFFIX"_s);
  EXPECT_EQ(edited, QList<QString>{u"DOMAIN-SUFFIX,a.com,direct"_s});
  tap(u"MATCH"_s);
  EXPECT_EQ(toggles, 1) << "in selection mode a tap toggles";
  // The group target has no check in this list: invalid, with the information button.
  tap(u"Tip"_s);
  EXPECT_TRUE(showsText(u"Proxies is an invalid policy"_s));
}

TEST_F(RuleItemTest, TheStatusRowSwitchesByTapAnywhere) {
  std::vector<bool> changes;
  // The row starts switched off, so a tap must report true, and exactly once.
  showRows({tk::make<RuleStatusItem>(false, Rule::parse(u"GEOIP,LAN,DIRECT,no-resolve"_s), [&](bool on) { changes.push_back(on); })});
  EXPECT_TRUE(showsText(u"GEOIP,LAN,DIRECT,no-resolve"_s));
  tap(u"GEOIP,LAN,DIRECT,no-resolve"_s);
  EXPECT_EQ(changes, std::vector<bool>{true});
}

TEST_F(RuleItemTest, TheRowHeightIsTwoLinesAndFourteen) {
  showHome();
  auto measure = tavik::Measure::of(context(), 1);
  const double h = ruleItemHeight(*measure);
  EXPECT_DOUBLE_EQ(h, measure->listTitleHeight() + measure->listSubtitleHeight() + 14);
  EXPECT_LT(h, measure->listTwoLineRowHeight() + 1) << "no 44 minimum and 14, not 20, of padding";
}

TEST_F(RuleItemTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    // Built outside item(), which parses a line and so cannot set the custom exit flag.
    Rule exit = Rule::parse(u"DOMAIN,c.com,home"_s);
    exit.customExit = true;
    showRows({item(u"DOMAIN-SUFFIX,a.com,DIRECT"_s), item(u"IP-CIDR,10.0.0.0/8,REJECT,no-resolve"_s),
              item(u"DOMAIN-KEYWORD,very-long-keyword-that-does-not-fit,Proxies"_s),
              tk::make<RuleItem>(false, false, exit, [] {}, [](const Rule&) {}), item(u"MATCH,GLOBAL"_s)},
             b);
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "rule_items_dark" : "rule_items_light");
  }
}

}  // namespace
}  // namespace ov::testing
