/*
 * Draws an optional message as a rounded box with an icon and text, and animates the height when
 * the message comes or goes. ErrorBanner chooses between the box and a flat placeholder and wraps
 * either in the same kind of AnimatedSize, so a rebuild changes the child being measured and not
 * the widget around it. It also looks up the colours and hands them to _Banner as plain values.
 */
#include "app/common/ui/error_banner.h"

#include "app/common/ui/app_glyphs.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"

namespace ov {

tk::WidgetRef _Banner::build(tk::BuildContext& context) const {
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context);
  style.color = content;
  auto text = tk::make<tk::Text>(message, style);
  // The text takes the width left by the glyph and the gap, so a long message wraps instead of
  // overflowing the row.
  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{
      tk::make<tavik::GlyphIcon>(glyph, std::nullopt, 22.0, content),
      tk::make<tk::SizedBox>(12.0, std::nullopt),
      tk::make<tk::Expanded>(text),
  });
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  tk::BoxDecoration decoration;
  decoration.color = box;
  decoration.borderRadius = tk::BorderRadius::circular(kRadius);
  auto surface = tk::make<tk::DecoratedBox>(decoration, tk::make<tk::Padding>(tk::EdgeInsets::symmetric(16, 14), row));
  const tk::EdgeInsets header = tavik::listHeaderPaddingOf(context, tavik::ListInsets::of(context).outer);
  // Where a section header would stand: the header's top room above, its sides around.
  return tk::make<tk::Padding>(tk::EdgeInsets{header.left, header.top, header.right, 0}, surface);
}

tk::WidgetRef ErrorBanner::build(tk::BuildContext& context) const {
  tk::WidgetRef shown;
  if (message) {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    shown = tk::make<_Banner>(AppGlyphs::alert(), *message, scheme.errorContainer, scheme.onErrorContainer);
  } else {
    // Full width with zero height, so that the change to and from the banner is one of height
    // alone.
    shown = tk::make<tk::SizedBox>(tk::kInfinity, 0.0);
  }
  auto sized = tk::make<tk::AnimatedSize>(shown, kResize, tk::Curves::linear);
  sized->alignment = tk::Alignment::topCenter();
  return sized;
}

}  // namespace ov
