/*
 * Asks, tells and warns the user on behalf of code that has no view of its own: messages, input
 * prompts, banners, failure lists, a QR code, links and copying. Words come from the current
 * locale and the place to show things from the focus or the root navigator, so callers pass no
 * context. Questions answer through a future whose value is empty when no answer was given. One
 * shared instance serves the process; it is made on first use and can be swapped, for which the
 * clipboard and the launcher are passed in.
 */
#include "app/common/ui/dialogs.h"

#include "app/common/exception.h"
#include "app/common/print.h"
#include "app/common/string.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/failure_details_sheet.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/qr_code_view.h"
#include "app/l10n/locale.h"
#include "app/manager/platform_choosers.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/selection/selectable_text.h"
#include "app/tavik_ui/sheets/form_sheet.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

// The message dialog: the span as selectable text, then cancel (false) and confirm (true).
class MessageDialog final : public tk::StatelessWidget {
 public:
  MessageDialog(QString title, tk::TextSpan message, std::optional<QString> cancel, QString confirm, bool destructive)
      : title(std::move(title)), message(std::move(message)), cancel(std::move(cancel)), confirm(std::move(confirm)),
        destructive(destructive) {}
  QString title;
  tk::TextSpan message;
  std::optional<QString> cancel;  // none: no cancel button
  QString confirm;
  bool destructive;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    auto text = tk::make<tavik::SelectableText>(std::nullopt);
    text->textSpan = message;
    text->textAlign = tk::TextAlign::start;
    auto dialog = tk::make<tavik::AlertDialog>(title, text, false, destructive);
    // The buttons use this pointer when pressed, long after the build has returned, so it must be
    // the context of the mounted dialog. The value given to `pop` becomes the answer of the future
    // that showed the dialog.
    tk::BuildContext* at = &context;
    if (cancel)
      dialog->actions.push_back(
          tk::make<tavik::TextButton>([at] { tk::Navigator::of(*at).pop(tk::RouteResult(false)); }, tk::make<tk::Text>(*cancel)));
    dialog->actions.push_back(
        tk::make<tavik::TextButton>([at] { tk::Navigator::of(*at).pop(tk::RouteResult(true)); }, tk::make<tk::Text>(confirm)));
    return dialog;
  }
};

std::shared_ptr<Dialogs>& shared() {
  // Made on first use and returned by reference, so `dialogs` can fill the slot and
  // `replaceDialogs` can swap it.
  static std::shared_ptr<Dialogs> instance;
  return instance;
}

}  // namespace

Dialogs::Dialogs(std::shared_ptr<tk::Clipboard> clipboard, std::shared_ptr<UrlLauncher> launcher)
    : _clipboard(std::move(clipboard)), _launcher(std::move(launcher)) {}

// Finds where a nested sheet should open. A focus inside a sheet's own navigator first leads to
// that navigator's context, from which the next pass finds the route holding the sheet; if that is
// an `AlertMotionRoute`, the navigator it sits in is the answer. Without focus, or when no such
// route is met on the way up, the root navigator is used. The result is null when that one is not
// mounted, so callers must check it.
tk::BuildContext* Dialogs::_context() const {
  const tk::FocusNode* focus = tk::FocusManager::instance().primaryFocus();
  tk::BuildContext* at = focus ? focus->context : nullptr;
  // Out of nested sheet navigators one level at a time, up to a form sheet or a dialog.
  while (at) {
    tk::ModalRoute* route = tk::ModalRoute::of(*at);
    if (!route || !route->navigator()) break;
    if (dynamic_cast<tavik::AlertMotionRoute*>(route)) return &route->navigator()->context();
    at = &route->navigator()->context();
  }
  return tavik::rootNavigatorKey()->currentContext();
}

