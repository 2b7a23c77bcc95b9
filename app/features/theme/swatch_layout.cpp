/*
 * Lays out swatches on a grid and maps the palette to swatch positions. swatchGrid fits the
 * columns to a width, and the other geometry functions take its result, relying on there being at
 * least one column.
 */
#include "app/features/theme/swatch_layout.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {
// n swatches with gaps of at least 6 take 50 n - 6.
constexpr double kSwatchPitch = 50;
constexpr double kSwatchSlack = 6;
}  // namespace

SwatchGrid swatchGrid(double innerWidth) {
  const double w = std::isfinite(innerWidth) && innerWidth > 0 ? innerWidth : 0;
  SwatchGrid grid;
  // A width of 300 gives 306 / 50, so 6 columns, and the gap is 36 / 5 rounded down to 7.
  grid.columns = std::max(1, static_cast<int>(std::floor((w + kSwatchSlack) / kSwatchPitch)));
  if (grid.columns >= 2) grid.gap = std::floor((w - kSwatchExtent * grid.columns) / (grid.columns - 1));
  return grid;
}

QPointF swatchOrigin(const SwatchGrid& grid, int index) {
  const int row = index / grid.columns;
  const int column = index % grid.columns;
  const double pitch = kSwatchExtent + grid.gap;
  return {column * pitch, row * pitch};
}

double swatchPanelHeight(const SwatchGrid& grid, int count) {
  if (count <= 0) return 0;
  // Rounds up so that a part-filled row counts: 13 swatches in 6 columns need 3 rows.
  const int rows = (count + grid.columns - 1) / grid.columns;
  return rows * kSwatchExtent + (rows - 1) * grid.gap;
}

QList<std::optional<qint64>> swatchValues(const QList<qint64>& palette) {
  QList<std::optional<qint64>> values;
  values.reserve(palette.size() + 1);
  values.append(std::nullopt);
  for (qint64 color : palette) values.append(color);
  return values;
}

std::optional<int> selectedSwatch(const QList<qint64>& palette, std::optional<qint64> primary) {
  if (!primary) return 0;
  const qsizetype i = palette.indexOf(*primary);
  if (i < 0) return std::nullopt;
  // Index 0 is the system swatch, so palette positions move up by one.
  return static_cast<int>(i) + 1;
}

}  // namespace ov
