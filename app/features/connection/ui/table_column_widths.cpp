/*
 * Reads and writes one table's column widths in the app settings. A write replaces that table's
 * whole entry, so the caller must pass the full set of widths, not just the changed one.
 */
#include "app/features/connection/ui/table_column_widths.h"

#include "app/providers/config.h"

#include <algorithm>

namespace ov {

tavik::TableWidths storedColumnWidths(ProviderContainer& container, const QString& tableId) {
  tavik::TableWidths widths;
  const AppSettingProps& settings = container.read(appSettingProvider);
  if (const auto* table = settings.tableColumnWidths.find(tableId))
    for (const auto& [column, width] : *table) widths.insert(column, width);
  return widths;
}

void storeColumnWidths(ProviderContainer& container, const QString& tableId, const tavik::TableWidths& widths) {
  // Columns in a fixed order, so that the stored document does not depend on hashing.
  QList<QString> columns = widths.keys();
  std::sort(columns.begin(), columns.end());
  OrderedMap<QString, double> entry;
  for (const QString& column : columns) entry.insert(column, widths.value(column));
  container.notifier(appSettingProvider).update([&](AppSettingProps props) {
    props.tableColumnWidths.insert(tableId, entry);
    OrderedMap<QString, OrderedMap<QString, double>> kept;
    // The map is rebuilt without its empty entries: storing empty `widths`, as a reset does, first
    // inserts an empty map above and then loses it here.
    for (const auto& [table, map] : props.tableColumnWidths)
      if (!map.isEmpty()) kept.insert(table, map);
    props.tableColumnWidths = std::move(kept);
    return props;
  });
}

}  // namespace ov
