#pragma once
#include "toolkit/foundation/target_platform.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/framework.h"

#include <QStringList>
#include <optional>

namespace tavik {

class ThemeData;

// The app's type ramp.
enum class AppTextStyle {
  display, largeTitle, title1, pageTitle, title2, title3,
  headline, body, callout, subheadline, footnote, caption1, caption2,
};

// Size and line height in logical pixels, weights on the 100..900 scale.
struct AppTextMetrics {
  double size;
  double lineHeight;
  int weight;
  int emphasizedWeight;
};

namespace AppTextStyleExt {
const AppTextMetrics& metrics(AppTextStyle entry);
// The entry on the theme's display base (sizes from title3's up) or body base, with its size,
// line height as a factor, weight and letter spacing 0.
tk::TextStyle resolve(AppTextStyle entry, const ThemeData& theme, bool emphasized = false);
tk::TextStyle of(AppTextStyle entry, tk::BuildContext& context, bool emphasized = false);
// The same for free values.
tk::TextStyle resolveCustom(const ThemeData& theme, int weight, double lineHeight, double size);
tk::TextStyle custom(tk::BuildContext& context, int weight, double lineHeight, double size);
}  // namespace AppTextStyleExt

// A platform's interface font: its family and the fallback list behind it.
struct SystemFont {
  QStringList fallback;
  QString family;
  bool operator==(const SystemFont&) const = default;
};
SystemFont systemFontOf(tk::TargetPlatform platform, bool display = false);

enum class _HanVariant { simplified, traditional, japanese, korean };
// The first Chinese, Japanese or Korean locale decides (BCP 47 tags, canonicalised); simplified
// Chinese when none does.
_HanVariant _hanVariantOf(const QStringList& localeTags);
// The CJK fonts of a platform for a Han variant, in order of preference.
QStringList cjkFallbackOf(tk::TargetPlatform platform, _HanVariant variant);
// The app theme's fallback list: the Windows system family first when a font is chosen, then the
// Windows CJK fonts of the locales' Han variant.
QStringList appFontFamilyFallback(const std::optional<QString>& fontFamily, const QStringList& localeTags);

namespace TextStyleExtension {
tk::TextStyle toTabular(const tk::TextStyle& s);
// Colour at alpha 0.8 / 0.6; a style without a colour comes back unchanged.
tk::TextStyle toLight(const tk::TextStyle& s);
tk::TextStyle toLighter(const tk::TextStyle& s);
}  // namespace TextStyleExtension

}  // namespace tavik
