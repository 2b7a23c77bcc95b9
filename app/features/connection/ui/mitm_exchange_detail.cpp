/*
 * Shows one captured exchange in three tabs (overview, request, response), either embedded or in a
 * sheet of its own. MitmExchangeViewState watches the exchange by its id and passes a snapshot
 * down to MitmExchangeDetail, which copies it into the tab builders. A side tab reads its body
 * through a provider once the exchange is no longer pending, and registers the same key with the
 * MitmBodyHold above the tabs, so the body stays subscribed after the tab is gone. The overview
 * works from the snapshot, except for the owning connection, which watches the request log.
 */
#include "app/features/connection/ui/mitm_exchange_detail.h"

#include <algorithm>

#include "app/common/app_localizations.h"
#include "app/common/datetime.h"
#include "app/common/mitm_body.h"
#include "app/common/null_status_illustration.h"
#include "app/common/num.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/state_scope.h"
#include "app/features/connection/mitm_texts.h"
#include "app/features/connection/ui/detail_parts.h"
#include "app/features/connection/ui/detail_tabs.h"
#include "app/features/connection/ui/mitm_body.h"
#include "app/features/connection/ui/mitm_exchange_menu.h"
#include "app/features/connection/ui/mitm_timing.h"
#include "app/features/connection/ui/record_label_line.h"
#include "app/features/connection/ui/record_labels.h"
#include "app/features/connection/ui/tracker_clock.h"
#include "app/models/common/traffic.h"
#include "app/providers/app_state.h"
#include "app/providers/mitm.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// ---- the body hold

// Keeps every body read below it subscribed, so switching tabs does not fetch and decode again;
// the subscriptions end with the hold.
class MitmBodyHold final : public tk::StatefulWidget {
 public:
  explicit MitmBodyHold(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
  // Holds the body of `key` for the nearest hold above `context`; nothing without one.
  static void hold(tk::BuildContext& context, const MitmBodyKey& key);
};

// The subscriptions belong to the state and not to the widget, so they outlast the new
// MitmBodyHold that is made when the exchange changes. Entries are added but not removed before
// dispose. A key is made of the exchange id, the content type and the side, so an exchange whose
// headers stay the same holds at most two.
class MitmBodyHoldState final : public tk::State<MitmBodyHold> {
 public:
  WidgetRef build(tk::BuildContext&) override { return widget().child; }
  void dispose() override { _held.clear(); }
  void holdBody(tk::BuildContext& context, const MitmBodyKey& key) {
    // The side view calls this from its build, so the same key arrives again and again and must
    // not be subscribed twice.
    for (const auto& [held, subscription] : _held)
      if (held == key) return;
    // The listener is empty because the hold has nothing to redraw; the side view watches the same
    // provider for its own updates.
    _held.emplace_back(key, StateScope::containerOf(context).listen(mitmBodyProvider(key), [](const auto&, const auto&) {}));
  }

