/*
 * Turns the feed's shown exchanges into a minute-grouped list and draws the rows. Each build
 * filters the feed's records anew, groups them and hands them to a RecordFeedView, along with the
 * empty status and the callbacks that write following and hovering back to the feed. The state
 * caches no records: a notification from the feed or the filter just asks for another build.
 * Selection takes a separate path, through an observable that the rows watch themselves.
 */
#include "app/features/connection/ui/http_request_list.h"

#include "app/common/null_status_illustration.h"
#include "app/common/num.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/rows/list_item.h"
#include "app/features/connection/mitm_texts.h"
#include "app/features/connection/ui/minute_record_list.h"
#include "app/features/connection/ui/record_feed_view.h"
#include "app/features/connection/ui/record_label_line.h"
#include "app/features/connection/ui/record_labels.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {
namespace {

constexpr double kWell = 40;  // logical px

tk::WidgetRef oneLine(QString text, std::optional<tk::TextStyle> style = std::nullopt) {
  auto t = tk::make<tk::Text>(std::move(text), std::move(style));
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

class _HttpRequestListState final : public tk::State<HttpRequestList> {
 public:
  void initState() override {
    tk::State<HttpRequestList>::initState();
    listen();
  }
  void didUpdateWidget(const tk::Widget& oldWidget) override {
    tk::State<HttpRequestList>::didUpdateWidget(oldWidget);
    const auto& old = static_cast<const HttpRequestList&>(oldWidget);
    // Feed and filter are held by reference, so their addresses tell whether they were swapped. If
    // either was, both subscriptions are renewed, since stop() and listen() handle them as a pair.
    // The ids are valid only on the old objects, which must therefore still exist here.
    if (&old.feed != &widget().feed || &old.filter != &widget().filter) {
      stop(old);
      listen();
    }
  }
  void dispose() override {
    stop(widget());
    tk::State<HttpRequestList>::dispose();
  }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const HttpRequestList& w = widget();
    const AppLocalizations& t = AppLocalizations::of(context);
    // Rows, emptiness and the times for timeAt all come from this one result, so they agree within
    // a build.
    const QList<MitmExchangeSummary> records = w.filter.apply(w.feed.shown());
    // Shared and const because the row model goes on using the groups after this build has
    // returned. The key is the exchange's id as text (id 7 gives "7"), so a row keeps its identity
    // when newer ones push it down.
    auto rows = std::make_shared<const GroupedMinuteRows<MitmExchangeSummary>>(
        recordMinuteGroups<MitmExchangeSummary>(
            records, [](const MitmExchangeSummary& s) { return s.start.microsecondsSinceEpoch(); }, DateTime::now()),
        [](const MitmExchangeSummary& s) { return QString::number(s.id); });
    const SelectedExchange selected = w.selected;
    const auto select = w.select;
    auto view = tk::make<RecordFeedView>(
        minuteListModel<MitmExchangeSummary>(rows, [selected, select](tk::BuildContext&, const MitmExchangeSummary& s) -> tk::WidgetRef {
          // With nothing selected the observable holds no value, which compares unequal to every
          // id, so no row is marked.
          return tk::make<RecordSelected<std::optional<qint64>>>(
              selected, [id = s.id](const std::optional<qint64>& v) { return v == id; },
              [s, select](tk::BuildContext&, bool isSelected) -> tk::WidgetRef {
                return tk::make<HttpRequestRow>(s, isSelected, [s, select] {
                  // An empty std::function throws when called, hence the test before the call.
                  if (select) select(s);
                });
              });
        }),
        w.controller);
    view->empty = records.isEmpty();
    // The status alone does not count as filtered here; the empty title from httpEmptyLabel
    // already speaks for it.
    view->filtered = w.feed.isSearching() || w.filter.narrowsPastStatus();
    auto status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::requests));
    status->title = httpEmptyLabel(t, w.filter.status());
    status->message = w.emptyMessage;
    view->emptyStatus = status;
    // Captures its own copy of the list, so a fraction is looked up among the records of this
    // build even if the feed has moved on. No record at that fraction gives no time.
    view->timeAt = [records](double x) -> std::optional<DateTime> {
      const auto r = recordAtFraction(records, x);
      return r ? std::optional<DateTime>(r->start) : std::nullopt;
    };
    // The callbacks below keep only this address, so the feed must outlive them.
    HttpRequestFeed* feed = &w.feed;
    view->following = feed->following();
    view->onUnfollow = [feed] { feed->setFollowing(false); };
    view->onFollow = [feed] { feed->setFollowing(true); };
    view->onHover = [feed](bool hovered) { feed->setHovered(hovered); };
    view->keepAlive = true;
    return view;
  }

 private:
  void listen() {
    _feedListener = widget().feed.addListener([this] { changed(); });
    _filterListener = widget().filter.listeners().add([this] { changed(); });
  }
  void stop(const HttpRequestList& w) {
    w.feed.removeListener(_feedListener);
    w.filter.listeners().remove(_filterListener);
  }
  void changed() {
    // A notification while the state is not mounted is dropped, as there is no element to rebuild.
    if (mounted()) setState();
  }
  int _feedListener = 0, _filterListener = 0;
};

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a status added
// later. `all` leaves the switch for the general text at the end.
QString httpEmptyLabel(const AppLocalizations& l10n, HttpRequestStatus status) {
  switch (status) {
    case HttpRequestStatus::failed: return l10n.noFailedHttpRequests();
    case HttpRequestStatus::rewritten: return l10n.noRewrittenHttpRequests();
    case HttpRequestStatus::all: break;
  }
  return l10n.nullTip(l10n.httpRequests());
}

