#pragma once
#include "app/tavik_ui/routes/card_route.h"
#include "app/tavik_ui/routes/deferred_push.h"
#include "app/tavik_ui/routes/drag_back.h"
#include "app/tavik_ui/sheets/navigator_resizable.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>

namespace tavik {

// One page of a paged sheet: once its first frame is drawn it slides in over the page below as a
// card with the sheet's corner radius; it can be dragged back, and the sheet takes its size. The
// first page of a nested paged sheet pops the whole sheet instead of itself.
class PagedSheetRoute final
    : public CardRouteMixin<DeferredPushRouteMixin<ResizableNavigatorRouteMixin<DragBackRouteMixin<tk::PageRoute>>>> {
 public:
  explicit PagedSheetRoute(tk::RoutePageBuilder builder, std::function<void(const tk::RouteResult&)> popSheet = {});
  std::function<void(const tk::RouteResult&)> popSheet;

  // The corner radius of the card motion: the bottom sheet's corners, the form sheet's radius,
  // else square.
  tk::BorderRadius cardRadiusOf(tk::BuildContext& context) const;

  tk::WidgetRef buildPage(tk::BuildContext& context, tk::AnimationRef<double> animation,
                          tk::AnimationRef<double> secondaryAnimation) override;
  tk::WidgetRef buildTransitions(tk::BuildContext& context, tk::AnimationRef<double> animation,
                                 tk::AnimationRef<double> secondaryAnimation, tk::WidgetRef child) override;
  bool didPop(const tk::RouteResult& result) override;
  void dispose() override;

 private:
  tk::WidgetRef _page;
  std::shared_ptr<tk::ScrollController> _scrollController;
};

// The surface of a paged sheet around its page navigator: the page surface colour, rounded and
// with a drag handle in a bottom sheet, square elsewhere.
class PagedSheet final : public tk::StatelessWidget {
 public:
  explicit PagedSheet(tk::WidgetRef navigator) : navigator(std::move(navigator)) {}
  tk::WidgetRef navigator;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A sheet's content made of pages: it opens on the first page that `builder` builds; pages
// pushed from inside slide over it. A back request goes to the top page, which may ask first (on
// the first page it runs `onPop`, or closes the sheet unless the page guards leaving); a dismissal
// of the sheet runs `onDismiss` with whether pages are pushed (or closes the sheet, after asking a
// first page that guards). In a side sheet or a page it sits at the bottom, and a tap above it
// dismisses.
class NestedPagedSheet final : public tk::StatefulWidget {
 public:
  explicit NestedPagedSheet(tk::RoutePageBuilder builder, std::function<void()> onPop = {},
                            std::function<tk::Future<tk::Unit>(bool)> onDismiss = {})
      : builder(std::move(builder)), onPop(std::move(onPop)), onDismiss(std::move(onDismiss)) {}
  tk::RoutePageBuilder builder;
  std::function<void()> onPop;
  std::function<tk::Future<tk::Unit>(bool hasPushedPages)> onDismiss;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _NestedPagedSheetState final : public tk::State<NestedPagedSheet> {
 public:
  void didChangeDependencies() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  bool _hasPushedPages() const;
  void _close();
  bool _isCurrent();
  void _popSheet(const tk::RouteResult& result);
  void _handlePop();
  tk::Future<tk::Unit> _handleDismiss();
  // Hands a back request to the top page: one pushed over the first pops as its own back does,
  // and a first page that guards leaving (unsaved edits) asks before the sheet closes. False when
  // the first page does not guard: the caller closes the sheet.
  bool _askTopPage();

 private:
  struct DismissByState {
    _NestedPagedSheetState* owner;
    tk::Future<tk::Unit> operator()() const { return owner->_handleDismiss(); }
  };
  void _releaseDismiss();
  tk::GlobalKeyRef _navigatorKey = tk::makeGlobalKey();
  SheetDismissHandlerRef _dismissNotifier;
  tk::RouteRef _firstPage;
};

}  // namespace tavik
