#pragma once

// Opening a page in the container that fits where the caller is: the next page of the sheet the
// caller is in, a new sheet (bottom sheet in the mobile layout, side sheet otherwise) whose
// pages can be pushed in turn, or a full page. And the layout values pages read from their
// context: whether they sit in a compact sheet and where their scrolling content starts.

#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/sheets/paged_sheet.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "toolkit/widgets/framework.h"

#include <optional>
#include <vector>

namespace ov {

// The resting heights of a nested bottom sheet, as fractions of the available height.
inline const std::vector<double> kNestedSheetDetents{0.5625, 0.9};

namespace detail {

template <class T>
tk::Future<std::optional<T>> typedResult(tk::Future<tk::RouteResult> result) {
  tk::Completer<std::optional<T>> done;
  result.then([done](const tk::RouteResult& r) mutable { done.complete(tk::routeResultAs<T>(r)); });
  return done.future();
}

// The sheet's next page on the navigator of the sheet's pages that holds `context`.
tk::Future<tk::RouteResult> pushSheetPage(tk::BuildContext& context, tk::RoutePageBuilder builder);
tk::Future<tk::RouteResult> showNestedSheetAny(tk::BuildContext& context, tk::RoutePageBuilder builder,
                                               std::vector<double> detents);
// The builder wrapped so that pages can be pushed inside the sheet it opens.
tk::RoutePageBuilder nestedPages(tk::RoutePageBuilder builder);

}  // namespace detail

// Inside a sheet's page: the next page of that sheet. Elsewhere: a new sheet resting at
// `detents` in the mobile layout (a side sheet otherwise) in which pages can be pushed.
template <class T>
tk::Future<std::optional<T>> showNestedSheet(tk::BuildContext& context, tk::RoutePageBuilder builder,
                                             std::vector<double> detents = kNestedSheetDetents) {
  return detail::typedResult<T>(detail::showNestedSheetAny(context, std::move(builder), std::move(detents)));
}

// Inside a sheet's page: the next page of that sheet. Elsewhere a full page in the mobile layout
// or with `props.fullPage`, else a side sheet in which pages can be pushed.
template <class T>
tk::Future<std::optional<T>> showNestedExtend(tk::BuildContext& context, tk::RoutePageBuilder builder,
                                              tavik::ExtendProps props = {}) {
  if (tavik::isSheetPage(context)) return detail::typedResult<T>(detail::pushSheetPage(context, std::move(builder)));
  if (!props.fullPage && !tavik::BaseNavigator::isMobileView(context)) builder = detail::nestedPages(std::move(builder));
  return tavik::showExtend<T>(context, std::move(builder), props);
}

// An already built page: the next page of the sheet the context is in, else a full page on the
// nearest navigator.
template <class T>
tk::Future<std::optional<T>> pushNestedPage(tk::BuildContext& context, tk::WidgetRef page) {
  if (tavik::isSheetPage(context))
    return detail::typedResult<T>(detail::pushSheetPage(context, [page](tk::BuildContext&) { return page; }));
  return tavik::BaseNavigator::push<T>(context, std::move(page));
}

// True in a bottom sheet or a form sheet; false in a full page, a side sheet and outside sheets.
bool isInCompactSheet(tk::BuildContext& context);
// Where a page's scrolling content starts so that it clears the bar: the top inset scope's
// value, else 68 in a compact sheet, else the app bar inset plus 12.
double contentTopPadding(tk::BuildContext& context);
// The content top padding less a list header's top padding, never below 0: the first section
// header of a list then lands where plain content would start.
double sectionsTopPadding(tk::BuildContext& context);

}  // namespace ov
