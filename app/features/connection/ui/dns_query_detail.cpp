/*
 * Lays out one DNS query as a scrolling column of sections, used directly as a view or wrapped in
 * a nested sheet. The query is a copy held by the widget; only the related connections are looked
 * up in the log, by the query's id. Sections without data are left out, so each one works out from
 * those before it whether it is the topmost. The menu comes from one function, placed in the
 * view's header or in the sheet's bar, depending on showMenu.
 */
#include "app/features/connection/ui/dns_query_detail.h"

#include "app/common/l10n_labels.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/state_scope.h"
#include "app/features/connection/connection_texts.h"
#include "app/features/connection/ui/detail_parts.h"
#include "app/features/connection/ui/record_label_line.h"
#include "app/features/connection/ui/record_labels.h"
#include "app/features/connection/ui/tracker_clock.h"
#include "app/features/connection/ui/tracker_menu.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

// The header and the sheet in this file call this without `onOnlyDomain`, so their menus hold just
// the copy entries. Answers are copied one per line.
std::vector<tavik::PopupMenuItem> dnsQueryMenuItems(tk::BuildContext& context, const DnsQuery& query,
                                                    std::function<void(const QString&)> onOnlyDomain) {
  const AppLocalizations l10n = AppLocalizations::of(context);
  std::vector<tavik::PopupMenuItem> items{copyMenuItem(l10n.copyDomain(), query.domain)};
  if (!query.answers.isEmpty()) items.push_back(copyMenuItem(l10n.copyAnswers(), query.answers.join(QLatin1Char('\n'))));
  if (onOnlyDomain) {
    tavik::PopupMenuItem only;
    only.label = l10n.onlyThisDomain();
    only.glyph = filterGlyph();
    only.section = tavik::PopupMenuSection{};
    // The domain is captured by value because the entry is tapped after this call has returned,
    // when `query` may be gone.
    only.onTap = [onOnlyDomain, domain = query.domain] { onOnlyDomain(domain); };
    items.push_back(std::move(only));
  }
  return items;
}

namespace {

// The time and delay chips are shown for each query, the initiator chip only when one is known.
// The well's builder runs later with the size it is given, so it keeps its own copy of the type.
WidgetRef dnsQueryHeader(tk::BuildContext& context, const DnsQuery& query, bool showMenu) {
  const AppLocalizations l10n = AppLocalizations::of(context);
  std::vector<WidgetRef> labels;
  if (query.initiator) labels.push_back(recordToneChip(context, {l10n.dnsQueryAskedBy(label(*query.initiator))}));
  labels.push_back(recordToneChip(context, {showTime(query.time)}));
  labels.push_back(recordToneChip(context, {QString::number(query.delay) + QStringLiteral(" ms")}));
  auto header = tk::make<DetailHeader>([type = query.type](double size) -> WidgetRef { return tk::make<LabelWell>(type, size); },
                                       query.domain, tk::make<RecordLabelLine>(QString(), std::move(labels)));
  if (showMenu) header->actions.push_back(tk::make<DetailMenuButton>([query, &context] { return dnsQueryMenuItems(context, query); }));
  return header;
}

// The title is cut to one line with an ellipsis, but a tap copies the whole answer.
WidgetRef answerRow(tk::BuildContext& context, const QString& answer) {
  auto title = tk::make<tk::Text>(answer, tavik::TextStyleExtension::toTabular(tavik::BuildContextExtension::listTitleStyle(context)));
  title->maxLines = 1;
  title->overflow = tk::TextOverflow::ellipsis;
  auto row = tk::make<tavik::DecorationListItem>(title);
  row->onTap = [answer] { appRuns().safeRun([answer] { return dialogs().copy(answer); }); };
  return row;
}

class _DnsQueryDetailViewState final : public tk::State<DnsQueryDetailView> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const DnsQuery& query = widget().query;
    const AppLocalizations l10n = AppLocalizations::of(context);
    QList<QString> related;
    // Without an id the log cannot be asked, so the list stays empty and the related section is
    // dropped. The selector holds the id by value and so does not depend on this build's `query`
    // reference.
    if (query.id)
      related = _watches.select(context, requestsProvider, [id = *query.id](const ConnectionLog& log) { return log.resolvedBy(id); });
    const bool failed = query.isFailed();

