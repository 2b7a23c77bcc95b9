/*
 * Lists the DNS queries of a feed that pass a filter, grouped by minute, and draws the single row.
 * The state stores no records: it listens to the feed and the filter, and a change in either
 * rebuilds the view, which filters and groups afresh. Rows report taps through `select` and get
 * their highlight from `selected`, matched by dnsQueryKey, while hovering and leaving follow mode
 * go back to the feed.
 */
#include "app/features/connection/ui/dns_query_list.h"

#include "app/common/l10n_labels.h"
#include "app/common/null_status_illustration.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/rows/list_item.h"
#include "app/features/connection/connection_texts.h"
#include "app/features/connection/ui/minute_record_list.h"
#include "app/features/connection/ui/record_feed_view.h"
#include "app/features/connection/ui/record_label_line.h"
#include "app/features/connection/ui/record_labels.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {
namespace {

constexpr double kWell = 40;  // logical px

class _DnsQueryListState final : public tk::State<DnsQueryList> {
 public:
  void initState() override {
    tk::State<DnsQueryList>::initState();
    listen();
  }
  void didUpdateWidget(const tk::Widget& oldWidget) override {
    tk::State<DnsQueryList>::didUpdateWidget(oldWidget);
    const auto& old = static_cast<const DnsQueryList&>(oldWidget);
    // Compares addresses, not contents: changes inside the same feed or filter arrive through the
    // listeners. The old pair must be released before listen() runs, since listen() overwrites the
    // ids needed to remove it.
    if (&old.feed != &widget().feed || &old.filter != &widget().filter) {
      stop(old);
      listen();
    }
  }
  void dispose() override {
    // The listeners capture `this`, so they have to go before the state does.
    stop(widget());
    tk::State<DnsQueryList>::dispose();
  }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const DnsQueryList& w = widget();
    const AppLocalizations& t = AppLocalizations::of(context);
    // This one list feeds the rows, the empty check and timeAt, so the three agree within a build.
    const QList<DnsQuery> records = w.filter.apply(w.feed.shown());
    auto rows = std::make_shared<const GroupedMinuteRows<DnsQuery>>(
        recordMinuteGroups<DnsQuery>(records, [](const DnsQuery& q) { return q.time.microsecondsSinceEpoch(); }, DateTime::now()),
        &dnsQueryKey);
    // The callbacks are copied into locals because the row builders run after this build, when `w`
    // may have been replaced. The filter is held by pointer and must outlive the view.
    const SelectedQuery selected = w.selected;
    const auto select = w.select;
    const DnsMenuItems menuItems = w.menuItems;
    DnsFilters* filter = &w.filter;
    auto view = tk::make<RecordFeedView>(
        minuteListModel<DnsQuery>(rows, [selected, select, menuItems, filter](tk::BuildContext&, const DnsQuery& q) -> tk::WidgetRef {
          const QString key = dnsQueryKey(q);
          // Selection is compared by key, so the selected query may be a separate copy of the one
          // in the row. With nothing selected no row matches.
          return tk::make<RecordSelected<std::optional<DnsQuery>>>(
              selected, [key](const std::optional<DnsQuery>& v) { return v && dnsQueryKey(*v) == key; },
              [q, select, menuItems, filter](tk::BuildContext&, bool isSelected) -> tk::WidgetRef {
                auto row = tk::make<DnsQueryRow>(
                    q, isSelected, [q, select] { if (select) select(q); },
                    [filter, domain = q.domain] { onlyDomain(*filter, domain); });
                row->menuItems = menuItems;
                return row;
              });
        }),
        w.controller);
    view->empty = records.isEmpty();
    // A status alone does not count as filtered: with only "failed" chosen this is false, and the
    // empty title below already names the missing failed queries.
    view->filtered = w.feed.isSearching() || w.filter.narrowsPastStatus();
    auto status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::dns));
    status->title = dnsEmptyLabel(t, w.filter.status());
    view->emptyStatus = status;
    // Turns a position given as a fraction into the time of the record found there, or none if
    // there is no such record. The lambda keeps its own copy of the list.
    view->timeAt = [records](double x) -> std::optional<DateTime> {
      const auto r = recordAtFraction(records, x);
      return r ? std::optional<DateTime>(r->time) : std::nullopt;
    };
    DnsQueryFeed* feed = &w.feed;
    view->following = feed->following();
    view->onUnfollow = [feed] { feed->setFollowing(false); };
    view->onFollow = w.follow;
    view->onHover = [feed](bool hovered) { feed->setHovered(hovered); };
    view->keepAlive = true;
    return view;
  }

 private:
  void listen() {
    _feedListener = widget().feed.addListener([this] { changed(); });
    _filterListener = widget().filter.listeners().add([this] { changed(); });
  }
  // Takes the widget as a parameter because in didUpdateWidget the ids still belong to the old
  // one, while widget() already returns the new.
  void stop(const DnsQueryList& w) {
    w.feed.removeListener(_feedListener);
    w.filter.listeners().remove(_filterListener);
  }
  // A notification can reach a state that is no longer in the tree, where setState must not be
  // called.
  void changed() {
    if (mounted()) setState();
  }
  int _feedListener = 0, _filterListener = 0;
};

}  // namespace

