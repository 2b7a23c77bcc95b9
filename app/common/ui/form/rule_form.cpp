/*
 * Keeps the choices of a rule in _in and its typed texts in two controllers, and input() joins
 * them into the one value that both validation and the result are made from. Each selection goes
 * through setState, so build derives the visible rows from the current choices. Errors stay hidden
 * until a submit fails; after that every build checks the input again. A submit without an issue
 * pops the form with the finished rule.
 */
#include "app/common/ui/form/rule_form.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/form/form_page.h"
#include "app/common/ui/form/form_row.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

std::unique_ptr<tk::StateBase> RuleForm::createState() const { return std::make_unique<RuleFormState>(); }

// Seeds the choices from the rule, or from the defaults for a new one. The content text has to be
// copied into its controller, because input() reads it from there and ignores _in.content.
void RuleFormState::initState() {
  _in = initialRuleFormInputOf(widget().rule);
  _content.setText(_in.content);
}

// The texts in _in may be out of date, as typing changes only the controllers; use this instead of
// _in wherever the content or exit name matters.
RuleFormInput RuleFormState::input() const {
  RuleFormInput in = _in;
  in.content = _content.text();
  in.exitName = _exit.text();
  return in;
}

void RuleFormState::selectAction(RuleAction action) {
  setState([&] { _in.action = action; });
}

void RuleFormState::selectTarget(const RuleTargetChoice& target) {
  setState([&] { _in.target = target; });
}

void RuleFormState::setNoResolve(bool on) {
  setState([&] { _in.noResolve = on; });
}

void RuleFormState::setSrc(bool on) {
  setState([&] { _in.src = on; });
}

void RuleFormState::handleChanged() {
  // Typing needs a rebuild only once errors are on display, to move or clear the mark; before that
  // the controller alone holds the change.
  if (_submitted) setState();
}

void RuleFormState::handleSubmit() {
  const RuleFormInput in = input();
  // Validates afresh instead of relying on what build last showed, since nothing is checked for
  // display before the first failed submit.
  if (ruleFormIssueOf(in, AppLocalizations::of(context()))) {
    setState([&] { _submitted = true; });
    return;
  }
  tavik::BuildContextExtension::safeNestedPop(context(), tk::RouteResult(ruleFormResultOf(widget().rule, in)));
}

WidgetRef RuleFormState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const RuleFormInput in = input();
  // _submitted is never reset, so a corrected field loses its mark on the next build and a new
  // mistake is marked at once. One issue is held at a time, so at most one field is marked.
  const std::optional<RuleFormIssue> issue = _submitted ? ruleFormIssueOf(in, t) : std::nullopt;
  const auto marked = [&](RuleFormField f) { return issue && issue->field == f; };

  std::vector<WidgetRef> basic;
  std::vector<RuleAction> actions(addedRuleActions().begin(), addedRuleActions().end());
  basic.push_back(ListItem::options<RuleAction>([this](const RuleAction& a) { selectAction(a); }, actions,
                                                [](const RuleAction& a) { return ruleKeyword(a); },
                                                tk::make<tk::Text>(t.proxyType()), _in.action));

  auto content = tk::make<FormRowTextField>();
  content->controller = &_content;
  content->hintText = t.inputRuleContent();
  content->inputFormatters = TextInputLimits::limit(1024);
  content->onChanged = [this](const QString&) { handleChanged(); };
  content->onSubmitted = [this](const QString&) { handleSubmit(); };
  auto contentRow = tk::make<FormRow>(t.content());
  contentRow->trailing = content;
  contentRow->hasError = marked(RuleFormField::content);
  basic.push_back(contentRow);

  // The current target is passed along with the exits in use when the options are made.
  // sectionStarts holds indices into those options, while the row expects the choices themselves:
  // an index of 2 adds the third option to starts.
  const RuleTargetOptions options = ruleTargetOptionsOf(widget().exits, _in.target);
  std::set<RuleTargetChoice> starts;
  for (qsizetype i : options.sectionStarts) starts.insert(options.options[i]);
  const QString customLabel = t.customExit();
  auto targetRow = ListItem::options<RuleTargetChoice>(
      [this](const RuleTargetChoice& c) { selectTarget(c); },
      std::vector<RuleTargetChoice>(options.options.begin(), options.options.end()),
      [customLabel](const RuleTargetChoice& c) { return c.isCustomExitChoice() ? customLabel : c.name; },
      tk::make<tk::Text>(t.splitStrategy()), _in.target, starts);
  basic.push_back(targetRow);

  // The name row exists only while the custom choice is selected. Its controller belongs to the
  // state, so a typed name survives picking another target and coming back.
  if (_in.target.isCustomExitChoice()) {
    auto name = tk::make<FormRowTextField>();
    name->controller = &_exit;
    name->focusNode = &_exitFocus;
    name->autofocus = true;  // focused when it first shows
    name->hintText = t.inputExitName();
    name->inputFormatters = TextInputLimits::policyName(64);
    name->onChanged = [this](const QString&) { handleChanged(); };
    name->onSubmitted = [this](const QString&) { handleSubmit(); };
    auto nameRow = tk::make<FormRow>(t.name());
    nameRow->trailing = name;
    nameRow->hasError = marked(RuleFormField::exit);
    basic.push_back(nameRow);
  }

  std::vector<WidgetRef> sections{tavik::generateSection(basic, {.atTop = true, .footer = std::nullopt, .last = false, .title = t.basicInfo()})};
  // Switching to a type without parameters hides the switches but leaves their values in _in, so
  // they reappear as set when the user switches back.
  if (hasParams(_in.action)) {
    sections.push_back(tavik::generateSection(
        {ListItem::toggle(tk::make<tk::Text>(t.noResolveHostname()), _in.noResolve, [this](bool on) { setNoResolve(on); }),
         ListItem::toggle(tk::make<tk::Text>(t.matchSourceIp()), _in.src, [this](bool on) { setSrc(on); })},
        {.atTop = false, .footer = std::nullopt, .last = true, .title = t.additionalParameters()}));
  }
  auto page = tk::make<FormPage>(widget().rule ? t.editRule() : t.addRule(), std::move(sections));
  page->onSave = [this] { handleSubmit(); };
  // The page shows the message while the matching row carries the mark, both taken from the same
  // issue so that they agree.
  if (issue) page->error = issue->message;
  return page;
}

}  // namespace ov
