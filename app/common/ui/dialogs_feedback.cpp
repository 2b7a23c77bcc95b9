/*
 * Answers what running actions and profile work ask of the user, through the dialogs object given
 * at construction or else the shared one. Alerts and batch failures are logged here before they
 * are shown, while banners are passed straight on. A failure from guarded view work goes another
 * way: it is thrown again inside the shared runner, with run options made from the guard's.
 */
#include "app/common/ui/dialogs_feedback.h"

#include "app/common/app_localizations.h"
#include "app/common/print.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/l10n/locale.h"
#include "app/tavik_ui/routes/navigator.h"

namespace ov {

// Looked up at each call, so an instance installed through replaceDialogs is used from the next
// call on.
Dialogs& DialogsRunFeedback::dialogs() const { return _dialogs ? *_dialogs : ov::dialogs(); }

QString DialogsRunFeedback::userFacingErrorMessage(std::exception_ptr error) {
  return ov::userFacingErrorMessage(error, currentAppLocalizations());
}

QString DialogsRunFeedback::tipTitle() { return currentAppLocalizations().tip(); }

void DialogsRunFeedback::showErrorBanner(const QString& text) { dialogs().showBanner(text, tavik::BannerLevel::error); }

void DialogsRunFeedback::showBanner(const QString& text) { dialogs().showBanner(text); }

void DialogsRunFeedback::showWarningBanner(const QString& text) { dialogs().showBanner(text, tavik::BannerLevel::warning); }

void DialogsRunFeedback::showAlert(const QString& content, const QString& title) {
  if (content.isEmpty()) return;
  commonPrint().log(QStringLiteral("alert: ") + title + QStringLiteral(": ") + content, LogLevel::error);
  // The returned future is dropped, so the caller goes on while the alert is open. An empty title
  // is passed as none.
  dialogs().showAlert(tk::TextSpan(content), title.isEmpty() ? std::nullopt : std::optional<QString>(title));
}

void DialogsRunFeedback::showFailures(const QList<UpdatingMessage>& failures) {
  for (const UpdatingMessage& failure : failures)
    commonPrint().log(QStringLiteral("failed: ") + failure.label + QStringLiteral(": ") + failure.message, LogLevel::error);
  dialogs().showFailures(failures);
}

void FeedbackWorkFailures::show(std::exception_ptr error, const tavik::GuardOptions& options) {
  RunOptions run;
  // The guard says whether to alert, the runner whether to keep silent, hence the negation: alert
  // false gives silence true.
  run.silence = !options.alert;
  run.title = options.title;
  // The wrappers' own path, so the log line and the message are theirs; it ends at once.
  appRuns().safeRun([error] { std::rethrow_exception(error); }, std::move(run));
}

Dialogs& DialogsProfilePrompts::dialogs() const { return _dialogs ? *_dialogs : ov::dialogs(); }

QCoro::Task<std::optional<QString>> DialogsProfilePrompts::askAgeSecretKey() {
  // awaitable turns the toolkit's future into one that co_await takes; a cancelled dialog comes
  // back as none.
  const SharedFuture<std::optional<QString>> asking = awaitable(dialogs().showAgeSecretKeyInput());
  std::optional<QString> key = co_await asking;
  co_return key;
}

void DialogsProfilePrompts::popToFirstRoute() {
  tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
  // Before the root navigator is mounted there is no route to pop.
  if (!root) return;
  if (tk::NavigatorState* navigator = tk::Navigator::maybeOf(*root)) navigator->popUntil([](tk::Route& r) { return r.isFirst(); });
}

}  // namespace ov
