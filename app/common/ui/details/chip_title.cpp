/*
 * Draws a one-line title with an optional tag chip and an optional expiry chip, and drops the
 * expiry chip when the title would lose too much room. That choice needs the width given by the
 * parent, so it is made inside a layout callback and not in the build itself. Text is measured
 * with the same styles it is drawn with; a style or padding changed on one side only would make
 * the fit test wrong.
 */
#include "app/common/ui/details/chip_title.h"

#include "app/l10n/l10n.h"
#include "app/tavik_ui/chips/chip.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

tk::TextStyle chipStyle(tk::BuildContext& context, const QColor& color) {
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context, true);
  style.color = color;
  return style;
}

// Lays the caller's style over the ambient one. Both the build and the fit test go through here,
// so the measured title has the font of the drawn one.
tk::TextStyle mergedTitleStyle(tk::BuildContext& context, const std::optional<tk::TextStyle>& style) {
  const tk::DefaultTextStyle* ambient = tk::DefaultTextStyle::of(context);
  const tk::TextStyle base = ambient ? ambient->style : tk::TextStyle();
  return style ? base.merge(*style) : base;
}

}  // namespace

bool expireChipFits(double available, double titleWidth, double chips) {
  // With 200 available, a title of 150 and chips of 80, 112 is left and min(150, 100) = 100 is
  // needed, so the chip stays. With 160 available, 72 is left and 80 is needed, so it goes.
  return available - (chips + 8) >= std::min(titleWidth, available / 2);
}

double ExpireChip::widthOf(tk::BuildContext& context, const DateTime& time) {
  // Colour does not change the width, so black will do here. The 16 is the left and right padding
  // of 8 set in the build below and must follow it.
  return tavik::MeasureScope::of(context).computeTextSize(show(time), chipStyle(context, Qt::black)).width() + 16;
}

tk::WidgetRef ExpireChip::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const QColor color = isBeforeNow(time) ? scheme.error : scheme.primary;
  QColor fill = color;
  fill.setAlphaF(0.15);
  tk::BoxDecoration pill;
  pill.color = fill;
  pill.borderRadius = tk::BorderRadius::circular(1000);
  auto text = tk::make<tk::Text>(show(time), chipStyle(context, color));
  text->maxLines = 1;
  auto box = tk::make<tk::DecoratedBox>(pill, tk::make<tk::Padding>(tk::EdgeInsets{8, 2, 8, 2}, text));
  return tk::make<tavik::Tooltip>(AppLocalizations::of(context).expireTime(), box);
}

bool ChipTitle::_fitsExpire(tk::BuildContext& context, const DateTime& time, double available) const {
  const double t = tavik::MeasureScope::of(context).computeTextSize(title, mergedTitleStyle(context, style), 1).width();
  double chips = ExpireChip::widthOf(context, time);
  // This 8 is the gap before the tag chip; the gap before the expiry chip is added in
  // `expireChipFits`, so it must not be counted here as well.
  if (tag) chips += tavik::TonalChip::widthOf(context, *tag) + 8;
  return expireChipFits(available, t, chips);
}

tk::WidgetRef ChipTitle::build(tk::BuildContext& context) const {
  auto text = tk::make<tk::Text>(title, mergedTitleStyle(context, style));
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  if (!tag && !expire) return text;
  // The layout callback can run after this build has returned, so it holds a shared pointer to the
  // widget and not a bare `this`.
  auto self = std::static_pointer_cast<const ChipTitle>(shared_from_this());
  return tk::make<tk::LayoutBuilder>([self, text](tk::BuildContext& c, const tk::BoxConstraints& box) -> tk::WidgetRef {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(c);
    std::vector<tk::WidgetRef> row{tk::make<tk::Flexible>(text, 0, tk::FlexFit::loose)};
    if (self->tag) {
      row.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
      row.push_back(tk::make<tavik::TonalChip>(
          *self->tag, tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(c), scheme), scheme.onSurfaceVariant));
    }
    // Only the expiry chip gives way to a narrow box; the tag chip is added whatever the width.
    if (self->expire && self->_fitsExpire(c, *self->expire, box.maxWidth)) {
      row.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
      row.push_back(tk::make<ExpireChip>(*self->expire));
    }
    auto r = tk::make<tk::Row>(std::move(row));
    r->crossAxisAlignment = tk::CrossAxisAlignment::center;
    r->mainAxisSize = tk::MainAxisSize::min;
    return r;
  });
}

}  // namespace ov