tk::Future<std::optional<bool>> Dialogs::_showMessage(bool showCancel, bool dismissible, tk::TextSpan message,
                                                      MessageOptions options) {
  const AppLocalizations words = currentAppLocalizations();
  std::optional<QString> cancel;
  // Defaults apply only to options left unset; an empty string the caller set is kept. Without the
  // cancel text the dialog has the confirm button alone.
  if (showCancel) cancel = options.cancelText.value_or(words.cancel());
  auto dialog = tk::make<MessageDialog>(options.title.value_or(words.tip()), std::move(message), std::move(cancel),
                                        options.confirmText.value_or(words.confirm()), options.destructive);
  return showCommonDialog<bool>(dialog, nullptr, dismissible);
}

tk::Future<std::optional<bool>> Dialogs::showMessage(tk::TextSpan message, MessageOptions options) {
  return _showMessage(true, true, std::move(message), std::move(options));
}

tk::Future<std::optional<bool>> Dialogs::showAlert(tk::TextSpan message, std::optional<QString> title, bool dismissible) {
  MessageOptions options;
  options.title = std::move(title);
  return _showMessage(false, dismissible, std::move(message), std::move(options));
}

tk::Future<std::optional<bool>> Dialogs::showSaveChanges(std::optional<QString> title) {
  MessageOptions options;
  options.title = std::move(title);
  return showMessage(tk::TextSpan(currentAppLocalizations().saveChanges()), std::move(options));
}

void Dialogs::showBanner(const QString& text, tavik::BannerLevel level, std::function<void()> onTap) {
  if (text.isEmpty()) return;
  // Logged before the host is looked up, so the text is kept in the log even when no banner can be
  // shown.
  commonPrint().log(QStringLiteral("banner: ") + text);
  tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
  if (!root) return;
  if (tavik::BannerHostState* host = tavik::BannerHost::maybeOf(*root)) host->show(text, level, std::move(onTap));
}

void Dialogs::showFailures(const QList<UpdatingMessage>& failures) {
  if (failures.isEmpty()) return;
  const AppLocalizations words = currentAppLocalizations();
  if (failures.size() == 1) {
    // A single failure fits in the banner whole, so this one opens no details.
    showBanner(words.failedItem(failures.first().label, failures.first().message), tavik::BannerLevel::error);
    return;
  }
  // The list is copied into the callback, but `this` is not owned by it: this object has to live
  // for as long as the banner can be tapped.
  showBanner(words.failedCount(int(failures.size())), tavik::BannerLevel::error, [this, failures] { showFailureDetails(failures); });
}

tk::Future<tk::Unit> Dialogs::showFailureDetails(QList<UpdatingMessage> failures) {
  tk::Completer<tk::Unit> closed;
  tk::BuildContext* host = _context();
  if (!host) {
    // Completes at once when there is nowhere to show the sheet; otherwise a caller awaiting the
    // future would wait for ever.
    closed.complete();
    return closed.future();
  }
  showNestedSheet<tk::Unit>(*host, [failures](tk::BuildContext&) -> tk::WidgetRef {
    return tk::make<_FailureDetailsSheet>(failures);
  }).then([closed](const std::optional<tk::Unit>&) mutable { closed.complete(); });
  return closed.future();
}

tk::Future<std::optional<QString>> Dialogs::showAgeSecretKeyInput() {
  const AppLocalizations words = currentAppLocalizations();
  auto input = std::make_shared<tavik::InputDialog>(words.ageEncryptedProfile(), QString());
  input->labelText = words.ageSecretKey();
  input->obscureText = true;
  // The message is made up front and captured, so the check needs no words later. Trimming serves
  // the test only: a key of blanks is refused, while a real key is not trimmed here.
  input->validator = [blank = words.emptyTip(words.ageSecretKey())](const QString& value) -> std::optional<QString> {
    if (value.trimmed().isEmpty()) return blank;
    return std::nullopt;
  };
  return showCommonDialog<QString>(input);
}

tk::Future<std::optional<QString>> Dialogs::showUrlInput(QString title, QString value) {
  const AppLocalizations words = currentAppLocalizations();
  auto input = std::make_shared<tavik::InputDialog>(std::move(title), std::move(value));
  input->labelText = QStringLiteral("URL");
  input->maxLength = 2048;  // characters
  // Emptiness is tested first so that an empty field gets its own message and not the one about a
  // malformed URL.
  input->validator = [empty = words.emptyTip(words.value()), notUrl = words.urlTip(words.value())](
                         const QString& text) -> std::optional<QString> {
    if (text.isEmpty()) return empty;
    if (!isUrl(text)) return notUrl;
    return std::nullopt;
  };
  return showCommonDialog<QString>(input);
}

