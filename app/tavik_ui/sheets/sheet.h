#pragma once
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/framework.h"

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

// Options of showExtend: `fullPage` pushes a page on a desktop-sized view too.
struct ExtendProps {
  bool fullPage = false;
  bool operator==(const ExtendProps&) const = default;
};

// Opens content as a sheet: a bottom snap sheet at the props' detents on a mobile-sized view,
// a side sheet in the props' background colour on a desktop-sized one.
tk::Future<tk::RouteResult> showSheet(tk::RoutePageBuilder builder, tk::BuildContext& context, SheetProps props = {});
// The side sheet of the entry points: over the alert scrim, its content told it is in a side
// sheet.
tk::Future<tk::RouteResult> _showSideSheet(tk::BuildContext& context, tk::RoutePageBuilder builder,
                                           std::optional<QColor> backgroundColor = std::nullopt);
// Opens content as a pushed page on a mobile-sized view (or with `fullPage`), else as a side
// sheet. The page is built at once, from `context`. Completes with the value popped, none when
// it is of another type or absent.
template <class T>
tk::Future<std::optional<T>> showExtend(tk::BuildContext& context, tk::RoutePageBuilder builder, ExtendProps props = {}) {
  if (props.fullPage || BaseNavigator::isMobileView(context))
    return BaseNavigator::push<T>(context, tk::make<SheetProvider>(SheetType::page, builder(context)));
  tk::Completer<std::optional<T>> done;
  _showSideSheet(context, std::move(builder)).then([done](const tk::RouteResult& r) mutable { done.complete(tk::routeResultAs<T>(r)); });
  return done.future();
}
// Opens a snap sheet on a mobile-sized view and a side sheet on a desktop-sized one, and
// switches between the two when the layout changes while it is on top. The builder gets the
// sheet's scroll controller (none in a side sheet). Completes once, with the result of the
// sheet that closed last, or none when the caller went while the sheet was reopening.
using SnapSheetBuilder = std::function<tk::WidgetRef(tk::BuildContext&, std::shared_ptr<tk::ScrollController>)>;
tk::Future<tk::RouteResult> showSnapSheet(tk::BuildContext& context, SnapSheetBuilder builder);

// The home of a layout-following snap sheet: asks to switch kind when the view's layout no
// longer matches the one it was opened for, and tells when it goes.
class _SnapSheetHome final : public tk::StatefulWidget {
 public:
  _SnapSheetHome(bool isMobile, std::function<void(tk::BuildContext&)> onModeChange, std::function<void()> onDispose, tk::WidgetRef child)
      : isMobile(isMobile), onModeChange(std::move(onModeChange)), onDispose(std::move(onDispose)), child(std::move(child)) {}
  bool isMobile;
  std::function<void(tk::BuildContext&)> onModeChange;  // told with the home's context
  std::function<void()> onDispose;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// A detail page in a sheet: a scaffold with the title and the trailing view as its only
// action; the body starts 12 below the bar.
class DetailSheet final : public tk::StatelessWidget {
 public:
  DetailSheet(QString title, tk::WidgetRef body, tk::WidgetRef trailing = nullptr)
      : title(std::move(title)), trailing(std::move(trailing)), body(std::move(body)) {}
  QString title;
  tk::WidgetRef trailing;
  tk::WidgetRef body;
  tk::WidgetRef build(tk::BuildContext& context) const override;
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
