#include "toolkit/text/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tk {

QString SystemClipboard::text() const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text() : QString();
}

bool SystemClipboard::setText(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(text);
  // The platform gives no answer of its own: a text too large for it reads back otherwise.
  return clipboard->text() == text;
}

}  // namespace tk