tk::Future<tk::Unit> Dialogs::showQrCode(QString data, QString tip, QString title) {
  const AppLocalizations words = currentAppLocalizations();
  std::vector<tk::WidgetRef> items;
  auto centred = [](const QString& text) {
    auto t = tk::make<tk::Text>(text);
    t->textAlign = tk::TextAlign::center;
    return t;
  };
  // Data too long for a code gets an explanation in its place, and the caller's `tip` is left out
  // since there is nothing to scan.
  if (QrCodeView::fits(data)) {
    items.push_back(tk::make<QrCodeView>(data, 240));
    items.push_back(centred(tip));
  } else {
    items.push_back(centred(words.qrcodeTooLongTip()));
  }
  auto column = tk::make<tk::Column>(std::move(items));
  column->mainAxisSize = tk::MainAxisSize::min;
  column->spacing = 16;
  auto dialog = tk::make<tavik::AlertDialog>(std::move(title), column, false, false);
  // There is no context in this method, so the builder supplies one from inside the dialog, and
  // `Navigator::of` then finds the navigator to close it with.
  auto close = tk::make<tk::Builder>([label = words.close()](tk::BuildContext& c) -> tk::WidgetRef {
    tk::BuildContext* at = &c;
    return tk::make<tavik::TextButton>([at] { tk::Navigator::of(*at).pop(); }, tk::make<tk::Text>(label));
  });
  dialog->actions.push_back(close);
  tk::Completer<tk::Unit> closed;
  // How the dialog was closed does not matter here; with or without a result, the returned future
  // completes.
  showCommonDialog<tk::Unit>(dialog).then([closed](const std::optional<tk::Unit>&) mutable { closed.complete(); });
  return closed.future();
}

// The URL is taken by value because the task is suspended while the question is open, and a
// reference could outlive the caller's string.
QCoro::Task<void> Dialogs::openUrl(QString url) {
  const AppLocalizations words = currentAppLocalizations();
  MessageOptions options;
  options.title = words.externalLink();
  options.confirmText = words.go();
  const SharedFuture<std::optional<bool>> asking = awaitable(showMessage(tk::TextSpan(url), options));
  const std::optional<bool> answer = co_await asking;
  // Both cancel (false) and an empty answer end the task quietly; only an explicit true goes on.
  if (answer != true) co_return;
  const QUrl parsed = parseLaunchUrl(url);
  // Checked after the user agreed and before the launch, so an unusable address reaches the caller
  // as an exception and never the launcher.
  if (!parsed.isValid()) throw MessageException(words.urlTip(url));
  _launcher->launch(parsed);
}

QCoro::Task<void> Dialogs::copy(QString text) {
  // The order matters: set, read back, then report. The success banner appears only when the
  // clipboard returns exactly the same text; otherwise the exception leaves the task and no banner
  // is shown.
  _clipboard->setText(text);
  // The clipboard gives no answer of its own; what it holds afterwards is the answer.
  if (_clipboard->text() != text) throw MessageException(currentAppLocalizations().clipboardRefusedTip());
  showBanner(currentAppLocalizations().copySuccess());
  co_return;
}

Dialogs& dialogs() {
  auto& instance = shared();
  // Made here on the first call, and again on the next call after `replaceDialogs` was given null.
  if (!instance) instance = std::make_shared<Dialogs>(std::make_shared<tk::SystemClipboard>(), desktopUrlLauncher());
  return *instance;
}

std::shared_ptr<Dialogs> replaceDialogs(std::shared_ptr<Dialogs> next) {
  // The old instance is handed back so the caller can restore it later. If the caller drops it and
  // nobody else owns it, it is destroyed, and references obtained earlier from `dialogs` end with
  // it.
  auto previous = std::move(shared());
  shared() = std::move(next);
  return previous;
}

}  // namespace ov
