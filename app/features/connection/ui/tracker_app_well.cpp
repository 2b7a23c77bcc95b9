/*
 * Draws the square that stands for a connection's process: its icon or a letter, with a dot in the
 * bottom trailing corner while the connection is open, if the widget shows one. Without a process
 * name `build` goes straight to `_buildWell` with a null icon; otherwise `OwnPackageIcon` gets a
 * builder that calls it. `_buildWell` returns a box of `size` either way, so icon and letter take
 * the same room.
 */
#include "app/features/connection/ui/tracker_app_well.h"

#include <QTextBoundaryFinder>

#include <cmath>

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/own_package_icon.h"
#include "app/manager/app_icons.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/semantics.h"

namespace ov {

namespace {

// The ring around the live dot, in the raised surface colour, so it reads on any icon.
constexpr double kDotRing = 1.5;

}  // namespace

QString trackerWellLetter(const TrackerInfo& info) {
  const QString& source = info.metadata.process.isEmpty() ? info.title() : info.metadata.process;
  if (source.isEmpty()) return {};
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, source);
  // Cutting at a grapheme boundary keeps a surrogate pair or a letter with combining marks whole.
  // Upper-casing can still lengthen the result: "ß" becomes "SS".
  const qsizetype end = graphemes.toNextBoundary();
  return source.left(end > 0 ? end : source.size()).toUpper();
}

tk::WidgetRef TrackerAppWell::build(tk::BuildContext& context) const {
  tk::WidgetRef well;
  if (info.metadata.process.isEmpty()) {
    well = _buildWell(context, nullptr);
  } else {
    // The builder captures a copy of the widget, so it does not depend on `this` still existing
    // when it runs.
    const TrackerAppWell self = *this;
    well = tk::make<OwnPackageIcon>(appIconIdOf(info.metadata), std::round(size * hostAppIconBody),
                                    [self](tk::BuildContext& c, tk::WidgetRef icon) { return self._buildWell(c, std::move(icon)); });
  }
  if (!showsLiveDot || !info.isOpen()) return well;

  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const double dot = liveDotSize(size);
  tk::BoxDecoration decoration;
  decoration.shape = tk::BoxShape::circle;
  decoration.color = tavik::ColorSchemeExtension::success(scheme);
  decoration.border = tk::BorderSide{tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), scheme), kDotRing, 1.0};
  tk::SemanticsProperties semantics;
  semantics.label = AppLocalizations::of(context).connectionsActive();
  auto marker = tk::make<tk::Semantics>(semantics, tk::make<tk::SizedBox>(dot, dot, tk::make<tk::DecoratedBox>(decoration)));
  marker->container = true;
  // Only one horizontal edge is set, left in right-to-left text and right otherwise, so the dot
  // keeps its own width instead of being stretched.
  auto placed = tk::make<tk::Positioned>(marker);
  (tk::Directionality::of(context) == tk::TextDirection::rtl ? placed->left : placed->right) = 0;
  placed->bottom = 0;
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{well, placed}, tk::Alignment::topLeft());
  stack->clipBehavior = tk::Clip::none;
  return tk::make<tk::SizedBox>(size, size, stack);
}

tk::WidgetRef TrackerAppWell::_buildWell(tk::BuildContext& context, tk::WidgetRef icon) const {
  const double body = std::round(size * hostAppIconBody);
  if (icon) return tk::make<tk::SizedBox>(size, size, tk::make<tk::Center>(std::move(icon)));
  // The bounds are exclusive: a body of 23 takes caption2, 24 takes subheadline and 36 takes body.
  const tavik::AppTextStyle entry =
      body < 24 ? tavik::AppTextStyle::caption2 : body < 36 ? tavik::AppTextStyle::subheadline : tavik::AppTextStyle::body;
  auto letter = tk::make<tavik::InsetWell>(body, trackerWellLetter(info), tavik::AppTextStyleExt::of(entry, context, true));
  return tk::make<tk::SizedBox>(size, size, tk::make<tk::Center>(letter));
}

}  // namespace ov
