/*
 * Runs one round of link editing: the field starts with the given link, submit() hands the trimmed
 * text to the handler, and the dialog either closes with the resulting definition or stays open
 * with the error under the field. _busy spans the wait, keeping a second submit out and taking the
 * callback off the button.
 */
#include "app/features/custom_profile/ui/proxy_editor_link_dialog.h"

#include "app/common/print.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/fields/input_decoration.h"
#include "app/tavik_ui/forms/text_form_field.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/text.h"

namespace ov {

std::unique_ptr<tk::StateBase> _ShareLinkDialog::createState() const { return std::make_unique<_ShareLinkDialogState>(); }

void _ShareLinkDialogState::initState() { _controller = std::make_unique<tk::TextEditingController>(widget().initialLink); }

QCoro::Task<void> _ShareLinkDialogState::submit() {
  const QString text = _controller->text().trimmed();
  // With no initial link, an empty or blank field also counts as unchanged and closes the dialog
  // without a result.
  if (text == widget().initialLink) {
    tk::Navigator::of(context()).maybePop();
    co_return;
  }
  if (_busy) co_return;
  setState([this] {
    _busy = true;
    _error.reset();
  });
  const auto alive = _guard.token();
  std::exception_ptr failure;
  std::optional<Json> result;
  try {
    auto submitting = widget().onSubmit(text);
    result = co_await std::move(submitting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (result) {
    tk::Navigator::of(context()).maybePop(tk::RouteResult(*result));
    co_return;
  }
  // Reached only when the handler threw, so failure is set. Lowering _busy lets the user correct
  // the text and try again.
  setState([&] {
    _error = compactError(failure);
    _busy = false;
  });
}

tk::WidgetRef _ShareLinkDialogState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  tavik::InputDecoration decoration;
  decoration.hintText = QStringLiteral("vless://\u2026");
  decoration.errorText = _error;
  decoration.enabled = true;
  auto field = tk::make<tavik::TextFormField>(_controller.get(), decoration);
  field->keyboardType = tk::TextInputType::url;
  // No upper limit on lines, so a long link wraps and the field grows from one line.
  field->maxLines = std::nullopt;
  field->minLines = 1;
  auto confirm = tk::make<tavik::TextButton>(_busy ? std::function<void()>() : std::function<void()>([this] { submit(); }),
                                             tk::make<tk::Text>(t.confirm()));
  auto alert = tk::make<tavik::AlertDialog>(t.quickEdit(), field, /*isForm=*/true);
  alert->actions = {confirm};
  return alert;
}

}  // namespace ov
