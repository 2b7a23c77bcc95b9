#pragma once

// What the custom proxies page shows, selects and asks: the proxies matching the search, the
// selection after "Select all", the ids a delete removes, whether leaving the page changed what
// the core reads, and the question before a delete.

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

#include "app/common/search.h"
#include "app/l10n/l10n.h"
#include "app/models/custom_proxy.h"
#include "app/models/profile.h"

namespace ov {

// The proxies, in stored order, whose name, type or server holds every term of the query.
QList<CustomProxy> visibleCustomProxies(const QList<CustomProxy>& proxies, const SearchQuery& query);
// The ids of `visible`, or none when all of them are selected already.
QSet<qint64> selectAllCustomProxies(const QSet<qint64>& selection, const QList<CustomProxy>& visible);
// The selected ids among `proxies`.
QSet<qint64> selectedCustomProxies(const QSet<qint64>& selection, const QList<CustomProxy>& proxies);

// Whether the two lists differ in anything but the empty option rows, which the core never reads.
bool customProxiesChanged(const QList<CustomProxy>& before, const QList<CustomProxy>& after);

// The profiles that still name any of the given proxy names.
using ProxyUsersLookup = std::function<QCoro::Task<QList<Profile>>(QSet<QString>)>;
// The question before deleting the proxies with `ids`: `fallback` when no profile names them,
// else the names and the profiles naming them.
QCoro::Task<QString> customProxiesDeleteMessage(QList<CustomProxy> proxies, QSet<qint64> ids, QString fallback,
                                                ProxyUsersLookup users, AppLocalizations t);

}  // namespace ov