 private:
  std::vector<std::pair<MitmBodyKey, ProviderSubscription>> _held;
};

std::unique_ptr<tk::StateBase> MitmBodyHold::createState() const { return std::make_unique<MitmBodyHoldState>(); }

void MitmBodyHold::hold(tk::BuildContext& context, const MitmBodyKey& key) {
  // The lookup goes up the tree, so the hold has to sit above the tabs, where
  // MitmExchangeViewState::build puts it.
  if (auto* state = context.findAncestorStateOfType<MitmBodyHoldState>()) state->holdBody(context, key);
}

// ---- the header and the overview

WidgetRef mitmSectionOf(std::vector<WidgetRef> rows, bool atTop, QString title) {
  return tavik::generateSection(rows, sectionAt(atTop, std::move(title)));
}

// A phase other than these two is shown as it was recorded, untranslated.
QString mitmPhaseLabel(const AppLocalizations& l10n, const QString& phase) {
  if (phase == u"request") return l10n.request();
  if (phase == u"response") return l10n.response();
  return phase;
}

WidgetRef mitmMatchedRuleRow(tk::BuildContext& context, const AppLocalizations& l10n, const MitmAction& action) {
  std::vector<WidgetRef> column{tk::make<tk::Text>(mitmActionLabel(l10n, action.kind), tavik::BuildContextExtension::listTitleStyle(context))};
  const QString detail = mitmActionDetail(l10n, action);
  if (!detail.isEmpty()) {
    auto text = tk::make<tk::Text>(detail, tavik::BuildContextExtension::listCaptionStyle(context));
    text->maxLines = 3;
    text->overflow = tk::TextOverflow::ellipsis;
    column.push_back(text);
  }
  // The label line has an empty text and just the chip; an action without a phase gets no such
  // line.
  if (!action.phase.isEmpty())
    column.push_back(tk::make<RecordLabelLine>(QString(), std::vector<WidgetRef>{recordToneChip(context, {mitmPhaseLabel(l10n, action.phase)})}));
  auto col = tk::make<tk::Column>(std::move(column));
  col->crossAxisAlignment = tk::CrossAxisAlignment::start;
  col->mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tavik::DecorationListItem>(col);
}

// Shows the connection that carried the exchange while the log still holds it.
class MitmOwningConnection final : public tk::StatefulWidget {
 public:
  MitmOwningConnection(QString id, std::function<void(const TrackerInfo&)> onOpen)
      : id(std::move(id)), onOpen(std::move(onOpen)) {}
  QString id;
  std::function<void(const TrackerInfo&)> onOpen;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class MitmOwningConnectionState final : public tk::State<MitmOwningConnection> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const QString id = widget().id;
    // Reduces the log to a yes or no for this id, which is all the row depends on. The id is
    // copied into the selector, so it does not refer back to the widget.
    const bool held = _watches.select(context, requestsProvider, [id](const ConnectionLog& log) { return log.lastOf(id).has_value(); });
    // Once the log has dropped the connection, an empty box stands in, and the title goes with the
    // row.
    if (!held) return tk::make<tk::SizedBox>(0.0, 0.0);
    return tk::make<RelatedConnections>(AppLocalizations::of(context).owningConnection(), QList<QString>{id}, widget().onOpen);
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> MitmOwningConnection::createState() const { return std::make_unique<MitmOwningConnectionState>(); }

WidgetRef mitmOverview(tk::BuildContext& context, const MitmExchange& e, bool showConnection,
                       const std::function<void(const TrackerInfo&)>& onOpen) {
  const AppLocalizations l10n = AppLocalizations::of(context);
  std::vector<WidgetRef> info{DetailRow::stacked(l10n.url(), e.url, true)};
  // The original address is worth a row only when it differs from the final one.
  if (!e.originalUrl.isEmpty() && e.originalUrl != e.url) info.push_back(DetailRow::stacked(l10n.originalUrl(), e.originalUrl, true));
  info.push_back(DetailRow::text(l10n.method(), e.method));
  if (!e.proto.isEmpty()) info.push_back(DetailRow::text(l10n.protocol(), e.proto));
  // A known status is shown even while the exchange is pending; pending without a status reads as
  // in progress. An exchange that ended with status 0 gets no status row, and its error, if there
  // is one, follows below.
  if (e.status != 0 || e.pending) {
    auto row = DetailRow::text(l10n.status(), e.status != 0 ? httpStatusText(e.status, e.reason) : l10n.inProgress());
    if (e.status != 0) {
      const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
      tk::TextStyle style;
      // Only the success and error tones set a colour. For the others it stays unset, and the row
      // keeps the value text it was created with.
      switch (httpStatusTone(e.status)) {
        case RecordTone::success: style.color = tavik::ColorSchemeExtension::success(scheme); break;
        case RecordTone::error: style.color = scheme.error; break;
        default: break;
      }
      if (style.color) row->value = tk::make<tk::Text>(httpStatusText(e.status, e.reason), style);
    }
    info.push_back(row);
  }
  if (!e.error.isEmpty()) info.push_back(DetailRow::stacked(l10n.error(), e.error, true));
  info.push_back(DetailRow::text(l10n.creationTime(), showFull(e.start)));
  // The two sizes follow different rules: a request without a body has no row, while the response
  // row appears as soon as the exchange is over, even for 0 bytes.
  if (e.requestSize > 0) info.push_back(DetailRow::text(l10n.requestBody(), show(traffic(double(e.requestSize)))));
  if (!e.pending) info.push_back(DetailRow::text(l10n.responseBody(), show(traffic(double(e.responseSize)))));

  std::vector<WidgetRef> column{mitmSectionOf(std::move(info), true, l10n.basicInfo())};
  if (e.status != 0 && !e.pending) {
    column.push_back(tk::make<tavik::ListHeader>(l10n.httpTiming()));
    // std::clamp needs a lower bound that is not above the upper one, so a negative duration is
    // raised to 0 first. With a duration of 80, a ttfb of 120 becomes 80 and one of -1 becomes 0.
    column.push_back(tk::make<TimingCard>(std::clamp<qint64>(e.ttfb, 0, std::max<qint64>(0, e.duration)), e.duration));
  }
  if (!e.actions.isEmpty()) {
    std::vector<WidgetRef> rules;
    for (const MitmAction& a : e.actions) rules.push_back(mitmMatchedRuleRow(context, l10n, a));
    column.push_back(mitmSectionOf(std::move(rules), false, l10n.matchedRules()));
  }
  if (showConnection && !e.connection.isEmpty()) column.push_back(tk::make<MitmOwningConnection>(e.connection, onOpen));
  auto col = tk::make<tk::Column>(std::move(column));
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(detailTabPaddingOf(context), col));
}

WidgetRef mitmExchangeHeader(tk::BuildContext& context, const MitmExchange& e, const WidgetRef& menuButton) {
  const AppLocalizations l10n = AppLocalizations::of(context);
  std::vector<WidgetRef> labels;
  for (const TonedText& label :
       outcomeLabels(l10n, e.error, {httpMillisText(e.duration), show(traffic(double(e.responseSize)))}, e.pending, e.status, e.reason))
    labels.push_back(recordToneChip(context, label));
  // The builder is called later with the size of the well, so it keeps its own copy of the method
  // instead of a reference to the exchange.
  auto header = tk::make<DetailHeader>([method = e.method](double size) -> WidgetRef { return tk::make<LabelWell>(method, size); },
                                       exchangePathOf(e.url), tk::make<RecordLabelLine>(QString(), std::move(labels)));
  // The button is null when the view is a sheet, because the sheet carries the menu as its own
  // action.
  if (menuButton) header->actions.push_back(menuButton);
  return header;
}

// ---- the request and response tabs

class MitmSideView final : public tk::StatefulWidget {
 public:
  MitmSideView(MitmExchange exchange, bool response) : exchange(std::move(exchange)), response(response) {}
  MitmExchange exchange;
  bool response;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class MitmSideViewState final : public tk::State<MitmSideView> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const MitmExchange& e = widget().exchange;
    const bool response = widget().response;
    const AppLocalizations l10n = AppLocalizations::of(context);
    const OrderedMap<QString, QList<QString>>& headers = response ? e.responseHeader : e.requestHeader;
    const qint64 size = response ? e.responseSize : e.requestSize;
    const QString bodyTitle = response ? l10n.responseBody() : l10n.requestBody();
    // Bytes already counted on a pending exchange give a progress row. If it is pending with size
    // 0, the tab shows its headers, or without headers the empty status, whose title then says in
    // progress as well.
    const bool inProgress = size > 0 && e.pending;
    const QString contentType = mitmHeaderValue(headers, QStringLiteral("Content-Type"));

