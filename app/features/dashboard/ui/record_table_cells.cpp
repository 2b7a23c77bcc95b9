/*
 * Turns one record and a column id into the widget of a table cell. Two entry functions, one for
 * connections and one for DNS queries, compare the id with fixed strings and pass the matching
 * value to small helpers. The text and number helpers end in recordCellText, which keeps a cell to
 * one line, while composite cells put a badge or pill beside such text. No state is kept between
 * calls, so colours, labels and the running duration are worked out anew at each build.
 */
#include "app/features/dashboard/ui/record_table_cells.h"

#include "app/common/datetime.h"
#include "app/common/l10n_labels.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/connection/connection_texts.h"
#include "app/features/connection/ui/tracker_info_item.h"
#include "app/features/dashboard/builtin_outbound.h"
#include "app/features/dashboard/dashboard_numbers.h"
#include "app/features/dashboard/record_table_columns.h"
#include "app/features/dashboard/ui/dashboard_block.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tavik::AppTextStyle;

constexpr double kSourceBadge = 22;      // square, logical px
constexpr double kSourceBadgeRadius = 7;
constexpr double kSourceGap = 8;         // badge to name
constexpr double kCachePillHeight = 18;
constexpr double kCachePillPadding = 6;  // each side, and after the pill

QColor recordCellMutedColor(tk::BuildContext& context) { return tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant; }

// The table gives its rows one height, so the text must not wrap: what does not fit the column
// ends in an ellipsis. Without a style the text is made with none of its own.
tk::WidgetRef recordCellText(const QString& text, std::optional<tk::TextStyle> style = std::nullopt) {
  auto t = tk::make<tk::Text>(text, std::move(style));
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

// Tabular figures give the digits one width, so numbers line up down a column and do not shift
// sideways when a value changes.
tk::WidgetRef recordCellNumber(tk::BuildContext& context, const QString& text, bool muted) {
  tk::TextStyle style;
  style.tabularFigures = true;
  if (muted) style.color = recordCellMutedColor(context);
  return recordCellText(text, style);
}

tk::WidgetRef recordCellMuted(tk::BuildContext& context, const QString& text) {
  tk::TextStyle style;
  style.color = recordCellMutedColor(context);
  return recordCellText(text, style);
}

// The badge and the gap have fixed widths and the name is Expanded, so the name gets the rest of
// the column and is cut there. An empty process shows a dash as its name, while
// dashboardSourceBadge still receives the empty string.
tk::WidgetRef recordCellSource(tk::BuildContext& context, const QString& process) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::TextStyle badgeStyle = tavik::AppTextStyleExt::of(AppTextStyle::caption2, context, true);
  badgeStyle.color = scheme.onSurfaceVariant;
  auto badge = tk::make<DashboardBlock>(tk::make<tk::Center>(recordCellText(dashboardSourceBadge(process), badgeStyle)));
  badge->radius = kSourceBadgeRadius;
  badge->color = DashboardColors::of(scheme).inset;
  auto name = recordCellText(process.isEmpty() ? QStringLiteral("—") : process,
                             tavik::AppTextStyleExt::of(AppTextStyle::footnote, context, true));
  return tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::SizedBox>(kSourceBadge, kSourceBadge, badge),
                                                      tk::make<tk::SizedBox>(kSourceGap, std::nullopt), tk::make<tk::Expanded>(name)});
}

tk::WidgetRef recordCellExit(tk::BuildContext& context, const TrackerInfo& info) {
  const QString name = dashboardExitText(info);
  // Left empty for ordinary exits, so EmojiText gets no style for them. Just the built-in
  // outbounds get one, which mutes them.
  std::optional<tk::TextStyle> style;
  if (isBuiltinOutbound(name)) {
    style = tk::TextStyle{};
    style->color = recordCellMutedColor(context);
  }
  auto text = tk::make<tavik::EmojiText>(name, style);
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  return text;
}

