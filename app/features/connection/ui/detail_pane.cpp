/*
 * Fills the pane beside the list with the detail of what is selected in the current segment, or
 * with an invitation when nothing is. The state subscribes to the three selections and rebuilds
 * when one of them changes; build then picks by segment and reads that selection afresh. The
 * picked content goes onto a card that takes over the vertical insets, so the content sees the
 * ones the card sets.
 */
#include "app/features/connection/ui/detail_pane.h"

#include "app/common/null_status_illustration.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/features/connection/ui/dns_query_detail.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"

namespace ov {

using tk::WidgetRef;

namespace {

// The pane's rounded card: the raised surface, a top inset of 20 and none below for its content.
WidgetRef detailCard(tk::BuildContext& context, WidgetRef child) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const tavik::SurfaceLevel level = tavik::SurfaceContext::raisedSurfaceLevel(context);
  tk::MediaQueryData media = tk::MediaQuery::of(context);
  // The card has already been padded by the page's top and bottom insets in build; leaving them in
  // the media data would let the content apply them a second time. The side insets stay.
  media.padding.top = media.padding.bottom = 0;
  media.viewPadding.top = media.viewPadding.bottom = 0;
  WidgetRef content = tk::make<tk::MediaQuery>(
      media, tk::make<tavik::TopInsetScope>(20.0, tk::make<tavik::BottomInsetScope>(0.0, tk::make<tavik::SurfaceScope>(level, child))));
  return tk::ClipRSuperellipse(tk::BorderRadius::circular(28),
                               tk::ColoredBox(tavik::SurfaceLevelExt::colorOf(level, scheme), content));
}

class _RequestsDetailPaneState final : public tk::State<RequestsDetailPane> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const tk::Widget& old) override {
    const auto& o = static_cast<const RequestsDetailPane&>(old);
    if (o.selectedConnection != widget().selectedConnection || o.selectedQuery != widget().selectedQuery ||
        o.selectedExchange != widget().selectedExchange) {
      // The old handles go first; a selection that did not change would otherwise be subscribed
      // twice.
      _listeners.clear();
      listen();
    }
  }
  void dispose() override { _listeners.clear(); }

  WidgetRef build(tk::BuildContext& context) override {
    const RequestsDetailPane& w = widget();
    const AppLocalizations l10n = AppLocalizations::of(context);
    auto empty = [&](const QString& title, const QString& message, NullStatusIllustration art) -> WidgetRef {
      // Keyed by segment, so switching segments with nothing selected in either gives a new status
      // instead of updating the old.
      auto status = tk::make<tavik::NullStatus>(illustrationOf(art), std::make_shared<tk::ValueKey<int>>(int(w.segment)));
      status->title = title;
      status->message = message;
      return status;
    };
    WidgetRef content;
    switch (w.segment) {
      case RequestsSegment::connections:
        content = w.selectedConnection && w.selectedConnection->value()
                      ? WidgetRef(tk::make<TrackerSelectedDetail>(w.selectedConnection, w.rows, w.title))
                      : empty(l10n.selectConnection(), l10n.selectConnectionHint(), NullStatusIllustration::connections);
        break;
      case RequestsSegment::http:
        // The builder is tested as well, since calling an empty std::function throws; without it
        // this segment keeps its invitation.
        content = w.selectedExchange && w.selectedExchange->value() && w.exchangeView
                      ? w.exchangeView(*w.selectedExchange->value())
                      : empty(l10n.selectHttpRequest(), l10n.selectHttpRequestHint(), NullStatusIllustration::requests);
        break;
      case RequestsSegment::dns:
        if (w.selectedQuery && w.selectedQuery->value()) {
          const DnsQuery& query = *w.selectedQuery->value();
          // Keyed by the query record: another query gets fresh detail state.
          auto view = tk::make<DnsQueryDetailView>(query, true, std::make_shared<tk::ValueKey<QString>>(queryKey(query)));
          view->onOpenConnection = w.openConnection;
          content = view;
        } else {
          content = empty(l10n.selectDnsQuery(), l10n.selectDnsQueryHint(), NullStatusIllustration::dns);
        }
        break;
    }
    // The inner padding adds to these: a top inset of 24 puts the card 28 down, and a bottom inset
    // of 10 ends it 22 above the edge.
    const double top = tk::MediaQuery::paddingOf(context).top + 4;
    const double bottom = tavik::BuildContextExtension::bottomInset(context);
    return tk::make<tk::Padding>(tk::EdgeInsets{0, top, 0, bottom},
                                 tk::make<tk::Padding>(tk::EdgeInsets{4, 0, 12, 12}, detailCard(context, content)));
  }

 private:
  // A query without an id counts as -1 and is told apart by the rest, for example
  // -1|example.org|A| followed by its time.
  static QString queryKey(const DnsQuery& q) {
    return QString::number(q.id.value_or(-1)) + QLatin1Char('|') + q.domain + QLatin1Char('|') + q.type + QLatin1Char('|') +
           q.time.toIso8601String();
  }
  void listen() {
    // Null selections are skipped, and the segment plays no part: a change in a hidden segment's
    // selection rebuilds the pane too.
    auto watch = [this](tk::Listenable* l) {
      if (l) _listeners.emplace_back(l, l->addListener([this] { setState(); }));
    };
    watch(widget().selectedConnection);
    watch(widget().selectedQuery);
    watch(widget().selectedExchange);
  }
  std::vector<tk::ListenerHandle> _listeners;
};

}  // namespace

std::unique_ptr<tk::StateBase> RequestsDetailPane::createState() const { return std::make_unique<_RequestsDetailPaneState>(); }

}  // namespace ov
