#pragma once
#include "app/tavik_ui/shapes/shape_painter.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace tavik {

// A filled unit-square shape of `size` logical pixels, optionally turned (radians, about the
// box centre), outlined and carrying a centred child that does not turn.
class ShapeBadge final : public tk::StatelessWidget {
 public:
  ShapeBadge(RoundedPolygonRef shape, QColor color, double size, double rotation = 0,
             std::optional<tk::BorderSide> border = std::nullopt, tk::WidgetRef child = nullptr, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), shape(std::move(shape)), color(color), size(size), rotation(rotation),
        border(border), child(std::move(child)) {}

  RoundedPolygonRef shape;
  QColor color;
  double size;
  double rotation;
  std::optional<tk::BorderSide> border;
  tk::WidgetRef child;

  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
