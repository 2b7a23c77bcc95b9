#pragma once
#include <QRectF>
#include <cstddef>
#include <vector>

namespace tavik {

// The slot geometry of the dock's floating bar, in logical pixels from the start edge of the
// bar's inner area: one cell per destination (its content is centred there) and the width of the
// lens resting on it (lenses of neighbouring slots overlap). A slot position p is real: 0 at the
// centre of the first slot, 1 at the second, fractions between.
class _DockLayout {
 public:
  _DockLayout() = default;
  _DockLayout(double inset, std::vector<double> cells, std::vector<double> lensWidths);

  // Equal slots of pitch `pitch` filling `width`.
  static _DockLayout even(int count, double width, double pitch);
  // Cells of the given widths, scaled or squeezed to fill `width` less `gap`; lenses `gap` wider.
  static _DockLayout titled(const std::vector<double>& cellWidths, double width, double gap);

  double inset() const { return _inset; }
  const std::vector<double>& cells() const { return _cells; }
  const std::vector<double>& lensWidths() const { return _lensWidths; }
  const std::vector<double>& centers() const { return _centers; }
  int count() const { return int(_cells.size()); }

  int last() const { return count() - 1; }
  double cellStart(int i) const;
  double centerAt(double p) const;
  double pitchAt(double p) const;
  double lensAt(double p) const;
  // Inverts centerAt, including its linear extension past the ends.
  double positionOf(double x) const;
  int indexAt(double x) const;
  // The lens of a bar `height` high: lifting adds 16 each way; positive jelly widens and
  // flattens, negative narrows and heightens.
  QRectF lensRect(double height, double lift, double p, double jelly) const;

  // Centres follow from the rest and are not compared.
  bool operator==(const _DockLayout& o) const {
    return _inset == o._inset && _cells == o._cells && _lensWidths == o._lensWidths;
  }
  std::size_t hash() const;

 private:
  double _inset = 4;
  std::vector<double> _cells, _lensWidths, _centers;
};

// The layout for the measured label widths (in destination order) in the inner width: equal slots
// when they give every label room, else label-sized cells.
_DockLayout _dockLayout(const std::vector<double>& labelWidths, double width);

// Cuts the widest of `widths` by one common amount, never below a floor, so they fill `room`.
std::vector<double> _squeeze(const std::vector<double>& widths, double room);

}  // namespace tavik
