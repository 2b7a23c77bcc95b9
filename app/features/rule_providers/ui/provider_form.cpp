/*
 * Edits the label and, for a remote rule set, the URL of one provider, in two text controllers
 * filled once when the state starts. A submission checks the texts as they stand. With an issue, a
 * flag is set that lets every later build show it; without one, an edited copy of the provider is
 * handed back as the route's result.
 */
#include "app/features/rule_providers/ui/provider_form.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/form/form_page.h"
#include "app/common/ui/form/form_row.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"

namespace ov {

using tk::WidgetRef;

std::unique_ptr<tk::StateBase> _ProviderForm::createState() const { return std::make_unique<_ProviderFormState>(); }

void _ProviderFormState::initState() {
  _labelController.setText(widget().provider.label);
  _urlController.setText(widget().provider.url);
}

std::optional<ProviderIssue> _ProviderFormState::issue() {
  return providerFormIssue(widget().provider, _labelController.text(), _urlController.text(), widget().otherLabels,
                           AppLocalizations::of(context()));
}

void _ProviderFormState::handleSubmit() {
  if (issue()) {
    // The flag is not cleared again, so the form stays quiet while the user types for the first
    // time and keeps checking after one refused submission.
    setState([&] { _showIssues = true; });
    return;
  }
  const ClashProvider edited = withProviderForm(widget().provider, _labelController.text(), _urlController.text());
  tavik::BuildContextExtension::safeNestedPop(context(), tk::RouteResult(edited));
}

WidgetRef _ProviderFormState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const bool remote = widget().provider.isRemote();
  // One issue at most is held at a time, so one row at most is marked and the page shows a single
  // message.
  const std::optional<ProviderIssue> current = _showIssues ? issue() : std::nullopt;
  // Once a submission was refused, every change checks again.
  auto recheck = [this](const QString&) {
    // The new text is already in the controller, so an empty setState is enough: it makes build
    // call issue() again.
    if (_showIssues) setState();
  };

  auto label = tk::make<FormRowTextField>();
  label->controller = &_labelController;
  label->hintText = t.required();
  label->inputFormatters = TextInputLimits::limit(kProviderLabelMaxLength);
  label->textInputAction = remote ? tk::TextInputAction::next : tk::TextInputAction::done;
  label->onChanged = recheck;
  label->onSubmitted = [this, remote](const QString&) {
    // A local rule set has no URL field to move on to, so its label submits directly.
    if (remote) _urlFocus.requestFocus();
    else handleSubmit();
  };
  auto labelRow = tk::make<FormRow>(t.name());
  labelRow->trailing = label;
  labelRow->hasError = current && current->field == ProviderField::label;
  std::vector<WidgetRef> rows{labelRow};

  // A local rule set gets no URL row, but its URL controller still holds the stored text, which
  // handleSubmit passes on unchanged.
  if (remote) {
    auto url = tk::make<FormRowTextField>();
    url->controller = &_urlController;
    url->focusNode = &_urlFocus;
    url->hintText = t.required();
    url->keyboardType = tk::TextInputType::url;
    url->autocorrect = false;
    url->textInputAction = tk::TextInputAction::done;
    url->onChanged = recheck;
    url->onSubmitted = [this](const QString&) { handleSubmit(); };
    // "URL" is the same in every language.
    auto urlRow = tk::make<FormRow>(QStringLiteral("URL"));
    urlRow->trailing = url;
    urlRow->hasError = current && current->field == ProviderField::url;
    rows.push_back(urlRow);
  }

  auto page = tk::make<FormPage>(
      t.options(), std::vector<WidgetRef>{tavik::generateSection(
                       std::move(rows), {.atTop = true, .footer = std::nullopt, .last = true, .title = std::nullopt})});
  page->onSave = [this] { handleSubmit(); };
  if (current) page->error = current->message;
  return page;
}

}  // namespace ov
