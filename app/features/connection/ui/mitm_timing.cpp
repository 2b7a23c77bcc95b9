#include "app/features/connection/ui/mitm_timing.h"

#include <algorithm>

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/connection/mitm_texts.h"
#include "app/features/connection/ui/detail_parts.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

TimingShares timingSharesOf(qint64 ttfb, qint64 duration) {
  const qint64 total = std::max<qint64>(0, duration);
  const qint64 waiting = std::clamp<qint64>(ttfb, 0, total);
  return {waiting, total - waiting};
}

namespace {

// One fully rounded part of the bar.
WidgetRef timingShare(QColor color) {
  tk::BoxDecoration pill;
  pill.color = color;
  pill.borderRadius = tk::BorderRadius::circular(TimingCard::kBarHeight / 2);
  return tk::make<tk::DecoratedBox>(pill);
}

WidgetRef timingLegendEntry(QColor color, const QString& text, const tk::TextStyle& style) {
  tk::BoxDecoration dot;
  dot.color = color;
  dot.shape = tk::BoxShape::circle;
  auto label = tk::make<tk::Text>(text, style);
  label->maxLines = 1;
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::SizedBox>(6.0, 6.0, tk::make<tk::DecoratedBox>(dot)),
                                                      tk::make<tk::SizedBox>(6.0, std::nullopt), label});
  row->mainAxisSize = tk::MainAxisSize::min;
  return row;
}

}  // namespace

WidgetRef TimingCard::build(tk::BuildContext& context) const {
  const AppLocalizations l10n = AppLocalizations::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const TimingShares shares = timingSharesOf(ttfb, duration);
  QColor waitingColor = scheme.primary;
  waitingColor.setAlphaF(float(kWaitingOpacity));
  const QColor receivingColor = scheme.primary;

  std::vector<WidgetRef> parts;
  if (shares.waiting > 0) parts.push_back(tk::make<tk::Expanded>(timingShare(waitingColor), int(std::min<qint64>(shares.waiting, 1 << 30))));
  if (shares.waiting > 0 && shares.receiving > 0) parts.push_back(tk::make<tk::SizedBox>(kBarGap, std::nullopt));
  if (shares.receiving > 0)
    parts.push_back(tk::make<tk::Expanded>(timingShare(receivingColor), int(std::min<qint64>(shares.receiving, 1 << 30))));
  auto barRow = tk::make<tk::Row>(std::move(parts));
  barRow->crossAxisAlignment = tk::CrossAxisAlignment::stretch;  // the pills take the bar's height
  auto bar = tk::make<tk::SizedBox>(std::nullopt, kBarHeight, barRow);

  tk::TextStyle style = tavik::TextStyleExtension::toTabular(tavik::BuildContextExtension::listCaptionStyle(context));
  const WidgetRef waiting = timingLegendEntry(waitingColor, l10n.httpWaiting() + u' ' + httpMillisText(shares.waiting), style);
  const WidgetRef receiving =
      timingLegendEntry(receivingColor, l10n.httpReceiving() + u' ' + httpMillisText(shares.receiving), style);
  // Side by side while both fit, one under the other when narrow.
  auto legend = tk::make<tk::LayoutBuilder>([waiting, receiving](tk::BuildContext&, const tk::BoxConstraints& c) -> WidgetRef {
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{waiting, tk::make<tk::SizedBox>(16.0, std::nullopt), receiving});
    row->mainAxisSize = tk::MainAxisSize::min;
    auto column = tk::make<tk::Column>(std::vector<WidgetRef>{waiting, tk::make<tk::SizedBox>(std::nullopt, 4.0), receiving});
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    column->mainAxisSize = tk::MainAxisSize::min;
    return c.maxWidth >= 280 ? WidgetRef(row) : WidgetRef(column);
  });
  return tk::make<FigureCard>(std::nullopt, l10n.total(), httpMillisText(duration),
                              std::vector<WidgetRef>{tk::make<tk::SizedBox>(std::nullopt, 6.0), bar,
                                                     tk::make<tk::SizedBox>(std::nullopt, 6.0), legend});
}

}  // namespace ov
