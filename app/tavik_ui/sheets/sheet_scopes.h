#pragma once
#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

#include <functional>
#include <memory>
#include <optional>

namespace tavik {

// Where a sheet's content lives.
enum class SheetType { page, bottomSheet, formSheet, sideSheet };
QString toString(SheetType type);  // "SheetType.bottomSheet"

// The scroll controller for page content: inside a snap sheet the one the sheet makes for its
// content, so dragging the sheet and scrolling the content work together; elsewhere a plain
// controller. The caller owns it.
std::shared_ptr<tk::ScrollController> sheetScrollController(tk::BuildContext& context, double initialScrollOffset = 0);

// Tells the content which kind of sheet holds it; a paged sheet adds the callbacks that pop
// the whole sheet or close it as its close button does.
class SheetProvider final : public tk::InheritedWidget {
 public:
  SheetProvider(SheetType type, tk::WidgetRef child, std::function<void(const tk::RouteResult&)> popSheet = {},
                std::function<void()> closeSheet = {})
      : tk::InheritedWidget(std::move(child)), type(type), popSheet(std::move(popSheet)), closeSheet(std::move(closeSheet)) {}
  const SheetType type;
  const std::function<void(const tk::RouteResult&)> popSheet;
  const std::function<void()> closeSheet;
  // Callbacks compare by identity of their targets: a rebuilt provider with new callbacks tells.
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // The nearest provider (a dependency), or null outside any sheet.
  static const SheetProvider* of(tk::BuildContext& context);
  std::shared_ptr<SheetProvider> copyWith(tk::WidgetRef child, std::function<void(const tk::RouteResult&)> popSheet,
                                          std::function<void()> closeSheet) const;
};

// Makes scroll controllers bound to the sheet, so content that scrolls hands drags and wheel
// steps over to it. The argument is the initial scroll offset.
using SheetScrollControllerFactory = std::shared_ptr<std::function<std::shared_ptr<tk::ScrollController>(double)>>;
class SheetScrollScope final : public tk::InheritedWidget {
 public:
  SheetScrollScope(SheetScrollControllerFactory createController, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), createController(std::move(createController)) {}
  const SheetScrollControllerFactory createController;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // No dependency; null outside a snap sheet.
  static SheetScrollControllerFactory of(tk::BuildContext& context);
};

// The guard of a sheet's dismissal: while it holds a callback, a barrier tap, Escape or a fling
// close asks it (it decides whether and how to pop) instead of the navigator.
using SheetDismissCallback = std::function<tk::Future<tk::Unit>()>;
class SheetDismissHandler final : public tk::ChangeNotifier {
 public:
  const SheetDismissCallback& callback() const { return _callback; }
  void set(SheetDismissCallback callback) {
    _callback = std::move(callback);
    notifyListeners();
  }

 private:
  SheetDismissCallback _callback;
};
using SheetDismissHandlerRef = std::shared_ptr<SheetDismissHandler>;

// Runs `dismissHandler`'s guard when it holds one, else `route`'s navigator's maybePop.
tk::Future<tk::Unit> dismissSheetRoute(tk::Route& route, const SheetDismissHandler& dismissHandler);
// A sheet route's answer to a pop request: while the handler holds a guard, the guard runs and
// decides by itself (popping the route directly when it agrees), so the request is refused;
// otherwise `base` answers (pop guards apply).
tk::Future<tk::RoutePopDisposition> guardedWillPop(const SheetDismissHandler& dismissHandler,
                                                   const std::function<tk::Future<tk::RoutePopDisposition>()>& base);

class SheetDismissScope final : public tk::InheritedWidget {
 public:
  SheetDismissScope(SheetDismissHandlerRef dismissHandler, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), dismissHandler(std::move(dismissHandler)) {}
  const SheetDismissHandlerRef dismissHandler;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // No dependency; null outside a sheet.
  static SheetDismissHandlerRef of(tk::BuildContext& context);
};

// The sheet's current corner radii; dependants rebuild whenever they change.
class SheetCornersScope final : public tk::StatefulWidget {
 public:
  SheetCornersScope(std::shared_ptr<tk::ValueNotifier<tk::BorderRadius>> corners, tk::WidgetRef child)
      : corners(std::move(corners)), child(std::move(child)) {}
  std::shared_ptr<tk::ValueNotifier<tk::BorderRadius>> corners;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
  static std::optional<tk::BorderRadius> maybeOf(tk::BuildContext& context);
};

// How far a snap sheet hangs below its first stop while pulled down (its `lift`), and whether it
// shrinks to its content.
class SheetOverhangScope final : public tk::InheritedWidget {
 public:
  SheetOverhangScope(std::shared_ptr<tk::ValueNotifier<double>> overhang, bool fitsContent, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), overhang(std::move(overhang)), fitsContent(fitsContent) {}
  const std::shared_ptr<tk::ValueNotifier<double>> overhang;
  const bool fitsContent;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // A dependency; null outside a snap sheet.
  static std::shared_ptr<tk::ValueNotifier<double>> of(tk::BuildContext& context);
  // Whether the enclosing snap sheet fills its detent instead of shrinking to its content;
  // false outside one.
  static bool fillsDetentOf(tk::BuildContext& context);
};

}  // namespace tavik
