/*
 * Lays out the mobile navigation bar as a row of equal shares on a coloured surface and draws each
 * destination with its pill, icon and label. The bar keeps no selection of its own: a press
 * reports the index to the owner, who has to rebuild it with a new selectedIndex. That rebuild is
 * what moves the pill from the old destination to the new one.
 */
#include "app/tavik_ui/navigation/navigation_bar.h"

#include "app/tavik_ui/controls/control_semantics.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/implicit_animations.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace tavik {

namespace {
// The pill's level is raised from this one, so a change here shifts the bar and the pill together.
SurfaceLevel barLevel(const ColorScheme& scheme) {
  return scheme.brightness == tk::Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card;
}
}  // namespace

tk::WidgetRef NavigationBar::build(tk::BuildContext& context) const {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  std::vector<tk::WidgetRef> shares;
  for (int i = 0; i < int(destinations.size()); ++i) {
    // The closure owns a copy of the callback, so it does not depend on this widget's lifetime.
    // With an empty callback a press does nothing.
    auto select = onDestinationSelected;
    shares.push_back(tk::make<tk::Expanded>(tk::make<_Destination>(destinations[size_t(i)], i == selectedIndex, [select, i] {
      if (select) select(i);
    })));
  }
  auto row = tk::make<tk::Row>(std::move(shares));
  const tk::EdgeInsets safe = tk::MediaQuery::paddingOf(context);
  // The fixed height lies inside the safe padding, so insets add to it: 34 at the bottom and none
  // at the top make the bar 114 tall.
  auto surface = tk::make<Surface>(tk::make<tk::Padding>(safe, tk::make<tk::SizedBox>(std::nullopt, kHeight, row)));
  surface->color = SurfaceLevelExt::colorOf(barLevel(scheme), scheme);
  surface->absorbsHits = true;
  return surface;
}

tk::WidgetRef _Destination::build(tk::BuildContext& context) const {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const QColor pillColor = SurfaceLevelExt::colorOf(SurfaceLevelExt::raised(barLevel(scheme)), scheme);
  // Begin and end are equal, so a destination first appears with its pill at rest; a later change
  // of `selected` moves the end and starts the animation.
  auto pill = tk::make<tk::TweenAnimationBuilder>(
      selected ? 1.0 : 0.0, selected ? 1.0 : 0.0, BuildContextExtension::motionDuration(context, NavigationBar::kPillDuration),
      [pillColor](tk::BuildContext&, double t, const tk::WidgetRef&) -> tk::WidgetRef {
        // Grows from its centre line while it fades in.
        return tk::make<tk::Opacity>(std::clamp(t, 0.0, 1.0),
                                     tk::make<tk::Transform>(QTransform::fromScale(t, 1),
                                                             tk::ClipRSuperellipse(tk::BorderRadius::circular(1000), tk::ColoredBox(pillColor))));
      },
      tk::Easing::emphasized);
  IconThemeData icon;
  icon.size = 24;
  icon.color = selected ? scheme.primary : scheme.onSurfaceVariant;
  // The pill comes first so that the icon is painted over it. It fills the 64 by 32 box given to
  // this stack below.
  auto box = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::Positioned::fill(pill), tk::make<IconTheme>(icon, destination.icon)},
                                 tk::Alignment::center());
  box->clipBehavior = tk::Clip::hardEdge;
  tk::TextStyle labelStyle = AppTextStyleExt::of(AppTextStyle::caption1, context, true);
  labelStyle.color = selected ? scheme.onSurface : scheme.onSurfaceVariant;
  auto label = tk::make<tk::Text>(destination.label, labelStyle);
  label->maxLines = 1;
  label->softWrap = false;
  label->overflow = tk::TextOverflow::ellipsis;
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<tk::SizedBox>(64.0, 32.0, box), tk::make<tk::SizedBox>(std::nullopt, 4.0), label});
  column->mainAxisAlignment = tk::MainAxisAlignment::center;
  column->mainAxisSize = tk::MainAxisSize::min;
  auto region = tk::make<PressRegion>(tk::make<tk::Center>(column));
  region->onPressed = onPressed;
  ControlSemanticsData semantics;
  semantics.label = destination.label;
  semantics.isButton = true;
  semantics.isSelected = selected;
  semantics.isFocusable = true;
  // Activation through semantics runs the same callback as a press on the region.
  semantics.onTap = onPressed;
  return tk::make<ControlSemantics>(semantics, region);
}

}  // namespace tavik