    std::vector<WidgetRef> column{dnsQueryHeader(context, query, widget().showMenu), tk::make<tk::SizedBox>(std::nullopt, 24.0)};
    auto add = [&](WidgetRef section) { column.push_back(std::move(section)); };
    // When present this is the first section, hence the fixed true. A query that failed without an
    // error text shows its response code as the message instead.
    if (failed)
      add(tavik::generateSection({failureRow(context, dnsFailureTitle(l10n, query), query.error.isEmpty() ? query.rcode : query.error)},
                                 sectionAt(true, l10n.error())));
    if (!query.answers.isEmpty()) {
      std::vector<WidgetRef> rows;
      for (const QString& a : query.answers) rows.push_back(answerRow(context, a));
      // A failed query can still carry answers; they then follow the error section and are not at
      // the top. The number in the title is the count of answers, as in "Answers 2".
      add(tavik::generateSection(rows, sectionAt(!failed, l10n.answers() + QLatin1Char(' ') + QString::number(query.answers.size()))));
    }
    if (!related.isEmpty()) {
      auto list = tk::make<RelatedConnections>(l10n.relatedConnections() + QLatin1Char(' ') + QString::number(related.size()),
                                               related, widget().onOpenConnection);
      // Mirrors the conditions of the two sections above. A successful query with two answers
      // gives true to the answers and false here and to the fields; a section added in between has
      // to join these tests.
      list->atTop = !failed && query.answers.isEmpty();
      add(list);
    }
    // The record type and cache rows are unconditional, so this section is never empty and the
    // page has content even for a query with nothing else to tell.
    std::vector<WidgetRef> fields{DetailRow::text(l10n.recordType(), query.type)};
    if (query.initiator) fields.push_back(DetailRow::text(l10n.initiator(), label(*query.initiator)));
    if (!query.upstream.isEmpty()) fields.push_back(DetailRow::text(l10n.upstream(), query.upstream, true));
    fields.push_back(DetailRow::text(l10n.cache(), query.cached ? l10n.yes() : l10n.no()));
    if (!query.rcode.isEmpty()) {
      auto code = DetailRow::text(l10n.responseCode(), query.rcode);
      // The row is built with plain text first; for a failure code its value is then replaced by
      // the same text in the error colour.
      if (query.hasFailureRcode()) {
        tk::TextStyle style;
        style.color = tavik::BuildContextExtension::colorScheme(context).error;
        code->value = tk::make<tk::Text>(query.rcode, style);
      }
      fields.push_back(code);
    }
    // At the top only if no error, answers or related connections came before.
    add(tavik::generateSection(fields, sectionAt(!failed && query.answers.isEmpty() && related.isEmpty(), l10n.dnsQueryFields())));

    auto col = tk::make<tk::Column>(std::move(column));
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    const double inset = tavik::ListInsets::of(context).outer;
    const double top = tavik::TopInsetScope::of(context).value_or(tk::MediaQuery::paddingOf(context).top);
    const double bottom = tk::MediaQuery::paddingOf(context).bottom + inset;
    // The insets are padding inside the scroll view, not around it: rows can scroll through the
    // inset areas, while the last one can still come to rest above the system bottom inset.
    auto scroll = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(tk::EdgeInsets{inset, top, inset, bottom}, col));
    return tk::make<tavik::ListTextScope>(scroll);
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> DnsQueryDetailView::createState() const { return std::make_unique<_DnsQueryDetailViewState>(); }

WidgetRef DnsQueryDetailSheet::build(tk::BuildContext& context) const {
  const AppLocalizations l10n = AppLocalizations::of(context);
  auto sheet = tk::make<DetailSheet>(l10n.details(QStringLiteral("DNS")), tk::make<TrackerClock>(tk::make<DnsQueryDetailView>(query, false)));
  // The Builder supplies a context from its own place inside the sheet, and the menu is built from
  // that one rather than from the context this method was given.
  sheet->action = tk::make<tk::Builder>([query = query](tk::BuildContext& c) -> WidgetRef {
    return tk::make<DetailMenuButton>([query, &c] { return dnsQueryMenuItems(c, query); });
  });
  return sheet;
}

// The builder takes its own copy of the query, so the caller's reference need not last as long as
// the sheet.
void showDnsQueryDetail(tk::BuildContext& context, const DnsQuery& query) {
  showNestedSheet<bool>(context, [query](tk::BuildContext&) -> WidgetRef { return tk::make<DnsQueryDetailSheet>(query); });
}

}  // namespace ov
