#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

#include "toolkit/painting/geometry.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/widgets/component.h"

namespace ov {

// A rounded block inside a card: the content inside the padding on a superellipse of the radius,
// filled with the given colour or the block colour; with a tap action a pressable surface with
// the ink look and the label for assistive technology.
class DashboardBlock final : public tk::StatelessWidget {
 public:
  explicit DashboardBlock(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), child(std::move(child)) {}
  double radius = 20;
  std::optional<QColor> color;
  tk::EdgeInsets padding;
  std::function<void()> onTap;
  QString semanticLabel;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// `child` inside `padding` on a pressable surface of `shape` filled with `fill` (the ink press
// look), one labelled button for assistive technology whose press runs `onTap`.
tk::WidgetRef dashboardPressable(tk::WidgetRef child, QColor fill, tk::ShapeBorderRef shape, tk::EdgeInsets padding,
                                 std::function<void()> onTap, const QString& label);

}  // namespace ov
