#include "app/features/connection/ui/record_labels.h"

#include "app/tavik_ui/chips/chip.h"
#include "app/tavik_ui/surface/record_tone_colors.h"
#include "app/tavik_ui/surface/surface.h"

namespace ov {

tk::WidgetRef RecordLabel::build(tk::BuildContext& context) const {
  return tk::make<tavik::TonalChip>(text, tavik::RecordToneExt::labelContainerColor(tone, context),
                                    tavik::RecordToneExt::labelColor(tone, context), onTap);
}

std::vector<tk::WidgetRef> recordLabels(const QList<TonedText>& labels) {
  std::vector<tk::WidgetRef> out;
  out.reserve(size_t(labels.size()));
  for (const TonedText& l : labels) out.push_back(tk::make<RecordLabel>(l.text, l.tone));
  return out;
}

double labelWellPadding(double size) {
  const double third = size / 3;
  for (double step : {28.0, 24.0, 20.0, 16.0, 8.0, 4.0})
    if (third >= step) return step / 2;
  return 0;
}

tavik::AppTextStyle labelWellStyleOf(qsizetype length, bool large) {
  using S = tavik::AppTextStyle;
  if (length <= 3) return large ? S::title3 : S::subheadline;
  if (length == 4) return large ? S::callout : S::caption1;
  return large ? S::footnote : S::caption2;
}

tk::WidgetRef LabelWell::build(tk::BuildContext& context) const {
  tk::TextStyle style = tavik::AppTextStyleExt::of(labelWellStyleOf(label.size(), size > 40), context, true);
  style.fontFamily = QStringLiteral("JetBrainsMono");
  const double pad = labelWellPadding(size);
  return tk::make<tavik::InsetWell>(size, label, style, tk::EdgeInsets{pad, pad, pad, pad});
}

}  // namespace ov
