#pragma once

// The one way the program asks or tells the user something outside the current screen:
// message and alert dialogs, dialogs with any content, banners, the failures of a batch with
// their details sheet, the age secret key and URL inputs, the QR code of a link, the
// confirmation before an external link opens, and copying to the clipboard.
//
// Dialogs open on the navigator that holds the focused form sheet or dialog, else on the root
// navigator; banners always go to the banner host above the root navigator.

#include "app/common/future.h"
#include "app/common/url_launcher.h"
#include "app/models/common_records.h"
#include "app/tavik_ui/banners/banner_host.h"
#include "app/tavik_ui/dialogs/alert_route.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/text/clipboard.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace ov {

struct MessageOptions {
  std::optional<QString> title;        // none: "Tip"
  std::optional<QString> confirmText;  // none: "Confirm"
  std::optional<QString> cancelText;   // none: "Cancel"
  bool destructive = false;            // the confirm button in the destructive style
};

class Dialogs final {
 public:
  Dialogs(std::shared_ptr<tk::Clipboard> clipboard, std::shared_ptr<UrlLauncher> launcher);

  // True when confirmed, false when cancelled, none when dismissed.
  tk::Future<std::optional<bool>> showMessage(tk::TextSpan message, MessageOptions options = {});
  tk::Future<std::optional<bool>> showMessage(const QString& message, MessageOptions options = {}) {
    return showMessage(tk::TextSpan(message), std::move(options));
  }
  // One "Confirm" button: true when confirmed, none when dismissed.
  tk::Future<std::optional<bool>> showAlert(tk::TextSpan message, std::optional<QString> title = std::nullopt,
                                            bool dismissible = true);
  // "Save the changes?"
  tk::Future<std::optional<bool>> showSaveChanges(std::optional<QString> title = std::nullopt);
  // `content` in the kit's floating dialog on `context` (none: the dialogs' host); the value it
  // pops with, none when it closes without one of type T.
  template <class T>
  tk::Future<std::optional<T>> showCommonDialog(tk::WidgetRef content, tk::BuildContext* context = nullptr,
                                                bool dismissible = true) {
    tk::BuildContext* host = context ? context : _context();
    if (!host) return _nothing<T>();
    return tavik::showFloatingDialog<T>(*host, std::move(content), dismissible);
  }

  // An empty text shows nothing; otherwise logged, then queued in the root's banner host.
  void showBanner(const QString& text, tavik::BannerLevel level = tavik::BannerLevel::info, std::function<void()> onTap = {});
  // None: nothing; one: an error banner with its label and message; several: an error banner
  // with their count whose tap opens the details sheet.
  void showFailures(const QList<UpdatingMessage>& failures);
  // The "Error details" sheet; completes when it is closed.
  tk::Future<tk::Unit> showFailureDetails(QList<UpdatingMessage> failures);
  // The text exactly as entered (a blank one is refused in the dialog), none when cancelled.
  tk::Future<std::optional<QString>> showAgeSecretKeyInput();
  // A URL of at most 2048 characters; none when dismissed.
  tk::Future<std::optional<QString>> showUrlInput(QString title, QString value = {});
  // The QR code of `data` with the tip, or the too-long tip alone, and "Close"; completes when
  // closed.
  tk::Future<tk::Unit> showQrCode(QString data, QString tip, QString title);
  // Asks "External link"; only after "Go" the URL goes to the launcher. Fails, launching
  // nothing, for a text that is no absolute URI.
  QCoro::Task<void> openUrl(QString url);
  // Writes the clipboard, then shows "Copied successfully". Fails, with no banner, when the
  // clipboard did not take the text.
  QCoro::Task<void> copy(QString text);

  // The context dialogs open on: the navigator holding the focused form sheet or dialog, else
  // the root navigator's; null before the root navigator exists.
  tk::BuildContext* _context() const;

 private:
  tk::Future<std::optional<bool>> _showMessage(bool showCancel, bool dismissible, tk::TextSpan message, MessageOptions options);
  template <class T>
  static tk::Future<std::optional<T>> _nothing() {
    tk::Completer<std::optional<T>> done;
    done.complete(std::nullopt);
    return done.future();
  }
  std::shared_ptr<tk::Clipboard> _clipboard;
  std::shared_ptr<UrlLauncher> _launcher;
};

// The shared instance, made on first use with the system clipboard and the desktop's link launcher.
Dialogs& dialogs();
// Installs `next` as the shared instance (null: the default one again); returns the previous.
std::shared_ptr<Dialogs> replaceDialogs(std::shared_ptr<Dialogs> next);

// A view future as one a coroutine can await.
template <class T>
SharedFuture<T> awaitable(tk::Future<T> future) {
  Completer<T> done;
  future.then([done](const T& value) mutable { done.complete(value); });
  return done.future();
}

}  // namespace ov
