/*
 * Filters the proxies by the search, passes id selections on to shared helpers with a getter for
 * the id, and compares two lists for changes. The delete question is a coroutine: it resolves ids
 * to names, awaits the profiles that use them, and returns the fallback when either step finds
 * nothing.
 */
#include "app/features/custom_profile/custom_proxies_list.h"

#include "app/common/id_selection.h"
#include "app/common/ordered_map.h"
#include "app/models/common/json_fields.h"

namespace ov {

QList<CustomProxy> visibleCustomProxies(const QList<CustomProxy>& proxies, const SearchQuery& query) {
  if (query.isEmpty()) return proxies;
  QList<CustomProxy> out;
  for (const CustomProxy& p : proxies) {
    SearchTexts texts;
    for (const QString& f : p.searchFields()) texts.append(f);
    if (query.matches(texts)) out.append(p);
  }
  return out;
}

QSet<qint64> selectAllCustomProxies(const QSet<qint64>& selection, const QList<CustomProxy>& visible) {
  return selectAllShown(selection, visible, [](const CustomProxy& p) { return p.id; });
}

QSet<qint64> selectedCustomProxies(const QSet<qint64>& selection, const QList<CustomProxy>& proxies) {
  return selectedAmong(selection, proxies, [](const CustomProxy& p) { return p.id; });
}

bool customProxiesChanged(const QList<CustomProxy>& before, const QList<CustomProxy>& after) {
  if (before.size() != after.size()) return true;
  // The lists are compared position by position, so the same proxies in another sequence count as
  // changed. The size check above keeps both indexes in range.
  for (qsizetype i = 0; i < before.size(); ++i) {
    const CustomProxy &a = before[i], &b = after[i];
    if (a.id != b.id || a.order != b.order || !jsonDeepEquals(a.definition, b.definition)) return true;
  }
  return false;
}

// The arguments come by value because a coroutine can outlive its caller's objects while
// suspended; references could dangle after the await.
QCoro::Task<QString> customProxiesDeleteMessage(QList<CustomProxy> proxies, QSet<qint64> ids, QString fallback,
                                                ProxyUsersLookup users, AppLocalizations t) {
  // A set, so that proxies sharing a name appear once in the question.
  OrderedSet<QString> names;
  for (const CustomProxy& p : proxies)
    if (ids.contains(p.id)) names.insert(p.name());
  if (names.isEmpty()) co_return fallback;
  auto asking = users(QSet<QString>(names.begin(), names.end()));
  const QList<Profile> profiles = co_await std::move(asking);
  if (profiles.isEmpty()) co_return fallback;
  QList<QString> labels;
  for (const Profile& p : profiles) labels.append(p.realLabel());
  co_return t.providerInUse(names.items().join(QStringLiteral(", ")), labels.join(QStringLiteral(", ")));
}

}  // namespace ov
