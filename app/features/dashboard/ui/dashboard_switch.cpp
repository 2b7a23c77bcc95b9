/*
 * Builds the kit's switch in a fixed box, and a row that sets it beside a badge and a title.
 * Neither keeps the on or off state: a change goes out through onChanged and shows once the widget
 * is built again with the new value. The row does not check whether its badge fits; a caller can
 * ask iconFits first and set showIcon from the answer.
 */
#include "app/features/dashboard/ui/dashboard_switch.h"

#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/features/dashboard/ui/dashboard_block.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/shapes/material_shapes.h"
#include "app/tavik_ui/shapes/shape_badge.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/foundation/key.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"

namespace ov {

tk::WidgetRef DashboardSwitch::build(tk::BuildContext&) const {
  return tk::make<tk::SizedBox>(tavik::Switch::kTrackWidth, tavik::Switch::kTrackHeight,
                                tk::make<tk::Center>(tk::make<tavik::Switch>(value, onChanged, label)));
}

namespace {}  // namespace

tk::WidgetRef DashboardSwitchRow::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const DashboardColors colors = DashboardColors::of(scheme);
  std::vector<tk::WidgetRef> children;
  if (showIcon) {
    // The glyph takes half the badge, 19 in the default 38.
    auto glyphIcon = tk::make<tavik::GlyphIcon>(glyph, std::nullopt, iconSize / 2, value ? scheme.onPrimary : scheme.onSurfaceVariant);
    // The key makes a flipped value count as a new child. Without it the switcher would update the
    // badge in place and nothing would fade.
    auto badge = tk::make<tavik::ShapeBadge>(value ? tavik::MaterialShapes::cookie6Sided() : tavik::MaterialShapes::circle(),
                                             value ? scheme.primary : colors.card, iconSize, 0, std::nullopt, glyphIcon,
                                             std::make_shared<tk::ValueKey<bool>>(value));
    const tk::Duration fade = tavik::BuildContextExtension::motionDuration(context, kBadgeFade);
    auto switcher = tk::make<tk::AnimatedSwitcher>(badge, fade);
    switcher->reverseDuration = fade;  // the leaving badge fades at today's pace, not its own
    // The fixed box holds the badge's place while the old and new ones overlap, so the title does
    // not move.
    children.push_back(tk::make<tk::SizedBox>(iconSize, iconSize, switcher));
  }
  std::vector<tk::WidgetRef> lines{DashboardText::line(title, DashboardText::mobileCardTitle(context))};
  if (subtitle) lines.push_back(DashboardText::line(*subtitle, DashboardText::label(context)));
  auto column = tk::make<tk::Column>(std::move(lines));
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  // Takes the width between badge and switch, which keeps the switch at the end of the row and
  // bounds the text lines.
  children.push_back(tk::make<tk::Expanded>(column));
  // The title is also the switch's label, as the text beside it is a separate widget.
  children.push_back(tk::make<DashboardSwitch>(value, onChanged, title));
  auto row = tk::make<tk::Row>(std::move(children));
  row->spacing = 12;

  auto block = tk::make<DashboardBlock>(row);
  block->radius = radius;
  block->color = color;
  block->padding = padding;
  block->onTap = onTap;
  block->semanticLabel = title;
  return block;
}

// One title that is too wide fails the whole list, so rows that share the answer show or drop
// their icons together. An empty list fits, and so does a title exactly as wide as the room.
bool DashboardSwitchRow::iconFits(tk::BuildContext& context, const tk::EdgeInsets& padding, const QStringList& titles,
                                  double iconSize, double width) {
  // This has to agree with the layout in build. There a row 300 wide with 22 of padding, a 38
  // icon, the 52 switch and two gaps of 12 leaves 164 for the title.
  const double room = switchRowTitleRoom(padding.left + padding.right, iconSize, width);
  tavik::Measure& measure = tavik::MeasureScope::of(context);
  // The same style as the title in build; measuring with another would give a wrong answer.
  const tk::TextStyle style = DashboardText::mobileCardTitle(context);
  for (const QString& t : titles)
    if (measure.computeTextSize(t, style, 1).width() > room) return false;
  return true;
}

}  // namespace ov