QString dnsEmptyLabel(const AppLocalizations& l10n, DnsStatus status) {
  switch (status) {
    case DnsStatus::failed: return l10n.noFailedDnsQueries();
    case DnsStatus::cached: return l10n.noCachedDnsQueries();
    // Leaves the switch for the general sentence, which names DNS queries without a status.
    case DnsStatus::all: break;
  }
  return l10n.nullTip(l10n.dnsQueries());
}

// Rows and selection both rely on this key. An id of 42 gives "42"; without an id, domain, type
// and time in microseconds are joined, as in "example.com|A|1700000000000000", so the key stays
// the same across rebuilds.
QString dnsQueryKey(const DnsQuery& query) {
  if (query.id) return QString::number(*query.id);
  return query.domain + QLatin1Char('|') + query.type + QLatin1Char('|') + QString::number(query.time.microsecondsSinceEpoch());
}

void onlyDomain(DnsFilters& filter, const QString& domain) {
  filter.onlyCondition(DnsFilters::Condition(DnsField::domain, domain, false, ConditionMatch::equals));
}

std::unique_ptr<tk::StateBase> DnsQueryList::createState() const { return std::make_unique<_DnsQueryListState>(); }

tk::WidgetRef DnsQueryRow::build(tk::BuildContext& context) const {
  const AppLocalizations& t = AppLocalizations::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const DnsQuery& q = query;
  auto title = tk::make<tk::Text>(q.domain);
  title->maxLines = 1;
  title->softWrap = false;
  title->overflow = tk::TextOverflow::ellipsis;
  auto item = tk::make<ListItem>(title);
  item->leading = tk::make<LabelWell>(q.type, kWell);

  const bool failed = q.isFailed();
  std::vector<tk::WidgetRef> labels;
  // The failure label comes first in the line and takes the place of the summary, which is passed
  // as an empty string below when the query failed.
  if (failed) labels.push_back(tk::make<RecordLabel>(dnsFailureTitle(t, q), RecordTone::error));
  if (q.initiator) labels.push_back(tk::make<RecordLabel>(label(*q.initiator)));
  if (q.cached) labels.push_back(tk::make<RecordLabel>(t.cache()));
  tk::TextStyle lineStyle = tavik::TextStyleExtension::toTabular(tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context));
  lineStyle.color = scheme.onSurfaceVariant;
  item->subtitle = tk::make<tk::DefaultTextStyle>(lineStyle, tk::make<RecordLabelLine>(failed ? QString() : q.summary(), std::move(labels)));

  tk::TextStyle delayStyle = tavik::TextStyleExtension::toTabular(tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context));
  delayStyle.color = scheme.onSurfaceVariant;
  item->trailing = tk::make<tk::Text>(QString::number(q.delay) + QStringLiteral(" ms"), delayStyle);
  item->onTap = onTap;
  tk::WidgetRef row = item;
  if (menuItems) {
    auto menu = tk::make<tavik::ContextMenuRegion>(std::nullopt, item);
    // keepDomain becomes the third argument of the menu builder, the place where dnsQueryMenuItems
    // takes its `onOnlyDomain`. Items are built from the context passed in, not this build's.
    menu->itemsBuilder = [menuItems = menuItems, q, keep = keepDomain](tk::BuildContext& at) { return menuItems(at, q, keep); };
    row = menu;
  }
  // The highlight wraps the finished row, including its context menu region if there is one.
  if (selected) return tk::make<RecordSelectedRow>(row);
  return row;
}

}  // namespace ov