std::unique_ptr<tk::StateBase> HttpRequestList::createState() const { return std::make_unique<_HttpRequestListState>(); }

tk::WidgetRef HttpRequestRow::build(tk::BuildContext& context) const {
  const AppLocalizations& t = AppLocalizations::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const MitmExchangeSummary& s = exchange;
  // An exchange without a path shows its full URL, so the title is not left blank.
  auto item = tk::make<ListItem>(oneLine(s.path.isEmpty() ? s.url : s.path));
  item->leading = tk::make<LabelWell>(s.method, kWell);

  std::vector<tk::WidgetRef> labels{tk::make<RecordLabel>(httpMillisText(s.duration))};
  // The duration label is always there and comes first; the mark follows only if exchangeMark
  // returns one.
  if (const std::optional<QString> mark = exchangeMark(t, s)) labels.push_back(tk::make<RecordLabel>(*mark));
  item->subtitle = tk::make<RecordLabelLine>(s.host, std::move(labels));

  QString statusText;
  QColor statusColor = scheme.onSurfaceVariant;
  // The order of these tests matters. A status code wins even while the exchange is pending: 404
  // shows "404" in the colour of its tone. Without a code, a pending exchange reads as in
  // progress, and one that is no longer pending reads as failed, in the error colour.
  if (s.status >= 1) {
    statusText = QString::number(s.status);
    switch (httpStatusTone(s.status)) {
      case RecordTone::success: statusColor = tavik::ColorSchemeExtension::success(scheme); break;
      case RecordTone::warning: statusColor = tavik::ColorSchemeExtension::warning(scheme); break;
      case RecordTone::error: statusColor = scheme.error; break;
      // Keeps the onSurfaceVariant colour set above.
      case RecordTone::neutral: break;
    }
  } else if (s.pending) {
    statusText = t.inProgress();
  } else {
    statusText = t.connectionsFailed();
    statusColor = scheme.error;
  }
  tk::TextStyle statusStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context, true);
  statusStyle.color = statusColor;
  tk::TextStyle sizeStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context);
  sizeStyle.color = scheme.onSurfaceVariant;
  const TrafficShow size = traffic(double(s.responseSize));
  auto trailing = tk::make<tk::Column>(std::vector<tk::WidgetRef>{oneLine(statusText, statusStyle), oneLine(size.value + size.unit, sizeStyle)});
  trailing->mainAxisSize = tk::MainAxisSize::min;
  trailing->crossAxisAlignment = tk::CrossAxisAlignment::end;
  item->trailing = trailing;
  item->onTap = onTap;
  // The selected row is the same item inside a decorating wrapper, so its content and tap action
  // do not change.
  if (selected) return tk::make<RecordSelectedRow>(item);
  return item;
}

}  // namespace ov
