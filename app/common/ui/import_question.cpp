#include "app/common/ui/import_question.h"

#include "app/common/ui/dialogs.h"
#include "app/l10n/locale.h"

namespace ov {

ImportQuestion::ImportQuestion(Dialogs* dialogs, std::function<void(const QUrl&)> import)
    : _dialogs(dialogs), _import(std::move(import)) {}

Dialogs& ImportQuestion::dialogs() const { return _dialogs ? *_dialogs : ov::dialogs(); }

QString ImportQuestion::questionFor(const QUrl& url) {
  return QStringLiteral("Import the subscription from ") + url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) +
         QStringLiteral("?");
}

void ImportQuestion::offer(const QUrl& url) {
  _waiting = url;
  askNext();
}

void ImportQuestion::ready() {
  _ready = true;
  askNext();
}

void ImportQuestion::askNext() {
  if (!_ready || _asking || !_waiting) return;
  const QUrl url = *_waiting;
  _waiting.reset();
  _asking = true;
  MessageOptions options;
  options.confirmText = currentAppLocalizations().import();
  _guard.then(dialogs().showMessage(questionFor(url), options), [this, url](const std::optional<bool>& answer) {
    _asking = false;
    if (answer == true) _import(url);
    askNext();
  });
}

}  // namespace ov
