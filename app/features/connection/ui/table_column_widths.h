#pragma once

// The widths a user gives to a table's columns, kept per table id in the app setting
// `tableColumnWidths` (table → column → width, logical px). A column never resized has no entry;
// a table with no resized column has none either. The stored widths are read once per table view:
// a later change of the setting does not reach a view already showing. Drags change the widths in
// the view only; a drag's end (or cancel) stores them, a reset clears and stores.

#include <QList>
#include <QString>

#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/table_layout/table_layout.h"

#include <optional>

namespace ov {

// The stored widths of one table; empty when it has none.
tavik::TableWidths storedColumnWidths(ProviderContainer& container, const QString& tableId);
// Sets the table's entry to `widths` and drops every table whose map is empty; other settings
// stay. An unchanged value writes nothing.
void storeColumnWidths(ProviderContainer& container, const QString& tableId, const tavik::TableWidths& widths);

template <class Base>
class TableColumnWidthsMixin : public Base {
 public:
  virtual QString tableId() const = 0;

  // A view given another table id reads that table's widths.
  const tavik::TableWidths& columnWidths() {
    if (!_columnWidths || _readFor != tableId()) {
      _readFor = tableId();
      _columnWidths = storedColumnWidths(StateScope::containerOf(this->context()), _readFor);
    }
    return *_columnWidths;
  }
  // `index`: the column whose trailing edge was dragged; `delta` > 0 grows it. Nothing is stored.
  void resizeColumn(const QList<tavik::TableColumn>& columns, const QList<double>& widths, int index, double delta) {
    tavik::TableWidths next = tavik::resizedTableColumns(columns, widths, columnWidths(), index, delta);
    this->setState([&] { _columnWidths = std::move(next); });
  }
  void saveColumnWidths() { storeColumnWidths(StateScope::containerOf(this->context()), tableId(), columnWidths()); }
  void resetColumnWidths() {
    this->setState([&] { _columnWidths = tavik::TableWidths(); });
    saveColumnWidths();
  }

 private:
  std::optional<tavik::TableWidths> _columnWidths;
  QString _readFor;
};

}  // namespace ov
