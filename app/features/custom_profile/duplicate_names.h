#pragma once

// Names and records of copies of a custom profile's proxy groups.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

#include "app/models/proxy_group.h"

namespace ov {

// The name of a copy of `name`: without a trailing "-" and two or more digits, then "-01",
// "-02", ... the first that is neither in `taken` nor a reserved group name. The name found is
// added to `taken`, so that copies made one after another differ.
QString duplicateName(const QString& name, QSet<QString>& taken);

// Copies of the groups of `groups` whose id is in `ids`, in list order, keyed by the source's
// id: each with an id from `newId` and a free name (`proxyNames` and every group's name are
// taken); every other field, the order key too, as the source's.
QHash<qint64, ProxyGroup> duplicateGroups(const QList<ProxyGroup>& groups, const QSet<qint64>& ids,
                                          const QList<QString>& proxyNames, const std::function<qint64()>& newId);

}  // namespace ov
