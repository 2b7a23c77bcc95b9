/*
 * Builds theme objects and hands them down the widget tree. Theme::build puts the shared theme in
 * an _InheritedTheme and its icon data in an IconTheme below that, and the static lookups read
 * them back through the build context. Whole themes are compared by address, while the icon,
 * button and input records are compared by value. A theme is therefore changed by making a new
 * object with copyWith, not by editing one in use. Button themes also stack, each merging over the
 * one found above it.
 */
#include "app/tavik_ui/theme/theme_data.h"

#include "app/tavik_ui/hct/seeded_color_scheme.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "toolkit/widgets/basic.h"

#include <cmath>
#include <map>

namespace tavik {

namespace {

// Shared by create and copyWith, so a derived page colour follows the same rule in both.
QColor pageColorOf(const ColorScheme& scheme) { return SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme); }

double linearChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

// The scheme and the platform are settled first because later defaults are derived from them:
// density and tap target from the platform, the page colour from the scheme. A given colour scheme
// wins over a given brightness, which is then not read.
ThemeDataRef ThemeData::create(const Args& a) {
  auto t = std::make_shared<ThemeData>();
  t->colorScheme = a.colorScheme ? *a.colorScheme : _defaultScheme(a.brightness.value_or(tk::Brightness::light));
  t->platform = a.platform.value_or(tk::TargetPlatform::windows);
  t->fontFamily = a.fontFamily;
  t->fontFamilyFallback = a.fontFamilyFallback;
  const bool desktop = tk::isDesktopPlatform(t->platform);
  t->visualDensity = a.visualDensity.value_or(desktop ? VisualDensity::compact() : VisualDensity{});
  t->tapTargetSize = a.tapTargetSize.value_or(desktop ? TapTargetSize::shrinkWrap : TapTargetSize::padded);
  t->scaffoldBackgroundColor = a.scaffoldBackgroundColor.value_or(pageColorOf(t->colorScheme));
  t->elevatedColorScheme = a.elevatedColorScheme;
  return t;
}

// An explicit background wins; otherwise a new scheme brings its own page colour, and with neither
// the old one stays. The result is a new object even with no arguments, so handing it to a Theme
// notifies its dependents.
ThemeDataRef ThemeData::copyWith(std::optional<ColorScheme> scheme, std::optional<QColor> background,
                                 std::optional<VisualDensity> density) const {
  auto t = std::make_shared<ThemeData>(*this);
  // The copy constructor also copies the cached text styles. Without these resets a new scheme
  // would keep text in the old onSurface colour.
  t->_display.reset();
  t->_body.reset();
  if (scheme) t->colorScheme = *scheme;
  if (background)
    t->scaffoldBackgroundColor = *background;
  else if (scheme)
    t->scaffoldBackgroundColor = pageColorOf(*scheme);
  if (density) t->visualDensity = *density;
  return t;
}

IconThemeData ThemeData::iconTheme() const {
  IconThemeData d;
  d.color = colorScheme.brightness == tk::Brightness::dark ? QColor(255, 255, 255) : QColor(0, 0, 0, 221);
  return d;
}

tk::TextStyle ThemeData::_textStyle(bool display) const {
  tk::TextStyle s;
  s.color = colorScheme.onSurface;
  // An explicit family serves both styles; display and body can differ in family only when it
  // comes from the platform.
  s.fontFamily = fontFamily ? *fontFamily : systemFontOf(platform, display).family;
  return s;
}

const tk::TextStyle& ThemeData::displayTextStyle() const {
  // Filled once and then returned by reference, so the reference is good only as long as the
  // caller keeps the theme alive.
  if (!_display) _display = _textStyle(true);
  return *_display;
}

const tk::TextStyle& ThemeData::bodyTextStyle() const {
  if (!_body) _body = _textStyle(false);
  return *_body;
}

QStringList ThemeData::effectiveFontFamilyFallback() const {
  return fontFamilyFallback ? *fontFamilyFallback : systemFontOf(platform).fallback;
}

// The squared test puts the switch at a luminance of about 0.337. Grey 128 has about 0.216, giving
// 0.071 and dark; grey 160 has about 0.352, giving 0.161 and light. Alpha is not considered.
tk::Brightness ThemeData::estimateBrightnessForColor(const QColor& color) {
  const double luminance = 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF()) +
                           0.0722 * linearChannel(color.blueF());
  const double k = (luminance + 0.05) * (luminance + 0.05);
  return k > 0.15 ? tk::Brightness::light : tk::Brightness::dark;
}

