/*
 * Builds a sheet whose content is a stack of pages with a navigator of its own. The sheet's state
 * makes one first page route and hands it to that navigator, and the surface around the pages
 * takes the size they report. A back request goes to the top page first, while a dismissal is
 * aimed at the whole sheet. Unless the caller's handlers take over, closing ends in one pop of the
 * route that holds the sheet, made only while that route is on top. Popping the first page leads
 * there too.
 */
#include "app/tavik_ui/sheets/paged_sheet.h"

#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/pop_scope.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/sheets/form_sheet.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/gesture_detector.h"

namespace tavik {

namespace {

QColor sheetColorOf(tk::BuildContext& context) { return SurfaceLevelExt::colorOf(SurfaceLevel::page, Theme::of(context)->colorScheme); }

std::shared_ptr<const tk::RoundedSuperellipseBorder> squareShape(tk::BorderRadius radius = {}) {
  return std::make_shared<tk::RoundedSuperellipseBorder>(radius);
}

// An already completed future, for a dismissal that was handled without waiting.
tk::Future<tk::Unit> done() {
  tk::Completer<tk::Unit> c;
  c.complete();
  return c.future();
}

}  // namespace

// ---- PagedSheetRoute

PagedSheetRoute::PagedSheetRoute(tk::RoutePageBuilder builder, std::function<void(const tk::RouteResult&)> popSheet)
    : CardRouteMixin(std::move(builder), QStringLiteral("sheet page")), popSheet(std::move(popSheet)) {
  transitionDuration = CardPageRoute::kDuration;
  reverseTransitionDuration = CardPageRoute::kDuration;
}

// Without a provider above the context the card is square. In a bottom sheet the corners published
// by SheetCornersScope win over the default radius.
tk::BorderRadius PagedSheetRoute::cardRadiusOf(tk::BuildContext& context) const {
  const SheetProvider* provider = SheetProvider::of(context);
  if (!provider) return {};
  switch (provider->type) {
    case SheetType::bottomSheet:
      return SheetCornersScope::maybeOf(context).value_or(bottomSheetRadiusOf(context));
    case SheetType::formSheet:
      return formSheetShape()->borderRadius;
    default:
      return {};
  }
}

tk::WidgetRef PagedSheetRoute::buildPage(tk::BuildContext& context, tk::AnimationRef<double>, tk::AnimationRef<double>) {
  // The built page is kept, so the builder runs once per route, and later calls return the same
  // widget whatever the context.
  if (_page) return _page;
  if (SheetScrollControllerFactory factory = SheetScrollScope::of(context); factory && !_scrollController)
    _scrollController = (*factory)(0);
  tk::WidgetRef page = builder(context);
  if (_scrollController) page = tk::make<tk::PrimaryScrollController>(_scrollController, page);
  // The boundary from resizableContent reports the page's size to the route sizes, which is what
  // lets the NavigatorResizable in PagedSheet follow this page.
  _page = scopePageRoute(this, resizableContent(page));
  return _page;
}

tk::WidgetRef PagedSheetRoute::buildTransitions(tk::BuildContext& context, tk::AnimationRef<double>, tk::AnimationRef<double>,
                                                tk::WidgetRef child) {
  return dragBackDetector(cardMotion().buildTransition(context, std::move(child), cardRadiusOf(context), sheetColorOf(context)));
}

bool PagedSheetRoute::didPop(const tk::RouteResult& result) {
  // With popSheet set, the base didPop is skipped, so the page starts no exit of its own while the
  // sheet moves away.
  if (popSheet) {
    // The first page stays while the whole sheet closes with the result.
    popSheet(result);
    return false;
  }
  return CardRouteMixin::didPop(result);
}

void PagedSheetRoute::dispose() {
  _scrollController.reset();
  CardRouteMixin::dispose();
}

// ---- PagedSheet

tk::WidgetRef PagedSheet::build(tk::BuildContext& context) const {
  const SheetProvider* provider = SheetProvider::of(context);
  const bool bottom = provider && provider->type == SheetType::bottomSheet;
  tk::WidgetRef child = tk::make<NavigatorResizable>(navigator);
  if (bottom) {
    // The handle lies over the page and takes no room from it. Ignoring pointers lets drags and
    // taps on it reach what is below.
    auto handle = tk::make<tk::IgnorePointer>(true, tk::make<tk::Align>(tk::Alignment::topCenter(), tk::make<SheetDragHandle>()));
    auto along = tk::make<tk::Positioned>(handle);
    // Left, top and right without a bottom stretch the strip across the sheet but leave it at the
    // handle's own height.
    along->left = 0;
    along->top = 0;
    along->right = 0;
    child = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{child, along});
  }
  auto surface = tk::make<Surface>(child);
  surface->color = sheetColorOf(context);
  surface->shape = squareShape(bottom ? bottomSheetRadiusOf(context) : tk::BorderRadius{});
  surface->clipBehavior = tk::Clip::antiAlias;
  surface->elevation = 0;
  // Keeps a tap on the sheet from falling through to the dismissing backdrop that the nested sheet
  // may stack behind it.
  surface->absorbsHits = true;
  return surface;
}

// ---- NestedPagedSheet

std::unique_ptr<tk::StateBase> NestedPagedSheet::createState() const { return std::make_unique<_NestedPagedSheetState>(); }

bool _NestedPagedSheetState::_hasPushedPages() const {
  // Before the navigator is mounted there is no state, which counts as no pushed pages.
  auto* nav = _navigatorKey->currentState<tk::NavigatorState>();
  return nav && nav->canPop();
}

void _NestedPagedSheetState::_close() { _popSheet(tk::RouteResult()); }

