/*
 * Shows a form as a centred card in an alert-style route. The route and the card share one dismiss
 * handler, which the card exposes to the form through SheetDismissScope and which willPop and
 * _dismiss pass on when the route is asked to close. The cover binding is set up when the previous
 * route is known and undone on disposal.
 */
#include "app/tavik_ui/sheets/form_sheet.h"

#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"

namespace tavik {

const AppShape::Ref& formSheetShape() {
  static const AppShape::Ref shape = AppShape::all(34);
  return shape;
}

FormSheetRoute::FormSheetRoute(std::optional<QColor> backgroundColor, QColor barrierTint, QString closeLabel,
                               tk::RoutePageBuilder builder)
    : AlertMotionRoute(nullptr, barrierTint, true, closeLabel), backgroundColor(backgroundColor), barrierTint(barrierTint),
      closeLabel(std::move(closeLabel)), formBuilder(std::move(builder)) {}

tk::WidgetRef FormSheetRoute::buildPage(tk::BuildContext&, tk::AnimationRef<double>, tk::AnimationRef<double>) {
  return tk::make<ElevatedSurfaceTheme>(tk::make<_FormSheet>(backgroundColor, dismissHandler, formBuilder));
}

tk::Future<tk::RoutePopDisposition> FormSheetRoute::willPop() {
  return guardedWillPop(*dismissHandler, [this] { return AlertMotionRoute::willPop(); });
}

tk::Future<tk::Unit> FormSheetRoute::_dismiss() { return dismissSheetRoute(*this, *dismissHandler); }

void FormSheetRoute::didChangePrevious(tk::Route* previous) {
  AlertMotionRoute::didChangePrevious(previous);
  _cover.cover(*this, previous);
}

void FormSheetRoute::dispose() {
  // The handler is shared with the widgets and may outlive the route, so its callback is cleared
  // first. The base class is disposed last, after the cover has been released.
  dismissHandler->set(nullptr);
  _cover.uncover(*this);
  AlertMotionRoute::dispose();
}

tk::WidgetRef _FormSheet::build(tk::BuildContext& context) const {
  const tk::MediaQueryData media = tk::MediaQuery::of(context);
  const ColorScheme& scheme = Theme::of(context)->colorScheme;
  // The nested builders delay the form until both scopes are in place, so the context it receives
  // lies below them and can look them up.
  auto card = tk::make<Surface>(tk::make<tk::Builder>([dismiss = dismissHandler, builder = builder](tk::BuildContext&) -> tk::WidgetRef {
    return tk::make<SheetProvider>(SheetType::formSheet,
                                   tk::make<SheetDismissScope>(dismiss, tk::make<tk::Builder>([builder](tk::BuildContext& c) {
                                     return builder(c);
                                   })));
  }));
  card->color = backgroundColor.value_or(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme));
  card->shape = formSheetShape();
  card->clipBehavior = tk::Clip::antiAlias;
  card->absorbsHits = true;
  // As wide as allowed: 440 where there is room, narrower otherwise; the form sets the height.
  tk::WidgetRef sized = tk::make<tk::SizedBox>(tk::kInfinity, std::nullopt, card);
  // Caps the infinite width requested by the inner box, which would otherwise take all the room
  // offered.
  sized = tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, 440, 0, 720), sized);
  const tk::EdgeInsets safe = media.padding;
  // The keyboard's inset is added to the safe area: with no safe area and a keyboard of 300, the
  // bottom padding is 340 and the card centres in what is left.
  const tk::EdgeInsets padding{safe.left + 40, safe.top + 40, safe.right + 40, safe.bottom + media.viewInsets.bottom + 40};
  return tk::make<tk::Padding>(padding, tk::make<tk::Center>(sized));
}

}  // namespace tavik
