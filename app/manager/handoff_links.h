#pragma once

// Start-up links that a later start of the program handed over. They come from outside (any
// program may start ours with any argument), so only one form is acted on: a subscription
// link "clash://install-config?url=…" (also "clashmeta" and "harbex") whose address is http or
// https. Everything else is ignored, and even a valid link only proposes an import that the
// user has to confirm.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace ov {

// The subscription address of a link; none for any other text.
std::optional<QUrl> subscriptionFromLink(const QString& link);
// The subscription addresses among handed-over arguments, in order, each once.
QList<QUrl> subscriptionsFromArguments(const QStringList& arguments);

}  // namespace ov