    std::optional<MitmBodyContent> body;
    std::exception_ptr failure;
    bool loading = false;
    // The body is not requested while the exchange is pending, nor when the reported size is 0;
    // body, failure and loading then keep their initial values.
    if (size > 0 && !e.pending) {
      const MitmBodyKey key{e.id, contentType, response};
      MitmBodyHold::hold(context, key);
      const AsyncValue<std::optional<MitmBodyContent>> value = _watches.watch(context, mitmBodyProvider(key));
      // There are two layers of absence: the provider may have no value yet, and the value itself
      // may be none. Both leave the body unset.
      if (value.hasValue() && *value.valueOrPrevious()) body = *value.valueOrPrevious();
      // An error counts only when there is no value to show, so a body that was read before is not
      // replaced by a failure message.
      if (!value.hasValue() && value.hasError()) failure = value.error();
      loading = value.isLoading() && !value.valueOrPrevious();
    }
    // A body with no bytes is still passed on when it is truncated, so that MitmBodySection can
    // say it was not kept.
    const bool showsBody = body && (!body->bytes.isEmpty() || body->truncated);
    // A failed read counts as content, since it has a row of its own below; otherwise the empty
    // status could cover the message.
    const bool empty = headers.isEmpty() && !inProgress && !showsBody && !failure;

    std::vector<WidgetRef> column;
    if (!headers.isEmpty()) {
      QList<QString> names;
      for (const auto& [name, values] : headers) names.append(name);
      // QString compares by code unit, so capitals sort before small letters: "Via" comes before
      // "accept".
      std::sort(names.begin(), names.end());
      std::vector<WidgetRef> rows;
      for (const QString& name : names)
        for (const QString& v : headers.value(name)) rows.push_back(DetailRow::stacked(name, v, true));
      column.push_back(mitmSectionOf(std::move(rows), true, response ? l10n.responseHeaders() : l10n.requestHeaders()));
    }
    // Whichever section comes first in the column is the top one, so the body takes that place
    // only when there are no headers.
    const bool atTop = headers.isEmpty();
    // At most one of these branches adds a section. A finished side whose body is none, without a
    // failure, shows its headers alone.
    if (inProgress) {
      auto row = tk::make<tavik::DecorationListItem>(tk::make<tk::Center>(tk::make<tk::Text>(l10n.inProgress())));
      column.push_back(mitmSectionOf({row}, atTop, bodyTitle));
    } else if (showsBody) {
      column.push_back(tk::make<MitmBodySection>(bodyTitle, *body, size, contentType, atTop));
    } else if (failure) {
      column.push_back(mitmSectionOf({DetailRow::stacked(response ? l10n.responseBodyReadFailed() : l10n.requestBodyReadFailed(),
                                                         userFacingErrorMessage(failure, l10n))},
                                     atTop, bodyTitle));
    }
    // The column lies in a scroll view, which does not bound its height, so it takes the height of
    // its children.
    auto col = tk::make<tk::Column>(std::move(column));
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = tk::MainAxisSize::min;
    auto list = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(detailTabPaddingOf(context), col));

