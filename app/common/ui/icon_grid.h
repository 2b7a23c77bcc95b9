#pragma once

// A grid of icon tiles for a list of icons: each tile is the icon on a 56-pixel pressable
// surface above its label, marked when it is the selected icon; tapping selects it and, where a
// delete action is given, a long press or a secondary click deletes it. Without actions the
// tiles do nothing. `SliverIconGrid` is a sliver of `IconGridScrollView`, which hands it the
// width across; the grid builds only the rows the viewport reaches.

#include <QList>
#include <QString>

#include <functional>
#include <vector>

#include "app/models/common/icon_set.h"
#include "app/models/glyph.h"
#include "toolkit/widgets/component.h"

namespace ov {

struct IconGridMetrics {
  static constexpr double kMaxCellWidth = 88;  // logical pixels
  static constexpr double kSpacing = 8;        // between cells, both ways
  static constexpr double kSurface = 56;       // the pressable square
  static constexpr double kIcon = 40;
  static constexpr double kLabelGap = 6;
  static constexpr double kBadge = 22;
  static constexpr double kBadgeOutset = 4;  // beyond the surface's top-right corner
  // The cell height beyond one footnote line: the surface, the gap and room around them.
  static constexpr double kCellBeyondLabel = 62;
  // The columns of cells at most kMaxCellWidth wide that fill `width` (at least one).
  static int columnsFor(double width);
};

class SliverIconGrid final : public tk::StatelessWidget {
 public:
  explicit SliverIconGrid(QList<IconSetIcon> icons, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), icons(std::move(icons)) {}
  QList<IconSetIcon> icons;
  QString selected;  // the selected icon's address; empty: none
  std::function<void(const IconSetIcon&)> onSelect;  // none: tiles take no tap
  std::function<void(const IconSetIcon&)> onDelete;  // none: no long press or secondary click
  double inset = 16;  // before the first column and after the last
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// One tile; the grid builds one per visible icon.
class _IconTile final : public tk::StatelessWidget {
 public:
  _IconTile(IconSetIcon icon, bool selected, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), icon(std::move(icon)), selected(selected) {}
  IconSetIcon icon;
  bool selected;
  std::function<void()> onTap, onDelete;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A vertical scroll view of the page body's slivers, always scrollable and building nothing
// beyond the viewport; its icon grids take their width from it.
class IconGridScrollView final : public tk::StatelessWidget {
 public:
  explicit IconGridScrollView(std::vector<tk::WidgetRef> slivers, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), slivers(std::move(slivers)) {}
  std::vector<tk::WidgetRef> slivers;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

const Glyph& iconGridCheckGlyph();

}  // namespace ov