tk::WidgetRef Theme::build(tk::BuildContext&) const {
  return tk::make<_InheritedTheme>(data, tk::make<IconTheme>(data->iconTheme(), child));
}

ThemeDataRef Theme::of(tk::BuildContext& context) {
  if (const auto* t = context.dependOnInheritedWidgetOfExactType<_InheritedTheme>()) return t->data;
  static std::map<tk::TargetPlatform, ThemeDataRef> _fallbacks;
  // The stored object is reused because dependents compare themes by address; a fresh default on
  // each call would look like a change.
  ThemeDataRef& fallback = _fallbacks[tk::TargetPlatform::windows];
  if (!fallback) fallback = ThemeData::create({.platform = tk::TargetPlatform::windows});
  return fallback;
}

// This goes through `of`, so the caller depends on the whole theme and not on the brightness
// alone.
tk::Brightness Theme::brightnessOf(tk::BuildContext& context) { return of(context)->colorScheme.brightness; }

bool _InheritedTheme::updateShouldNotify(const tk::InheritedWidget& old) const {
  return static_cast<const _InheritedTheme&>(old).data != data;
}

// Wraps in a Theme rather than another _InheritedTheme, so the icon theme is set up again as well.
tk::WidgetRef _InheritedTheme::wrap(tk::WidgetRef c) const { return tk::make<Theme>(data, std::move(c)); }

// Compared by value: swapping one dark theme for another gives white icons both times, so icon
// dependents are not notified.
bool IconTheme::updateShouldNotify(const tk::InheritedWidget& old) const {
  return !(static_cast<const IconTheme&>(old).data == data);
}

IconThemeData IconTheme::of(tk::BuildContext& context) {
  const auto* t = context.dependOnInheritedWidgetOfExactType<IconTheme>();
  return t ? t->data : IconThemeData{};
}

bool ButtonTheme::updateShouldNotify(const tk::InheritedWidget& old) const {
  return !(static_cast<const ButtonTheme&>(old).data == data);
}

ButtonThemeData ButtonTheme::of(tk::BuildContext& context) {
  const auto* t = context.dependOnInheritedWidgetOfExactType<ButtonTheme>();
  return t ? t->data : ButtonThemeData{};
}

tk::WidgetRef ButtonTheme::merge(tk::WidgetRef child, ButtonThemeData data) {
  // The Builder supplies a context at the place of insertion. `of` then finds the theme above this
  // one, and the dependency belongs to the builder, which merges again when that outer theme
  // changes.
  return tk::make<tk::Builder>([child = std::move(child), data = std::move(data)](tk::BuildContext& c) -> tk::WidgetRef {
    return tk::make<ButtonTheme>(data.merge(ButtonTheme::of(c)), child);
  });
}

bool InputDecorationTheme::updateShouldNotify(const tk::InheritedWidget& old) const {
  return !(static_cast<const InputDecorationTheme&>(old).data == data);
}

std::optional<InputDecorationThemeData> InputDecorationTheme::maybeOf(tk::BuildContext& context) {
  const auto* t = context.dependOnInheritedWidgetOfExactType<InputDecorationTheme>();
  return t ? std::optional(t->data) : std::nullopt;
}

double MinIconButtonTheme::_glyphSizeOf(tk::BuildContext& context) { return 20 * _adaptiveScaleOf(context); }

// Half of what the glyph leaves free in a button at least 32 wide. A glyph of 20 gives (32 - 20) /
// 2 = 6; one of 30 gives (38 - 30) / 2 = 4. From a glyph of 24 upwards the inset stays at 4, the
// horizontal padding set in build.
double MinIconButtonTheme::edgeInsetOf(tk::BuildContext& context) {
  const double g = _glyphSizeOf(context);
  return (std::max(32.0, g + 8) - g) / 2;  // 32: 40 moved by the compact density
}

tk::WidgetRef MinIconButtonTheme::build(tk::BuildContext& context) const {
  ButtonStyle icon;
  icon.padding = tk::EdgeInsets::symmetric(4, 0);
  icon.iconSize = _glyphSizeOf(context);
  icon.visualDensity = VisualDensity::compact();
  icon.tapTargetSize = TapTargetSize::shrinkWrap;
  ButtonThemeData data;
  // Only the icon style is set, so the merge keeps the text, filled and outlined styles from
  // above, as well as icon fields not named here.
  data.icon = icon;
  return ButtonTheme::merge(child, data);
}

}  // namespace tavik
