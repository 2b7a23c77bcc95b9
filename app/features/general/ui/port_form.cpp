/*
 * Keeps the ports as text, one controller per field, until the user saves or resets. An edit
 * stores nothing: it calls setState, and build() works out the issues again from the controllers'
 * texts. Saving runs the same check once more before it writes. Both saving and resetting go
 * through storePortsOfForm and then pop the nested sheet.
 */
#include "app/features/general/ui/port_form.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/form/form_page.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scheduler/scheduler.h"

namespace ov {

namespace {

// Takes a function instead of a finished config, so the ports are applied to the config that the
// notifier passes in and its other options are carried over.
void storePortsOfForm(ProviderContainer& container, std::function<PatchClashConfig(PatchClashConfig)> change) {
  container.notifier(patchClashConfigProvider).update(std::move(change));
}

}  // namespace

tk::WidgetRef portForm() {
  // One widget can be shared because it has no arguments; the typed text lives in the state that
  // createState makes.
  static const tk::WidgetRef form = tk::make<_PortForm>();
  return form;
}

std::unique_ptr<tk::StateBase> _PortForm::createState() const { return std::make_unique<_PortFormState>(); }

void _PortFormState::initState() {
  // Read and not watched: a change of the stored ports while the form is open does not replace
  // what the user has typed.
  const PortTexts stored = portTextsOf(StateScope::containerOf(context()).read(patchClashConfigProvider));
  for (int i = 0; i < kPortFieldCount; ++i) _controllers[i] = std::make_unique<tk::TextEditingController>(stored[i]);
}

void _PortFormState::dispose() {
  // The reset dialog's answer and the post-frame callback run through the guard, so it is closed
  // before the rest is torn down.
  _guard.close();
  for (auto& c : _controllers) c.reset();
}

PortTexts _PortFormState::texts() const {
  PortTexts out;
  for (int i = 0; i < kPortFieldCount; ++i) out[i] = _controllers[i]->text();
  return out;
}

void _PortFormState::handleUpdate() {
  // The submit key of a field comes here directly, so the texts may still have issues; the form
  // then just stays open.
  if (!portIssues(texts(), AppLocalizations::of(context())).empty()) return;
  // The texts are copied into the lambda, so the change does not depend on the controllers.
  storePortsOfForm(StateScope::containerOf(context()), [t = texts()](PatchClashConfig p) { return withPorts(std::move(p), t); });
  tavik::BuildContextExtension::safeNestedPop(context());
}

void _PortFormState::handleReset() {
  const AppLocalizations t = AppLocalizations::of(context());
  MessageOptions options;
  options.destructive = true;
  options.confirmText = t.reset();
  _guard.then(dialogs().showMessage(t.resetTip(), options), [this](const std::optional<bool>& ok) {
    // A dialog closed without an answer gives an empty optional, which counts as a no just like
    // false.
    if (ok != true) return;
    storePortsOfForm(StateScope::containerOf(context()), [](PatchClashConfig p) { return withDefaultPorts(std::move(p)); });
    // The answer comes while the dialog's pop runs: the sheet closes once the dialog has left.
    tk::Scheduler::instance().addPostFrameCallback(
        _guard.bind([this](tk::Duration) { tavik::BuildContextExtension::safeNestedPop(context()); }));
  });
}

tk::WidgetRef _PortFormState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const std::vector<std::pair<PortField, QString>> issues = portIssues(texts(), t);
  auto issueOf = [&issues](PortField f) {
    for (const auto& [field, message] : issues)
      if (field == f) return true;
    return false;
  };

  std::vector<tk::WidgetRef> rows;
  for (const PortFieldInfo& info : portFields()) {
    auto field = tk::make<FormRowTextField>();
    field->controller = &controllerOf(info.field);
    field->hintText = t.required();
    field->keyboardType = tk::TextInputType::number;
    field->inputFormatters = TextInputLimits::digitsOnly(kPortMaxDigits);
    field->textInputAction = info.field == portFields().back().field ? tk::TextInputAction::done : tk::TextInputAction::next;
    // The controller already holds the new text; the rebuild is needed only to run the check
    // again.
    field->onChanged = [this](const QString&) { setState(); };
    field->onSubmitted = [this](const QString&) { handleUpdate(); };
    auto row = tk::make<FormRow>((t.*info.label)());
    row->trailing = field;
    row->hasError = issueOf(info.field);
    rows.push_back(row);
  }
  auto reset = tk::make<FormRow>(t.reset());
  reset->onTap = [this] { handleReset(); };

  auto page = tk::make<FormPage>(
      t.port(), std::vector<tk::WidgetRef>{
                    tavik::generateSection(rows, {.atTop = true, .footer = std::nullopt, .last = false, .title = std::nullopt}),
                    tavik::generateSection({reset}, {.atTop = false, .footer = std::nullopt, .last = true, .title = std::nullopt}),
                });
  page->onSave = [this] { handleUpdate(); };
  // Every field with an issue is marked, but only the first message is shown. With issues on two
  // ports, both rows show an error and the page shows the first one's text.
  if (!issues.empty()) page->error = issues.front().second;
  return page;
}

}  // namespace ov
