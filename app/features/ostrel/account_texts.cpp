/*
 * Turns account state into display text and yes/no decisions, keeping no state of its own. The
 * caller passes in the translations, the subscription, the page's flags and the current time in
 * milliseconds. The footnote and the import check weigh the same canConnect, canFetchConfig and
 * expiry, so a rule changed in one has to change in the other.
 */
#include "app/features/ostrel/account_texts.h"

#include <QDateTime>

namespace ov {

QString ostrelFailureText(const AppLocalizations& t, std::exception_ptr error) {
  // A null error or a foreign exception has no code and gets the general text, as does a code not
  // matched below.
  const std::optional<QString> code = ostrelErrorCode(std::move(error));
  if (!code) return t.ostrelFailure();
  if (*code == QStringLiteral("invalid_credentials")) return t.ostrelInvalidCredentials();
  if (*code == QStringLiteral("unauthorized")) return t.ostrelSessionRejected();
  if (*code == QStringLiteral("rate_limited")) return t.ostrelRateLimited();
  if (*code == QStringLiteral("request_failed") || *code == QStringLiteral("temporarily_unavailable"))
    return t.ostrelNetworkFailure();
  return t.ostrelFailure();
}

QString ostrelValidityText(const AppLocalizations& t, const OstrelSubscription& subscription) {
  if (!subscription.expiresAt) return t.infiniteTime();
  // The date depends on the device's time zone, so one expiry can show as two different days.
  const QDateTime local = QDateTime::fromSecsSinceEpoch(*subscription.expiresAt).toLocalTime();
  return t.validUntil(local.toString(QStringLiteral("yyyy-MM-dd")));
}

QString ostrelRemainingText(const AppLocalizations& t, const OstrelSubscription& subscription) {
  // Divides by 2^30: 1610612736 bytes show as "1.50 GB".
  const QString amount = subscription.unlimited
                             ? QStringLiteral("∞")
                             : QString::number(double(subscription.remainingBytes) / double(1LL << 30), 'f', 2) +
                                   QStringLiteral(" GB");
  return t.ostrelRemaining() + QStringLiteral(": ") + amount;
}

QString ostrelFootnote(const AppLocalizations& t, const OstrelSubscription& subscription, bool canConnect,
                       bool hasManagedProfile, qint64 nowMillis) {
  // The first obstacle wins: an unverified account hides an expired subscription, which in turn
  // hides an already saved configuration.
  if (!canConnect) return t.ostrelVerifyBeforeImport();
  if (!subscription.canFetchConfig || subscription.isExpiredAt(nowMillis)) return t.ostrelSubscriptionUnavailable();
  if (hasManagedProfile) return t.ostrelConfigSaved();
  return t.ostrelImportNext();
}

bool ostrelCanImport(const OstrelSubscription& subscription, bool canConnect, bool busy, qint64 nowMillis) {
  return !busy && canConnect && subscription.canFetchConfig && !subscription.isExpiredAt(nowMillis);
}

bool ostrelCanLogin(bool busy, const QString& email, const QString& password) {
  // Only the e-mail is trimmed; a password of spaces counts as filled in.
  return !busy && !email.trimmed().isEmpty() && !password.isEmpty();
}

}  // namespace ov
