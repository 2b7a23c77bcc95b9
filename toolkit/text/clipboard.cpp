#include "toolkit/text/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tk {

QString SystemClipboard::text() const { return QGuiApplication::clipboard()->text(); }
void SystemClipboard::setText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace tk
