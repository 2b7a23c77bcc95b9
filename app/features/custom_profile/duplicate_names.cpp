/*
 * Builds copies of proxy groups under free names. Every name in use goes into one shared set
 * before the first copy is named, and each name given joins it, so no two copies clash.
 */
#include "app/features/custom_profile/duplicate_names.h"

#include <QRegularExpression>

#include "app/models/custom_profile_checks.h"

namespace ov {

QString duplicateName(const QString& name, QSet<QString>& taken) {
  // A single digit is part of the name ("Edge-2"); two or more are a copy's counter.
  static const QRegularExpression counter(QStringLiteral("-\\d{2,}$"));
  QString base = name;
  base.remove(counter);
  // The padding is a minimum, so "-99" is followed by "-100", which the counter pattern strips as
  // well. With "Edge-01" taken, a copy of "Edge-07" tries "Edge-01", then "Edge-02".
  for (int n = 1;; ++n) {
    QString candidate = base + QLatin1Char('-') + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    if (taken.contains(candidate) || isReservedGroupName(candidate)) continue;
    taken.insert(candidate);
    return candidate;
  }
}

QHash<qint64, ProxyGroup> duplicateGroups(const QList<ProxyGroup>& groups, const QSet<qint64>& ids,
                                          const QList<QString>& proxyNames, const std::function<qint64()>& newId) {
  QSet<QString> taken(proxyNames.begin(), proxyNames.end());
  for (const ProxyGroup& g : groups) taken.insert(g.name);
  QHash<qint64, ProxyGroup> copies;
  for (const ProxyGroup& g : groups) {
    // A repeated id copies only its first group and draws nothing more from newId.
    if (!ids.contains(g.id) || copies.contains(g.id)) continue;
    ProxyGroup copy = g;
    copy.id = newId();
    copy.name = duplicateName(g.name, taken);
    copies.insert(g.id, copy);
  }
  return copies;
}

}  // namespace ov
