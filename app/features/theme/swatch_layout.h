#pragma once

// The primary colour section's swatch panel: how many swatches fit a row, the gap between them
// and where each one sits. Swatches are 44 logical pixels square; their order is the system
// swatch, the palette in stored order, then the add button.

#include <QList>
#include <QPointF>
#include <optional>

namespace ov {

inline constexpr double kSwatchExtent = 44;

struct SwatchGrid {
  int columns = 1;
  double gap = 0;  // across and between rows
  bool operator==(const SwatchGrid&) const = default;
};
// For an inner width W: n = floor((W + 6) / 50), at least 1; the gap floor((W - 44 n) / (n - 1))
// when n >= 2, else 0. A width that is no number or negative counts as 0.
SwatchGrid swatchGrid(double innerWidth);

// The top left of swatch `index` in the grid.
QPointF swatchOrigin(const SwatchGrid& grid, int index);
// The height of `count` swatches laid out in the grid (0 for none).
double swatchPanelHeight(const SwatchGrid& grid, int count);

// The swatches' values in order: none (the system swatch) first, then the palette. The add
// button follows them and has no value.
QList<std::optional<qint64>> swatchValues(const QList<qint64>& palette);
// The index among swatchValues of the one selected: the first equal to `primary` (the system
// swatch for none); none when no swatch holds it.
std::optional<int> selectedSwatch(const QList<qint64>& palette, std::optional<qint64> primary);

}  // namespace ov
