/*
 * Edits one WebDAV account in a sheet and writes the result to davSettingProvider. Stored settings
 * fill the three controllers once at the start; after that the controllers are the source for both
 * validation and saving. A failed submit sets _submitted, and from then on edits rebuild the form
 * with a fresh check. Saving and deleting both set the provider first and then pop the sheet, and
 * the backup page reacts through its own listener on that provider.
 */
#include "app/features/backup/ui/webdav_form.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/state_scope.h"
#include "app/features/backup/webdav_form_logic.h"
#include "app/common/ui/form/form_page.h"
#include "app/common/ui/form/form_row.h"
#include "app/providers/config.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

std::unique_ptr<tk::StateBase> WebDAVForm::createState() const { return std::make_unique<WebDAVFormState>(); }

void WebDAVFormState::initState() {
  // Runs before the listeners are attached, so filling the fields does not count as an edit.
  // Without settings the fields stay empty.
  if (const auto& s = widget().settings) {
    _uri.setText(s->uri);
    _user.setText(s->user);
    _password.setText(s->password);
  }
  // Every edit, typed or set, re-checks once a submit was tried.
  for (tk::TextEditingController* field : {&_uri, &_user, &_password}) field->addListener([this] { handleChanged(); });
}

// Before a failed submit there is no error to refresh, so typing causes no rebuild of the form.
void WebDAVFormState::handleChanged() {
  if (_submitted) setState();
}

void WebDAVFormState::submit() {
  const AppLocalizations t = AppLocalizations::of(context());
  if (webDavFormIssue(_uri.text(), _user.text(), _password.text(), t)) {
    // The sheet stays open; the rebuild finds the same issue again and shows it on its row.
    setState([&] { _submitted = true; });
    return;
  }
  // The original settings go in along with the three texts, since DAVProps also holds the file
  // name, which this form does not edit.
  const DAVProps next = webDavPropsFromForm(_uri.text(), _user.text(), _password.text(), widget().settings);
  StateScope::containerOf(context()).notifier(davSettingProvider).setValue(next);
  tavik::BuildContextExtension::safeNestedPop(context());
}

// Empty settings mean no account: the page's connection drops its client and the remote section
// goes back to the bind row.
void WebDAVFormState::remove() {
  StateScope::containerOf(context()).notifier(davSettingProvider).setValue(std::nullopt);
  tavik::BuildContextExtension::safeNestedPop(context());
}

WidgetRef WebDAVFormState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  // Worked out afresh from the current texts at each build instead of being stored, so the message
  // and the marked row cannot lag behind an edit.
  const std::optional<WebDavIssue> issue =
      _submitted ? webDavFormIssue(_uri.text(), _user.text(), _password.text(), t) : std::nullopt;
  const auto row = [&](const QString& title, WebDavField field, WidgetRef input) {
    auto r = tk::make<FormRow>(title);
    r->trailing = std::move(input);
    // An issue names one field, so at most one row is marked at a time.
    r->hasError = issue && issue->field == field;
    return r;
  };
  auto uri = tk::make<FormRowTextField>();
  uri->controller = &_uri;
  uri->hintText = t.required();
  uri->inputFormatters = TextInputLimits::limit(kWebDavUriMaxLength);
  uri->keyboardType = tk::TextInputType::url;
  uri->autocorrect = false;
  uri->textInputAction = tk::TextInputAction::next;
  // A new account starts with the cursor in the address; an existing one opens without taking the
  // focus.
  uri->autofocus = !widget().settings;
  // The keyboard action leads from address to account to password, and on the password it submits,
  // just as the save button does.
  uri->onSubmitted = [this](const QString&) { _userFocus.requestFocus(); };
  auto user = tk::make<FormRowTextField>();
  user->controller = &_user;
  user->focusNode = &_userFocus;
  user->hintText = t.required();
  user->inputFormatters = TextInputLimits::limit(kWebDavUserMaxLength);
  user->autocorrect = false;
  user->textInputAction = tk::TextInputAction::next;
  user->onSubmitted = [this](const QString&) { _passwordFocus.requestFocus(); };
  auto password = tk::make<FormRowSecretTextField>();
  password->controller = &_password;
  password->focusNode = &_passwordFocus;
  password->hintText = t.required();
  password->inputFormatters = TextInputLimits::limit(kWebDavPasswordMaxLength);
  password->textInputAction = tk::TextInputAction::done;
  password->onSubmitted = [this](const QString&) { submit(); };
  // `last` is true here just when no delete section follows, that is, when a new account is being
  // bound.
  std::vector<WidgetRef> sections{tavik::generateSection(
      std::vector<WidgetRef>{row(t.address(), WebDavField::uri, uri), row(t.account(), WebDavField::user, user),
       row(t.password(), WebDavField::password, password)},
      {.atTop = true, .footer = std::nullopt, .last = !widget().settings, .title = std::nullopt})};
  if (widget().settings) {
    tk::TextStyle danger;
    danger.color = tavik::BuildContextExtension::colorScheme(context).error;
    auto label = tk::make<tk::Text>(t.delete_(), danger);
    auto del = tk::make<ListItem>(label);
    del->onTap = [this] { remove(); };
    sections.push_back(tavik::generateSection(std::vector<WidgetRef>{del}, {.atTop = false, .footer = std::nullopt, .last = true, .title = std::nullopt}));
  }
  auto page = tk::make<FormPage>(t.webDAVConfiguration(), std::move(sections));
  page->onSave = [this] { submit(); };
  if (issue) page->error = issue->message;
  return page;
}

void showWebDAVForm(tk::BuildContext& context, std::optional<DAVProps> settings) {
  // The settings are captured by value because the builder may run after this function has
  // returned.
  tavik::showFormSheet(context, [settings](tk::BuildContext&) -> WidgetRef { return tk::make<WebDAVForm>(settings); });
}

}  // namespace ov
