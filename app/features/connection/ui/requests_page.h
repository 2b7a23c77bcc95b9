#pragma once

// The requests page's layout decisions and its way in. The page splits into a 392-wide list
// beside a detail pane once its own area (not the window) is 888 wide and the layout is not the
// mobile one; below that a selection opens in a sheet. The page opens as a paged snap sheet
// holding RequestsView, as the dashboard's connection cards open it.

#include <QList>
#include <QString>

#include <vector>

#include "app/features/connection/condition_filters.h"
#include "app/features/connection/ui/requests_segment.h"
#include "app/l10n/l10n.h"
#include "app/models/glyph.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/framework.h"

namespace ov {

// Logical pixels.
inline constexpr double kRequestsDetailMinWidth = 496;
inline constexpr double kRequestsListWidth = 392;
inline constexpr double kRequestsSplitMinWidth = kRequestsListWidth + kRequestsDetailMinWidth;

// The detail pane stands beside the list.
bool requestsSplits(double pageWidth, bool mobileLayout);
// The segments the bar offers, in order: HTTP only while the flag is on.
QList<RequestsSegment> requestsSegmentsOffered(bool showsHttp);
// The segment a page asked for, HTTP falling back to connections while it is not offered.
RequestsSegment requestsSegmentShown(RequestsSegment asked, bool showsHttp);
// "Connections", "HTTP", "DNS".
QString requestsSegmentLabel(RequestsSegment segment);

class ProviderContainer;
struct Mitm;

// The capture items that lead the page's menu while the HTTP flag is on, as kit menu items.
std::vector<tavik::PopupMenuItem> requestsCaptureMenuItems(ProviderContainer& container, const AppLocalizations& l10n,
                                                           const Mitm& mitm);

// The bar glyph of the way in: a list with arrows both ways.
const Glyph& requestsGlyph();

// Opens the page in a snap sheet (a side sheet on a desktop layout) whose pages can be pushed.
tk::Future<tk::RouteResult> openRequestsPage(tk::BuildContext& context, RequestsSegment segment, ConnectionStatus status);

}  // namespace ov
