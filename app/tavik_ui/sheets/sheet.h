#pragma once
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "toolkit/navigation/navigator.h"

#include <QColor>
#include <optional>
#include <vector>

namespace tavik {

// Options of a sheet: the background of side and form sheets (bottom sheets keep the page
// surface) and the detents of a bottom sheet.
struct SheetProps {
  std::optional<QColor> backgroundColor;
  std::vector<double> detents{0.5625, 0.9};
  bool operator==(const SheetProps&) const = default;
};

// Opens a form: a centred form sheet on a desktop-sized view, a bottom snap sheet that fits its
// content on a mobile one. Completes with what the sheet is popped with.
tk::Future<tk::RouteResult> showFormSheet(tk::BuildContext& context, tk::RoutePageBuilder builder, SheetProps props = {});
// The bottom snap sheet of the entry points: content-fitting, over the alert scrim.
tk::Future<tk::RouteResult> _showBottomSheet(tk::BuildContext& context, tk::RoutePageBuilder builder, const SheetProps& props);

// The corner radii of a docked bottom sheet on the context's display.
tk::BorderRadius bottomSheetRadiusOf(tk::BuildContext& context);

// The grip at the top of a bottom sheet: a 28 × 4 pill, 6 below the sheet's top edge.
class SheetDragHandle final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
