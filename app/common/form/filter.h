#pragma once

// Filter texts: several regular expressions of the core's dialect in one text, separated by
// backticks, and the core's check of each.

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/common/ordered_map.h"

namespace ov {

class ProviderContainer;

// The text (none counts as empty) split at every backtick, empty pieces left out. Nothing is
// trimmed: spaces belong to the expressions.
QList<QString> filterParts(const std::optional<QString>& filter);
// None for no parts, else the parts with a backtick between each two.
std::optional<QString> joinFilterParts(const QList<QString>& parts);

// The core's message for each invalid expression, by its index in `filters`; the empty map at
// once when every text is empty. None when the check could not run (the core stopped, failed or
// timed out): callers then carry on as if every expression were valid. Never fails.
QCoro::Task<std::optional<OrderedMap<qint64, QString>>> checkFilters(ProviderContainer& container,
                                                                     QList<QString> filters);

}  // namespace ov
