#include "app/features/connection/ui/requests_page.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/connection/http_request_feed.h"
#include "app/features/connection/ui/requests_view.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/sheets/paged_sheet.h"
#include "app/tavik_ui/sheets/sheet.h"

namespace ov {

bool requestsSplits(double pageWidth, bool mobileLayout) { return !mobileLayout && pageWidth >= kRequestsSplitMinWidth; }

QList<RequestsSegment> requestsSegmentsOffered(bool showsHttp) {
  if (showsHttp) return {RequestsSegment::connections, RequestsSegment::http, RequestsSegment::dns};
  return {RequestsSegment::connections, RequestsSegment::dns};
}

RequestsSegment requestsSegmentShown(RequestsSegment asked, bool showsHttp) {
  return asked == RequestsSegment::http && !showsHttp ? RequestsSegment::connections : asked;
}

QString requestsSegmentLabel(RequestsSegment segment) {
  switch (segment) {
    case RequestsSegment::connections: return currentAppLocalizations().connections();
    case RequestsSegment::http: return QStringLiteral("HTTP");
    case RequestsSegment::dns: return QStringLiteral("DNS");
  }
  return {};
}

namespace {

tavik::PopupMenuItem popupItemOf(const CaptureMenuItem& item) {
  tavik::PopupMenuItem popup;
  popup.label = item.label;
  if (!item.valueText.isEmpty()) popup.value = item.valueText;
  if (item.chosen) popup.checked = true;
  if (item.select) popup.onTap = item.select;
  if (!item.sectionTitle.isEmpty()) popup.section = tavik::PopupMenuSection{item.sectionTitle};
  for (const CaptureMenuItem& child : item.submenu) popup.children.push_back(popupItemOf(child));
  return popup;
}

}  // namespace

std::vector<tavik::PopupMenuItem> requestsCaptureMenuItems(ProviderContainer& container, const AppLocalizations& l10n,
                                                           const Mitm& mitm) {
  std::vector<tavik::PopupMenuItem> items;
  for (const CaptureMenuItem& item : httpCaptureMenuItems(container, l10n, mitm)) items.push_back(popupItemOf(item));
  return items;
}

const Glyph& requestsGlyph() {
  using R = GlyphRole;
  // On the 24 grid: three rows of a list, an arrow out above and one in below.
  static const Glyph glyph = pathGlyph({{R::line, "M4 7h10M4 12h16M4 17h10"}, {R::line, "M17 4l3 3-3 3M19 14l-3 3 3 3"}});
  return glyph;
}

tk::Future<tk::RouteResult> openRequestsPage(tk::BuildContext& context, RequestsSegment segment, ConnectionStatus status) {
  return tavik::showSnapSheet(context, [segment, status](tk::BuildContext&, std::shared_ptr<tk::ScrollController> controller) -> tk::WidgetRef {
    return tk::make<tavik::NestedPagedSheet>([segment, status, controller](tk::BuildContext&) -> tk::WidgetRef {
      return tk::make<RequestsView>(controller, segment, status);
    });
  });
}

}  // namespace ov
