/*
 * Splits filter texts at backticks, joins them again, and has the core validate a list of
 * expressions, turning a failed check into an empty optional.
 */
#include "app/common/form/filter.h"

#include <QStringList>

#include <algorithm>

#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/providers/config.h"
#include "app/providers/state/container.h"

namespace ov {

using namespace Qt::StringLiterals;

QList<QString> filterParts(const std::optional<QString>& filter) {
  if (!filter) return {};
  // Splitting and joining can shorten a text: a``b` gives the parts a and b, which joinFilterParts
  // turns into a`b.
  return filter->split(u'`', Qt::SkipEmptyParts);
}

std::optional<QString> joinFilterParts(const QList<QString>& parts) {
  if (parts.isEmpty()) return std::nullopt;
  return QStringList(parts).join(u'`');
}

QCoro::Task<std::optional<OrderedMap<qint64, QString>>> checkFilters(ProviderContainer& container,
                                                                     QList<QString> filters) {
  // Also true for an empty list, so the core is not asked then either.
  const bool allEmpty = std::all_of(filters.begin(), filters.end(), [](const QString& f) { return f.isEmpty(); });
  if (allEmpty) co_return OrderedMap<qint64, QString>{};
  // Covers both the read and the await, so a failure of either ends in none. That differs from an
  // empty map, which reports no invalid expression.
  try {
    const auto core = container.read(coreHandlerProvider);
    if (!core) co_return std::nullopt;
    // The whole list, empty texts included, so that the answer's indexes are the list's.
    co_return co_await core->validateFilters(std::move(filters));
  } catch (const std::exception& e) {
    CommonPrint::instance().log(u"Filters were not checked: %1"_s.arg(QString::fromUtf8(e.what())));
  } catch (...) {
    CommonPrint::instance().log(u"Filters were not checked"_s);
  }
  co_return std::nullopt;
}

}  // namespace ov
