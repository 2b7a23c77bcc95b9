/*
 * Opens the deck as a popup route and places it. The anchor is fixed when the route is made, while
 * the front card's rectangle is worked out from it again at every layout of the page. The same
 * geometry function gives the point the opening motion scales about, so the motion and the card
 * agree.
 */
#include "app/features/dashboard/ui/live_status_route.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/live_status_deck_geometry.h"
#include "app/features/dashboard/ui/live_status_deck.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"

namespace ov {

namespace {

QMarginsF routeMarginsOf(const tk::EdgeInsets& e) { return {e.left, e.top, e.right, e.bottom}; }

}  // namespace

LiveStatusRoute::LiveStatusRoute(QRectF anchor, QColor barrierColor, QString barrierLabel, std::optional<QList<LiveStatus>> statuses,
                                 bool mobile, QMarginsF viewPadding)
    : tavik::AlertMotionRoute(
          [anchor, statuses](tk::BuildContext&) -> tk::WidgetRef {
            // The LayoutBuilder supplies the page's real size and builds the deck again when that
            // changes. The closures hold their own copies of the list, taken before the parameter
            // is moved into the member, since the base class is initialised first.
            return tk::make<tk::LayoutBuilder>([anchor, statuses](tk::BuildContext& c, const tk::BoxConstraints& constraints) -> tk::WidgetRef {
              return tk::make<LiveStatusDeck>(_frontOf(c, constraints.biggest(), anchor), statuses);
            });
          },
          barrierColor, true, std::move(barrierLabel)),
      anchor(anchor),
      statuses(std::move(statuses)) {
  // The deck grows out of the place where its front card will stand.
  scaleOrigin = [anchor, mobile, viewPadding](QSizeF size) {
    // A size is all this callback receives, so the layout kind and the padding are those captured
    // when the route was made.
    const QPointF c = liveStatusFrontRect(mobile, size, viewPadding, anchor).center();
    const QPointF a = alignmentOf(c, size);
    return tk::Alignment{a.x(), a.y()};
  };
}

// Reads layout kind and padding from the context it is built in, so the card follows changes to
// them while the route is open.
QRectF _frontOf(tk::BuildContext& context, QSizeF size, QRectF anchor) {
  return liveStatusFrontRect(tavik::BuildContextExtension::isMobileView(context), size,
                             routeMarginsOf(tk::MediaQuery::viewPaddingOf(context)), anchor);
}

tk::Future<tk::RouteResult> openLiveStatusRoute(tk::BuildContext& context, QRectF anchor, std::optional<QList<LiveStatus>> statuses) {
  // The context must lie below a Navigator. Colours, label and layout are read from it here,
  // before the push.
  tk::NavigatorState& navigator = tk::Navigator::of(context);
  const QColor scrim = tavik::ColorSchemeExtension::alertScrim(tavik::BuildContextExtension::colorScheme(context));
  auto route = std::make_shared<LiveStatusRoute>(anchor, scrim, AppLocalizations::of(context).close(), std::move(statuses),
                                                 tavik::BuildContextExtension::isMobileView(context),
                                                 routeMarginsOf(tk::MediaQuery::viewPaddingOf(context)));
  return navigator.push(route);
}

void showLiveStatusPreview(tk::BuildContext& context) {
  tk::NavigatorState& navigator = tk::Navigator::of(context);
  // The anchor has to be in the navigator's coordinates, so its laid-out box gives the size; the
  // media query's size stands in when there is no such box yet.
  QSizeF overlay = tk::MediaQuery::sizeOf(context);
  if (auto* box = dynamic_cast<tk::RenderBox*>(navigator.context().findRenderObject()); box && box->hasSize()) overlay = box->size();
  const QRectF anchor = liveStatusPreviewAnchor(overlay, tk::MediaQuery::viewPaddingOf(context).top);
  openLiveStatusRoute(context, anchor, liveStatusSamples());
}

}  // namespace ov
