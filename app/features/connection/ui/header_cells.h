#pragma once

// A sortable header cell of a record table: the label (one line, ellipsis) and, while the table
// sorts by this column, a 12 px arrow after it (down: descending). A press calls `onTap`, with
// which the table advances its sort.

#include <QString>

#include <functional>
#include <optional>

#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"

namespace ov {

class RecordHeaderCell final : public tk::StatelessWidget {
 public:
  RecordHeaderCell(QString label, tk::TextStyle style, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), label(std::move(label)), style(std::move(style)) {}
  QString label;
  tk::TextStyle style;  // the table header's; its colour while unsorted
  bool alignEnd = false;  // numeric columns
  double horizontalPadding = 8;  // logical px, left and right
  std::optional<bool> sort;  // none: the table does not sort by this column; else descending
  std::function<void()> onTap;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
