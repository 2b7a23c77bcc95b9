#pragma once

// The card kit's arithmetic, in logical pixels: the card's radius, padding and header height by
// density, how a capped row shrinks its trailing part, when a fit text is scaled or cut, where a
// list's faded edge begins, the room a switch row leaves its titles, and how far the shadow
// painter may skip the interior an opaque card hides.

#include <QPointF>

#include <functional>
#include <optional>

#include "app/features/dashboard/dashboard_density.h"

namespace ov {

struct DashboardPadding {
  double horizontal = 0;
  double vertical = 0;
  friend bool operator==(const DashboardPadding&, const DashboardPadding&) = default;
};

// 34 in mobile, 32 in the wide densities.
double dashboardCardRadius(DashboardDensity density);
// The card's default padding; several cards reuse it for their own insets.
DashboardPadding dashboardCardPadding(DashboardDensity density);
// 26 × scale in mobile, 24 × scale otherwise.
double dashboardHeaderHeight(DashboardDensity density, double scale);

// The widest a capped row's trailing view may be: share × (available − gap), 0 when negative.
double cappedTrailingLimit(double available, double gap, double share);
// The factor a trailing view of a natural width is drawn at: down to the limit, never up.
double cappedTrailingScale(double natural, double available, double gap, double share);

// A fit text is scaled down to fit until it would go below three quarters of its size; past that
// it is cut with an ellipsis (and offers the whole text as a tooltip).
struct FitTextLayout {
  bool cut = false;
  double scale = 1;  // 1 when cut
  friend bool operator==(const FitTextLayout&, const FitTextLayout&) = default;
};
FitTextLayout fitTextLayout(double naturalWidth, double availableWidth);

// The fraction of a list's height h that stays fully visible; its last 44 pixels fade out.
double fadeOutStop(double height);

// The room a switch row leaves a title beside its icon (24 of gaps, 52 of switch).
double switchRowTitleRoom(double paddingHorizontal, double iconSize, double width);

// The inset i of the two rectangles an opaque card of size w × h cuts from its shadows'
// painting area ((i, 1)–(w − i, h − 1) and (1, i)–(w − 1, h − i)), found on the line 1 below the
// top edge by halving to a quarter pixel; none when the shape's midpoint there is outside or
// when i reaches half the shortest side. `inside` tests a point against the card's shape.
std::optional<double> opaqueInteriorInset(double width, double height, const std::function<bool(QPointF)>& inside);

}  // namespace ov
