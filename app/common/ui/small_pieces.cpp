#include "app/common/ui/small_pieces.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/shapes/motion.h"

namespace ov {

QColor DelayColorScheme::delayColor(const tavik::ColorScheme& scheme, int delayMs) {
  if (delayMs < 0) return scheme.error;
  return delayMs < 600 ? tavik::ColorSchemeExtension::success(scheme) : tavik::ColorSchemeExtension::warning(scheme);
}

double cardSpacingOf(tk::BuildContext& context, ViewMode mode) {
  const double base = mode == ViewMode::mobile ? 8 : mode == ViewMode::laptop ? 12 : 16;
  return tavik::AdaptiveSizeExt::mAp(base, context);
}

std::optional<qint64> ProfileIdProvider::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<ProfileIdProvider>();
  return scope ? std::optional<qint64>(scope->profileId) : std::nullopt;
}

}  // namespace ov
