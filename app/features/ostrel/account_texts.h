#pragma once

// What the account page shows and allows, as plain decisions: the message for an outcome, a
// subscription's validity, allowance and footnote, and whether its import or the sign-in can
// start.

#include <QString>

#include <exception>
#include <optional>

#include "app/features/ostrel/api.h"
#include "app/l10n/l10n.h"

namespace ov {

// The status text for a failed action: the account codes the page words itself, else the general
// failure (also for a failure that is no account error).
QString ostrelFailureText(const AppLocalizations& t, std::exception_ptr error);
// "Never expires", or "Valid until " and the expiry's local date as YYYY-MM-DD.
QString ostrelValidityText(const AppLocalizations& t, const OstrelSubscription& subscription);
// "Remaining data: ∞", or "Remaining data: " the remaining GiB with two decimals and " GB".
QString ostrelRemainingText(const AppLocalizations& t, const OstrelSubscription& subscription);
// The footnote under a subscription card.
QString ostrelFootnote(const AppLocalizations& t, const OstrelSubscription& subscription, bool canConnect,
                       bool hasManagedProfile, qint64 nowMillis);
// Whether the card's import button takes a press.
bool ostrelCanImport(const OstrelSubscription& subscription, bool canConnect, bool busy, qint64 nowMillis);
// Not busy, an e-mail other than white space, and a password.
bool ostrelCanLogin(bool busy, const QString& email, const QString& password);

}  // namespace ov
