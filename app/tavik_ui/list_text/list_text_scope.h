#pragma once
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/inherited.h"

#include <QString>
#include <optional>

namespace tavik {

// The two text sizes of lists: ordinary pages, and dense lists (tools, pickers, tables).
enum class ListTextScale { regular, compact };

namespace ListTextScaleExt {
AppTextStyle titleStyle(ListTextScale s);
AppTextStyle subtitleStyle(ListTextScale s);
AppTextStyle headerStyle(ListTextScale s);
// "ListTextScale." and the value's name.
QString text(ListTextScale s);
}  // namespace ListTextScaleExt

// Puts its subtree's lists in the compact size. Never notifies: its value cannot change.
class ListTextScope final : public tk::InheritedWidget {
 public:
  explicit ListTextScope(tk::WidgetRef child, ListTextScale scale = ListTextScale::compact)
      : tk::InheritedWidget(std::move(child)), scale(scale) {}
  ListTextScale scale;
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
  // Compact under any scope (its field is not consulted), else regular.
  static ListTextScale of(tk::BuildContext& context);
};

// The height of the page's top edge a floating bar covers, in logical pixels (0 when nothing
// floats over the content).
class FloatingBarScope final : public tk::InheritedWidget {
 public:
  FloatingBarScope(double extent, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), extent(extent) {}
  double extent;
  // A NaN extent counts as a change.
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  static std::optional<double> of(tk::BuildContext& context);
};

}  // namespace tavik
