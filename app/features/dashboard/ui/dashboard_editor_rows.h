#pragma once

// The dashboard editor's section of cards to add.

#include <QString>

#include <functional>

#include "app/enum/dashboard.h"
#include "toolkit/widgets/component.h"

namespace ov {

// One card that can be added: its round add button (the only part that responds), its glyph,
// its label and its description when it has one.
class DashboardAddRow final : public tk::StatelessWidget {
 public:
  DashboardAddRow(DashboardWidget value, std::function<void()> onAdd, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), value(value), onAdd(std::move(onAdd)) {}
  DashboardWidget value;
  std::function<void()> onAdd;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A footnote over the rows of a section.
tk::WidgetRef dashboardSectionLabel(tk::BuildContext& context, const QString& text);

}  // namespace ov
