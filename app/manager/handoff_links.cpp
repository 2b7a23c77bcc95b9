/*
 * Treats each argument as a strict URL, checks its scheme and host, then takes the address out of
 * its query and checks that as a URL in its own right. The list function applies this to each
 * argument and keeps the hits.
 */
#include "app/manager/handoff_links.h"

#include <QUrlQuery>

namespace ov {

namespace {

bool isSubscriptionScheme(const QString& scheme) {
  return scheme == QLatin1String("clash") || scheme == QLatin1String("clashmeta") || scheme == QLatin1String("harbex");
}

}  // namespace

std::optional<QUrl> subscriptionFromLink(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid() || !isSubscriptionScheme(url.scheme().toLower())) return std::nullopt;
  if (url.host().toLower() != QLatin1String("install-config")) return std::nullopt;
  const QString address = QUrlQuery(url).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).trimmed();
  const QUrl subscription(address, QUrl::StrictMode);
  const QString scheme = subscription.scheme().toLower();
  if (!subscription.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      subscription.host().isEmpty())
    return std::nullopt;
  return subscription;
}

QList<QUrl> subscriptionsFromArguments(const QStringList& arguments) {
  QList<QUrl> found;
  for (const QString& argument : arguments) {
    const auto url = subscriptionFromLink(argument);
    if (url && !found.contains(*url)) found.append(*url);
  }
  return found;
}

}  // namespace ov
