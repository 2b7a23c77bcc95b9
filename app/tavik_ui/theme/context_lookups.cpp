#include "app/tavik_ui/theme/context_lookups.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/media_query.h"

namespace tavik::BuildContextExtension {

ColorScheme colorScheme(tk::BuildContext& context) {
  return Theme::of(context)->colorScheme;
}

tk::Duration motionDuration(tk::BuildContext& context, tk::Duration duration) {
  return tk::MediaQuery::disableAnimationsOf(context) ? tk::Duration(0) : duration;
}

tk::TextStyle listCaptionStyle(tk::BuildContext& context) {
  tk::TextStyle s = AppTextStyleExt::of(AppTextStyle::footnote, context);
  s.color = Theme::of(context)->colorScheme.onSurfaceVariant;
  return s;
}

tk::TextStyle cardHeaderStyle(tk::BuildContext& context) {
  tk::TextStyle s = AppTextStyleExt::of(AppTextStyle::headline, context);
  s.color = ColorExtension::opacity80(Theme::of(context)->colorScheme.onSurfaceVariant);
  return s;
}

}  // namespace tavik::BuildContextExtension
