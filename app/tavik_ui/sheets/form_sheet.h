#pragma once
#include "app/tavik_ui/dialogs/alert_route.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/shapes/motion.h"

#include <optional>

namespace tavik {

// The card shape of form sheets: a rounded superellipse of radius 34.
const AppShape::Ref& formSheetShape();

// A form on a desktop-sized view: a centred card over a dimmed page, in the motion of alerts.
class FormSheetRoute final : public AlertMotionRoute {
 public:
  FormSheetRoute(std::optional<QColor> backgroundColor, QColor barrierTint, QString closeLabel, tk::RoutePageBuilder builder);
  std::optional<QColor> backgroundColor;  // none: the page surface colour
  QColor barrierTint;
  QString closeLabel;
  const SheetDismissHandlerRef dismissHandler = std::make_shared<SheetDismissHandler>();
  tk::RoutePageBuilder formBuilder;

  tk::WidgetRef buildPage(tk::BuildContext& context, tk::AnimationRef<double> animation,
                          tk::AnimationRef<double> secondaryAnimation) override;
  // A pop request is the dismiss handler's to decide while it holds a callback.
  tk::Future<tk::RoutePopDisposition> willPop() override;
  // The dismiss handler decides when it holds a callback, else the navigator's maybePop.
  tk::Future<tk::Unit> _dismiss();
  void didChangePrevious(tk::Route* previous) override;
  void dispose() override;

 private:
  SheetCoverBinding _cover;
};

// The form's card: at most 440 × 720, 40 in from every edge and the keyboard, centred.
class _FormSheet final : public tk::StatelessWidget {
 public:
  _FormSheet(std::optional<QColor> backgroundColor, SheetDismissHandlerRef dismissHandler, tk::RoutePageBuilder builder)
      : backgroundColor(backgroundColor), dismissHandler(std::move(dismissHandler)), builder(std::move(builder)) {}
  std::optional<QColor> backgroundColor;
  SheetDismissHandlerRef dismissHandler;
  tk::RoutePageBuilder builder;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
