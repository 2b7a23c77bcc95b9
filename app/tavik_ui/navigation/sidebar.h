#pragma once
#include "app/models/glyph.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"

#include <QSizeF>
#include <functional>
#include <vector>

namespace tavik {

struct SidebarDestination {
  ov::Glyph glyph;
  QString label;
};

// The pane's measures in logical pixels, from the caption controls to keep clear of and the
// scaled size of the label font.
struct SidebarGeometry {
  double collapsedWidth;  // W
  double itemInset;       // d
  double iconInset;       // g
  double labelWidth;
  double rowHeight;  // e
  double pitch() const { return rowHeight + 4; }
  double paneWidth(double expansion) const { return collapsedWidth + (kExtendedWidth - collapsedWidth) * expansion; }
  static double labelOpacity(double expansion);
  // The resting top of row `index` of the selection pill (16 tall, centred on the row).
  double restingTop(int index) const { return index * pitch() + (pitch() - 16) / 2; }
  static SidebarGeometry of(QSizeF windowControls, double scaledLabelSize);

  static constexpr double kCollapsedWidth = 48;
  static constexpr double kExtendedWidth = 220;
  static constexpr double kLabelSize = 15;  // subheadline
};

// The top and bottom of the selection pill at animation value v of a move from row `from` to
// row `to`: the leading edge arrives by 60 % of the time, the trailing edge leaves at 35 %.
std::pair<double, double> sidebarIndicatorSpan(const SidebarGeometry& g, int from, int to, double v);

// The vertical navigation rail of the desktop layouts: a toggle at the top and a row per
// destination, collapsed to icons (48 wide) or extended with labels (220), with a selection pill
// that stretches from the old row to the new one.
class NavigationSidebar final : public tk::StatefulWidget {
 public:
  NavigationSidebar(std::vector<SidebarDestination> destinations, int selectedIndex, bool extended,
                    std::function<void(int)> onDestinationSelected, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), destinations(std::move(destinations)), selectedIndex(selectedIndex), extended(extended),
        onDestinationSelected(std::move(onDestinationSelected)) {}
  std::vector<SidebarDestination> destinations;
  int selectedIndex;  // at or beyond the end: none
  bool extended;
  std::function<void(int)> onDestinationSelected;
  // The owner flips `extended`; without it no toggle is shown (its place stays empty).
  std::function<void()> onToggle;
  QSizeF windowControls;
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr tk::Duration kExpansionDuration = tk::Duration(250'000);
  static constexpr tk::Duration kIndicatorDuration = tk::Duration(320'000);
};

class _NavigationSidebarState final : public tk::State<NavigationSidebar> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  double expansion() const { return _expansion->value(); }

 private:
  std::shared_ptr<tk::AnimationController> _expansionController;
  tk::AnimationRef<double> _expansion;
};

// The selection pill over the rows: 3 wide, fully rounded, moving between rows.
class _SelectionIndicator final : public tk::StatefulWidget {
 public:
  _SelectionIndicator(QColor color, int index, SidebarGeometry geometry)
      : color(color), index(index), geometry(geometry) {}
  QColor color;
  int index;
  SidebarGeometry geometry;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _SelectionIndicatorState final : public tk::State<_SelectionIndicator> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  std::shared_ptr<tk::AnimationController> _move;
  int _from = 0;
};

}  // namespace tavik
