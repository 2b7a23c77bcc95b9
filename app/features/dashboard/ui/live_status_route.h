#pragma once

// The popup route of the live status deck: it fades in over the alert scrim and scales from 1.2
// down to 1 about the place where the front card stands, which hangs below the button that
// opened it (or is centred in the mobile layout). The preview opens it on six sample statuses.

#include <QList>
#include <QMarginsF>
#include <QRectF>

#include <optional>

#include "app/features/dashboard/live_status.h"
#include "app/tavik_ui/dialogs/alert_route.h"
#include "toolkit/foundation/future.h"
#include "toolkit/widgets/component.h"

namespace ov {

class LiveStatusRoute final : public tavik::AlertMotionRoute {
 public:
  // `anchor` in the navigator overlay's coordinates; `mobile` and `viewPadding` of the page.
  LiveStatusRoute(QRectF anchor, QColor barrierColor, QString barrierLabel, std::optional<QList<LiveStatus>> statuses,
                  bool mobile, QMarginsF viewPadding);
  QRectF anchor;
  std::optional<QList<LiveStatus>> statuses;  // none: the live list
};

// The front card's rectangle for a route page of `size`.
QRectF _frontOf(tk::BuildContext& context, QSizeF size, QRectF anchor);

// Pushes the route on the context's navigator over the scheme's alert scrim, "Close" on the barrier.
tk::Future<tk::RouteResult> openLiveStatusRoute(tk::BuildContext& context, QRectF anchor,
                                                std::optional<QList<LiveStatus>> statuses = std::nullopt);

// The deck with one sample of every status; their actions do nothing.
void showLiveStatusPreview(tk::BuildContext& context);

}  // namespace ov