// The order of the checks decides what is seen: error text wins over a failing response code, and
// that wins over the answers. A query with both an error and a failing code shows the error alone,
// and the cache pill appears only on the answer path.
tk::WidgetRef recordCellDnsResult(tk::BuildContext& context, const DnsQuery& q) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  if (!q.error.isEmpty()) {
    tk::TextStyle style;
    style.color = scheme.error;
    return recordCellText(q.error, style);
  }
  const DashboardColors colors = DashboardColors::of(scheme);
  if (q.hasFailureRcode()) {
    tk::TextStyle style = tavik::AppTextStyleExt::of(AppTextStyle::footnote, context, true);
    style.color = colors.warning;
    return recordCellText(q.rcode, style);
  }
  // One answer fits the row, so the first stands for the whole list. With no answers a dash is
  // shown, and a cached query without answers reads as the pill followed by the dash.
  tk::WidgetRef answer = tk::make<tk::Expanded>(
      recordCellNumber(context, q.answers.isEmpty() ? QStringLiteral("—") : q.answers.first(), false));
  if (!q.cached) return tk::make<tk::Row>(std::vector<tk::WidgetRef>{answer});
  tk::TextStyle pillStyle = tavik::AppTextStyleExt::of(AppTextStyle::caption2, context, true);
  pillStyle.color = scheme.onSurfaceVariant;
  auto pill = tk::make<DashboardBlock>(tk::make<tk::Center>(recordCellText(AppLocalizations::of(context).cache(), pillStyle)));
  // Half the height rounds the ends fully: a pill 18 high gets a radius of 9.
  pill->radius = kCachePillHeight / 2;
  pill->color = colors.block;
  pill->padding = tk::EdgeInsets{kCachePillPadding, 0, kCachePillPadding, 0};
  return tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::SizedBox>(std::nullopt, kCachePillHeight, pill),
                                                      tk::make<tk::SizedBox>(kCachePillPadding, std::nullopt), answer});
}

}  // namespace

// The ids must match those of the connection columns exactly, including case. A column added there
// needs a branch here too, or its cells stay blank.
tk::WidgetRef dashboardConnectionCell(tk::BuildContext& context, const QString& id, const TrackerInfo& info) {
  if (id == u"source") return recordCellSource(context, info.metadata.process);
  if (id == u"target") return tk::make<TrackerTargetText>(info);
  if (id == u"protocol") return recordCellMuted(context, info.metadata.network.toUpper());
  if (id == u"rule") return tk::make<TrackerRuleText>(info);
  if (id == u"exit") return recordCellExit(context, info);
  if (id == u"download") return recordCellNumber(context, dashboardTraffic(double(info.download)), false);
  if (id == u"upload") return recordCellNumber(context, dashboardTraffic(double(info.upload)), false);
  if (id == u"traffic") return recordCellNumber(context, dashboardTraffic(double(info.upload + info.download)), false);
  if (id == u"duration") {
    // The age is measured when the cell is built, so the text moves on only with a rebuild. A
    // connection opened 90 seconds ago gives 90,000,000 microseconds.
    const qint64 micros = DateTime::now().microsecondsSinceEpoch() - info.start.microsecondsSinceEpoch();
    return recordCellNumber(context, trackerDurationText(std::chrono::microseconds(micros)), true);
  }
  if (id == u"time") return recordCellNumber(context, showTime(info.start), true);
  // An id that matches no branch gives an empty widget instead of failing.
  return tk::SizedBox::shrink();
}

tk::WidgetRef dashboardDnsCell(tk::BuildContext& context, const QString& id, const DnsQuery& q) {
  if (id == u"time") return recordCellNumber(context, showTime(q.time), true);
  if (id == u"domain") return recordCellText(q.domain, tavik::AppTextStyleExt::of(AppTextStyle::footnote, context, true));
  if (id == u"type") return recordCellMuted(context, q.type);
  // The initiator is optional and is dereferenced only after the test; a query without one shows a
  // dash.
  if (id == u"initiator") return recordCellMuted(context, q.initiator ? label(*q.initiator) : QStringLiteral("—"));
  if (id == u"result") return recordCellDnsResult(context, q);
  // The unit is fixed text, not a localized one: a delay of 23 reads "23 ms".
  if (id == u"elapsed") return recordCellNumber(context, QString::number(q.delay) + QStringLiteral(" ms"), true);
  return tk::SizedBox::shrink();
}

}  // namespace ov