// One pop request on the sheet's route runs its dismiss guard (which may close the sheet) and
// then its pop guard: only the first may act, or the second pop takes the page under the sheet.
bool _NestedPagedSheetState::_isCurrent() {
  tk::ModalRoute* own = tk::ModalRoute::of(context());
  // Without a modal route around the sheet there is nothing to compare with, so the request goes
  // ahead.
  return !own || tk::Navigator::of(context()).currentRoute() == own;
}

void _NestedPagedSheetState::_popSheet(const tk::RouteResult& result) {
  // Uses pop and not maybePop, because the PopGuard around the sheet refuses each request it is
  // asked about.
  if (_isCurrent()) tk::Navigator::of(context()).pop(result);
}

bool _NestedPagedSheetState::_askTopPage() {
  auto* pages = _navigatorKey->currentState<tk::NavigatorState>();
  tk::Route* top = pages ? pages->currentRoute() : nullptr;
  // Bubble on the first page means that nothing there wants to be asked. With a second page pushed
  // canPop is true, so the request goes to that page whatever its disposition.
  if (!top || (!pages->canPop() && top->popDisposition() == tk::RoutePopDisposition::bubble)) return false;
  // True means that the request was handed over, not that the page has left: it may still be
  // asking or may refuse.
  pages->maybePop();
  return true;
}

void _NestedPagedSheetState::_handlePop() {
  // onPop replaces the whole first-page path, including the page's own guard. With pages pushed it
  // is passed over and the top page gets the request.
  if (!_hasPushedPages() && widget().onPop) return widget().onPop();
  if (!_askTopPage()) _close();
}

tk::Future<tk::Unit> _NestedPagedSheetState::_handleDismiss() {
  if (!widget().onDismiss) {
    // A dismissal closes the whole sheet; a first page that guards leaving asks first.
    if (_hasPushedPages() || !_askTopPage()) _close();
    return done();
  }
  return widget().onDismiss(_hasPushedPages());
}

// Clears the handler only if it is still this state's. Another sheet may have set its own on the
// same notifier since, and that one must stay. DismissByState is a named type so that target() can
// recognise it and compare owners.
void _NestedPagedSheetState::_releaseDismiss() {
  if (_dismissNotifier) {
    const auto* mine = _dismissNotifier->callback().target<DismissByState>();
    if (mine && mine->owner == this) _dismissNotifier->set(nullptr);
  }
  _dismissNotifier.reset();
}

void _NestedPagedSheetState::didChangeDependencies() {
  tk::State<NestedPagedSheet>::didChangeDependencies();
  SheetDismissHandlerRef n = SheetDismissScope::of(context());
  // Dependencies can change for other reasons, so an unchanged notifier keeps its registration.
  if (n == _dismissNotifier) return;
  // The old notifier must be released before the member is overwritten, or it would keep a handler
  // pointing at this state.
  _releaseDismiss();
  if (n) n->set(DismissByState{this});
  _dismissNotifier = std::move(n);
}

void _NestedPagedSheetState::dispose() {
  // The handler holds a raw pointer to this state, so it has to go before the state does.
  _releaseDismiss();
  tk::State<NestedPagedSheet>::dispose();
}

tk::WidgetRef _NestedPagedSheetState::build(tk::BuildContext& context) {
  const SheetProvider* provider = SheetProvider::of(context);
  // Made once and reused by later builds, so the navigator keeps its first page. A builder given
  // by a later widget update does not replace it.
  if (!_firstPage)
    _firstPage = std::make_shared<PagedSheetRoute>(widget().builder, [this](const tk::RouteResult& r) { _popSheet(r); });
  auto navigator = tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{_firstPage}, _navigatorKey);
  navigator->routeTraversalEdgeBehavior = tk::TraversalEdgeBehavior::parentScope;
  navigator->routeDirectionalTraversalEdgeBehavior = tk::TraversalEdgeBehavior::stop;
  tk::WidgetRef sheet = tk::make<PagedSheet>(tk::make<SheetPagesNavigator>(navigator));
  const SheetType type = provider ? provider->type : SheetType::page;
  if (type != SheetType::bottomSheet && type != SheetType::formSheet) {
    // A page shorter than the room sits at the bottom; a tap on the space above dismisses.
    auto backdrop = tk::make<tk::GestureDetector>(tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity));
    // The box paints nothing, so it must be opaque to hit tests to receive the tap.
    backdrop->behavior = tk::HitTestBehavior::opaque;
    backdrop->onTap = [this] { _handleDismiss(); };
    // The sheet's own close button and Escape tell readers how to leave; the backdrop's tap is
    // no button around the whole sheet.
    backdrop->excludeFromSemantics = true;
    // Full width and no fixed height: the sheet keeps the height of its page and rests at the
    // bottom.
    auto front = tk::make<tk::Align>(tk::Alignment::bottomCenter(), tk::make<tk::SizedBox>(tk::kInfinity, std::nullopt, sheet));
    // The sheet comes last, so it lies above the backdrop and is hit first.
    auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{backdrop, front});
    stack->fit = tk::StackFit::expand;
    sheet = stack;
  }
  // Gives the pages two ways out: the first callback closes the sheet with a result and asks no
  // page, the second takes the same path as a back request.
  tk::WidgetRef provided = provider ? tk::WidgetRef(provider->copyWith(sheet, [this](const tk::RouteResult& r) { _popSheet(r); },
                                                                       [this] { _handlePop(); }))
                                    : sheet;
  return tk::make<PopGuard>(provided, [this](tk::BuildContext&) {
    if (_isCurrent()) _handlePop();
    // The answer is false even when the sheet closes, because _handlePop has done any pop already
    // and a true would allow a second one.
    tk::Completer<bool> refused;
    refused.complete(false);
    return refused.future();
  });
}

}  // namespace tavik
