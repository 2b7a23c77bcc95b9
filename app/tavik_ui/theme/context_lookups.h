#pragma once
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/foundation/time.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/framework.h"

namespace tavik {

// The lookups screens make at a build context, each a thin rule over the theme and the view.
namespace BuildContextExtension {
ColorScheme colorScheme(tk::BuildContext& context);
// Zero while the system asks for no animations, else `duration`.
tk::Duration motionDuration(tk::BuildContext& context, tk::Duration duration);
// The title style of the list text scale in effect, in onSurface; the same in onSurfaceVariant;
// the scale's subtitle style in onSurfaceVariant.
tk::TextStyle listTitleStyle(tk::BuildContext& context);
tk::TextStyle listValueStyle(tk::BuildContext& context);
tk::TextStyle listSubtitleStyle(tk::BuildContext& context);
// Footnote in onSurfaceVariant.
tk::TextStyle listCaptionStyle(tk::BuildContext& context);
// Headline in onSurfaceVariant at alpha 0.8.
tk::TextStyle cardHeaderStyle(tk::BuildContext& context);
// The nearest bottom inset scope's inset (0 without one) plus the view's bottom safe area.
double bottomInset(tk::BuildContext& context);
// The nearest floating bar's extent, else the view's top safe area plus the floating bar.
double appBarInset(tk::BuildContext& context);
// The view scope's mobile flag, read without a dependency.
bool isMobileView(tk::BuildContext& context);
// Pops the nearest navigator's top route with `result`.
void safeNestedPop(tk::BuildContext& context, const tk::RouteResult& result = {});
}  // namespace BuildContextExtension

}  // namespace tavik
