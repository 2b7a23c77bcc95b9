/*
 * Carries a sheet's state down to its content through inherited widgets: its kind, scroll
 * controller factory, dismissal guard, corner radii and overhang. The lookups differ on purpose:
 * those for the kind, corners and overhang register a dependency and rebuild the caller, while
 * those for the factory and the guard only read. The free functions here build on these values,
 * choosing between the sheet's own behaviour and the plain one when the sheet supplies none.
 */
#include "app/tavik_ui/sheets/sheet_scopes.h"

#include "app/tavik_ui/scroll/page_scroll_controller.h"
#include "toolkit/widgets/builders.h"

namespace tavik {

namespace {

template <class F>
bool sameTarget(const F& a, const F& b) {
  // Two empty callbacks count as equal, and an empty one differs from a set one.
  if (!a || !b) return !a == !b;
  return a.target_type() == b.target_type();
}

// The corners' current value, re-provided whenever the notifier notifies.
class _CornersValue final : public tk::InheritedWidget {
 public:
  _CornersValue(tk::BorderRadius value, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), value(value) {}
  const tk::BorderRadius value;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const _CornersValue&>(old).value != value;
  }
};

class _SheetCornersScopeState final : public tk::State<SheetCornersScope> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override {
    const auto& corners = widget().corners;
    // With no notifier nothing is provided at this level, so maybeOf() finds an outer scope's
    // value or none.
    if (!corners) return widget().child;
    // The child is handed through the builder unchanged, so a change of corners renews the
    // provided value without building a new child widget.
    return tk::make<tk::ValueListenableBuilder<tk::BorderRadius>>(
        corners, [](tk::BuildContext&, const tk::BorderRadius& r, const tk::WidgetRef& child) -> tk::WidgetRef {
          return tk::make<_CornersValue>(r, child);
        },
        widget().child);
  }
};

}  // namespace

QString toString(SheetType type) {
  switch (type) {
    case SheetType::page: return QStringLiteral("SheetType.page");
    case SheetType::bottomSheet: return QStringLiteral("SheetType.bottomSheet");
    case SheetType::formSheet: return QStringLiteral("SheetType.formSheet");
    case SheetType::sideSheet: return QStringLiteral("SheetType.sideSheet");
  }
  // Reached only by a value outside the enumerators; it gives an empty string.
  return {};
}

bool SheetProvider::updateShouldNotify(const tk::InheritedWidget& old) const {
  const auto& o = static_cast<const SheetProvider&>(old);
  return o.type != type || !sameTarget(o.popSheet, popSheet) || !sameTarget(o.closeSheet, closeSheet);
}

const SheetProvider* SheetProvider::of(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<SheetProvider>();
}

// Keeps only the type. Callbacks left empty here come out empty in the copy; they do not fall back
// to the current ones.
std::shared_ptr<SheetProvider> SheetProvider::copyWith(tk::WidgetRef child, std::function<void(const tk::RouteResult&)> pop,
                                                       std::function<void()> close) const {
  return std::make_shared<SheetProvider>(type, std::move(child), std::move(pop), std::move(close));
}

std::shared_ptr<tk::ScrollController> sheetScrollController(tk::BuildContext& context, double initialScrollOffset) {
  // A scope that holds a null factory is treated like no scope at all. Otherwise each call runs
  // the factory, with the offset passed on.
  if (SheetScrollControllerFactory make = SheetScrollScope::of(context)) return (*make)(initialScrollOffset);
  return std::make_shared<_PageScrollController>(initialScrollOffset);
}

bool SheetScrollScope::updateShouldNotify(const tk::InheritedWidget& old) const {
  // Compares the shared pointer and not the function in it, so a factory wrapped anew on each
  // build counts as changed.
  return static_cast<const SheetScrollScope&>(old).createController != createController;
}

SheetScrollControllerFactory SheetScrollScope::of(tk::BuildContext& context) {
  const auto* w = context.getInheritedWidgetOfExactType<SheetScrollScope>();
  return w ? w->createController : nullptr;
}

tk::Future<tk::RoutePopDisposition> guardedWillPop(const SheetDismissHandler& dismissHandler,
                                                   const std::function<tk::Future<tk::RoutePopDisposition>()>& base) {
  if (const SheetDismissCallback& guard = dismissHandler.callback()) {
    // The guard's future is not awaited: the refusal is complete as soon as the guard returns,
    // even if it is still waiting for the user's answer.
    guard();
    tk::Completer<tk::RoutePopDisposition> refused;
    refused.complete(tk::RoutePopDisposition::doNotPop);
    return refused.future();
  }
  return base();
}

tk::Future<tk::Unit> dismissSheetRoute(tk::Route& route, const SheetDismissHandler& dismissHandler) {
  if (const SheetDismissCallback& guard = dismissHandler.callback()) return guard();
  tk::Completer<tk::Unit> done;
  // maybePop's answer is dropped, so completion means that the request was handled, not that the
  // route closed. A route without a navigator has nothing to ask and completes at once.
  if (tk::NavigatorState* nav = route.navigator()) nav->maybePop().then([done](const bool&) mutable { done.complete(); });
  else done.complete();
  return done.future();
}

bool SheetDismissScope::updateShouldNotify(const tk::InheritedWidget& old) const {
  return static_cast<const SheetDismissScope&>(old).dismissHandler != dismissHandler;
}

SheetDismissHandlerRef SheetDismissScope::of(tk::BuildContext& context) {
  const auto* w = context.getInheritedWidgetOfExactType<SheetDismissScope>();
  return w ? w->dismissHandler : nullptr;
}

std::unique_ptr<tk::StateBase> SheetCornersScope::createState() const { return std::make_unique<_SheetCornersScopeState>(); }

std::optional<tk::BorderRadius> SheetCornersScope::maybeOf(tk::BuildContext& context) {
  // Depends on the inner value widget and not on SheetCornersScope itself, because only the inner
  // one is renewed when the notifier fires.
  const auto* w = context.dependOnInheritedWidgetOfExactType<_CornersValue>();
  return w ? std::optional<tk::BorderRadius>(w->value) : std::nullopt;
}

bool SheetOverhangScope::updateShouldNotify(const tk::InheritedWidget& old) const {
  const auto& o = static_cast<const SheetOverhangScope&>(old);
  // Compares the notifiers, not their values: movement of the sheet does not rebuild dependants,
  // so whoever needs the live overhang must listen to the notifier, as SheetOverhangLift's render
  // object does.
  return o.overhang != overhang || o.fitsContent != fitsContent;
}

std::shared_ptr<tk::ValueNotifier<double>> SheetOverhangScope::of(tk::BuildContext& context) {
  const auto* w = context.dependOnInheritedWidgetOfExactType<SheetOverhangScope>();
  return w ? w->overhang : nullptr;
}

bool SheetOverhangScope::fillsDetentOf(tk::BuildContext& context) {
  const auto* w = context.dependOnInheritedWidgetOfExactType<SheetOverhangScope>();
  return w && !w->fitsContent;
}

}  // namespace tavik
