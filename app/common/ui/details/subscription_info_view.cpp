/*
 * Turns a subscription's traffic counters and expiry into a compact line with a progress bar, or
 * into two titled sections. Both views share the formatting of the expiry, while the compact one
 * also works out the used share and decides during layout whether the date still fits. The small
 * functions at the top hold the arithmetic apart from the widgets and need no view, though the
 * expiry text needs the messages passed in.
 */
#include "app/common/ui/details/subscription_info_view.h"

#include "app/common/datetime.h"
#include "app/common/num.h"
#include "app/models/common/traffic.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/progress/loading.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace ov {

using tk::WidgetRef;

QString expireText(qint64 expire, const AppLocalizations& messages) {
  // Zero stands for no expiry and must be caught first, or it would show as a date around 1
  // January 1970.
  if (expire == 0) return messages.infiniteTime();
  // Seconds become milliseconds: 86400 turns into 86400000, one day after the epoch. The product
  // is 64-bit, so present-day times do not overflow.
  return show(DateTime::fromMillisecondsSinceEpoch(expire * 1000));
}

double usedShare(const SubscriptionInfo& info) {
  // Guards the division below; a zero or negative total counts as nothing used.
  if (info.total <= 0) return 0;
  // Upload 10 and download 30 of 100 give 0.4. Use beyond the quota, such as 150 of 100, is held
  // at 1 so the bar never overfills.
  return std::clamp(double(info.upload + info.download) / double(info.total), 0.0, 1.0);
}

bool usageKeepsExpiry(double available, double usageWidth, double expiryWidth) {
  // Widths of 200 and 80 need 292 in all: at 292 the date still shows, at 291 it is left out. The
  // 12 must match the spacer in the row below.
  return usageWidth + 12 + expiryWidth <= available;
}

WidgetRef SubscriptionInfoView::build(tk::BuildContext& context) const {
  // A total of exactly zero leaves no quota to draw, so the view takes up no room, and the expiry
  // is not shown either.
  if (info.total == 0) return tk::SizedBox::shrink();
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::TextStyle usageStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context, true);
  usageStyle.color = scheme.onSurfaceVariant;
  const tk::TextStyle expiryStyle = tavik::TextStyleExtension::toLight(tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context));
  const QString usage = usageText(info);
  const QString expiry = expireText(info.expire, AppLocalizations::of(context));
  // Strings and styles are captured by value because the callback runs during layout. It measures
  // with the very styles it draws with, so the fit test holds for what appears.
  auto line = tk::make<tk::LayoutBuilder>([usage, expiry, usageStyle, expiryStyle](tk::BuildContext& c, const tk::BoxConstraints& box) {
    tavik::Measure& measure = tavik::MeasureScope::of(c);
    const double usageWidth = measure.computeTextSize(usage, usageStyle, 1).width();
    const double expiryWidth = measure.computeTextSize(expiry, expiryStyle, 1).width();
    auto usageText = tk::make<tk::Text>(usage, usageStyle);
    usageText->maxLines = 1;
    usageText->overflow = tk::TextOverflow::ellipsis;
    // `Expanded` pushes the expiry to the row's end and lets the usage text be cut when even that
    // alone is too wide.
    std::vector<WidgetRef> row{tk::make<tk::Expanded>(usageText)};
    if (usageKeepsExpiry(box.maxWidth, usageWidth, expiryWidth)) {
      auto expiryText = tk::make<tk::Text>(expiry, expiryStyle);
      expiryText->maxLines = 1;
      expiryText->overflow = tk::TextOverflow::ellipsis;
      row.push_back(tk::make<tk::SizedBox>(12.0, std::nullopt));
      row.push_back(expiryText);
    }
    return tk::make<tk::Row>(std::move(row));
  });
  QColor track = scheme.primary;
  // The unfilled part of the bar is the primary colour at 15 percent.
  track.setAlphaF(0.15);
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{line, tk::make<tk::SizedBox>(std::nullopt, 4.0),
                                                            tk::make<tavik::LinearProgressIndicator>(usedShare(info), track)});
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

namespace {

WidgetRef detailItem(const QString& value, const std::optional<QString>& label) {
  // Without a label the value itself is the row's title.
  if (!label) return tk::make<tavik::DecorationListItem>(tk::make<tk::Text>(value));
  auto row = tk::make<tavik::DecorationListItem>(tk::make<tk::Text>(*label));
  auto text = tk::make<tk::Text>(value);
  text->maxLines = 2;
  text->overflow = tk::TextOverflow::ellipsis;
  // The value may be cut after two lines, so the tooltip carries it in full.
  row->subtitle = tk::make<tavik::Tooltip>(value, text);
  return row;
}

}  // namespace

WidgetRef SubscriptionInfoDetailView::build(tk::BuildContext& context) const {
  const AppLocalizations words = AppLocalizations::of(context);
  tavik::SectionOptions traffic, expiry;
  traffic.title = words.trafficUsage();
  expiry.title = words.expireTime();
  // The expiry row gets no label because its section title already says what it is. Unlike the
  // compact view, this one shows its sections even with a total of zero.
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
      tavik::generateSection({detailItem(trafficText(info.upload + info.download), words.usedTraffic()),
                              detailItem(trafficText(info.total), words.totalTraffic())},
                             traffic),
      tavik::generateSection({detailItem(expireText(info.expire, words), std::nullopt)}, expiry)});
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

}  // namespace ov