    auto status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::requests));
    status->title = e.pending ? l10n.inProgress() : l10n.nullTip(response ? l10n.response() : l10n.request());
    auto switcher = tk::make<tavik::NullStatusSwitcher>(loading, empty, false, list);
    switcher->emptyStatus = status;
    return switcher;
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> MitmSideView::createState() const { return std::make_unique<MitmSideViewState>(); }

// ---- the view

class MitmExchangeViewState final : public tk::State<MitmExchangeView> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const MitmExchangeView& w = widget();
    const AppLocalizations l10n = AppLocalizations::of(context);
    const AsyncValue<std::optional<MitmExchange>> value = _watches.watch(context, mitmExchangeProvider(w.exchangeId));
    const QList<MitmModule> modules = watchLocalMitmModules(_watches, context);
    std::optional<MitmExchange> exchange;
    // A value from before a reload is still used, so the detail does not vanish while the exchange
    // is read again. A provider value of none leaves the exchange unset, just like no value at
    // all.
    if (value.valueOrPrevious()) exchange = *value.valueOrPrevious();
    const bool loading = value.isLoading() && !value.valueOrPrevious();

    WidgetRef menu;
    if (exchange) {
      const MitmExchange shown = *exchange;
      menu = tk::make<DetailMenuButton>([shown, modules, &context, token = _guard.token()] {
        // The menu takes a function that fetches the exchange. The detail already has it, so this
        // one returns the snapshot without waiting.
        MitmExchangeFetch fetch = [shown]() -> QCoro::Task<std::optional<MitmExchange>> { co_return shown; };
        return mitmExchangeMenuItems(context, token, fetch, modules, shown.pending, shown.responseSize, shown.status, shown.url);
      });
    }
    auto status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::requests));
    status->title = l10n.httpRequestCleared();
    // The menu goes into the header when embedded and onto the sheet otherwise, so it appears once
    // in either layout.
    WidgetRef detail = exchange ? WidgetRef(tk::make<MitmBodyHold>(tk::make<MitmExchangeDetail>(
                                      *exchange, w.embedded ? menu : nullptr, w.showConnection, w.onOpenConnection)))
                                : WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0));
    // The cleared status waits until loading is over; before that, a missing exchange may simply
    // not have arrived.
    auto switcher = tk::make<tavik::NullStatusSwitcher>(loading, !loading && !exchange, false, detail);
    switcher->emptyStatus = status;
    WidgetRef content = tk::make<tavik::ListTextScope>(switcher);
    // An embedded view ends here, without the sheet and without a TrackerClock of its own.
    if (w.embedded) return content;
    auto sheet = tk::make<DetailSheet>(l10n.details(l10n.request()), tk::make<TrackerClock>(content));
    sheet->action = menu;
    return sheet;
  }

 private:
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> MitmExchangeView::createState() const { return std::make_unique<MitmExchangeViewState>(); }

WidgetRef MitmExchangeDetail::build(tk::BuildContext& context) const {
  const AppLocalizations l10n = AppLocalizations::of(context);
  std::vector<DetailTabs::Tab> tabs;
  // The tab builders run after this build has returned, so they capture copies and use the context
  // they are given, not the one of this build.
  tabs.emplace_back(l10n.overview(), [e = exchange, show = showConnection, open = onOpenConnection](tk::BuildContext& c) -> WidgetRef {
    return mitmOverview(c, e, show, open);
  });
  tabs.emplace_back(l10n.request(), [e = exchange](tk::BuildContext&) -> WidgetRef { return tk::make<MitmSideView>(e, false); });
  // The same widget serves both sides; the flag selects the headers, size, titles and body key.
  tabs.emplace_back(l10n.response(), [e = exchange](tk::BuildContext&) -> WidgetRef { return tk::make<MitmSideView>(e, true); });
  return tk::make<DetailTabs>(std::move(tabs), mitmExchangeHeader(context, exchange, menuButton), 0);
}

}  // namespace ov
