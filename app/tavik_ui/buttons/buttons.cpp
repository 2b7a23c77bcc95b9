/*
 * Builds the app's buttons by collecting up to three styles and handing them to one _StyledButton:
 * the caller's own, the one from the surrounding button theme, and a set of defaults computed from
 * the colour scheme and text scale. IconButton and _LabelButton do this on each build, so theme or
 * text size changes reach them through the context lookups. The wrapper widgets at the end steer
 * those same buttons from outside, by merging values into the button theme that the two builds
 * read.
 */
#include "app/tavik_ui/buttons/buttons.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"

#include <cmath>

namespace tavik {

namespace {

const QSizeF kUnbounded(tk::kInfinity, tk::kInfinity);

// One shape object is created on first use and shared by both sets of defaults. The radius of 1000
// is far beyond half the height of an ordinary button, which is what makes the ends round.
tk::ShapeBorderRef capsule() {
  static const tk::ShapeBorderRef shape = AppShape::all(1000);
  return shape;
}

}  // namespace

// ---- icon button

ButtonStyle IconButton::_themeStyleOf(tk::BuildContext& context) {
  // Ambient values count only where they differ from the stock glyph colour and the stock size of
  // 24. An ambient size of 20 is passed on, while 24 is left unset so that a lower layer can
  // supply it. In `merge` the receiver's values win, so the button theme's icon style beats the
  // ambient glyph theme.
  const IconThemeData glyphs = IconTheme::of(context);
  const bool dark = Theme::brightnessOf(context) == tk::Brightness::dark;
  const QColor defaultColor = dark ? QColor(255, 255, 255) : QColor(0, 0, 0, 221);
  std::optional<QColor> color;
  if (glyphs.color && *glyphs.color != defaultColor) color = glyphs.color;
  std::optional<double> size;
  if (glyphs.size && *glyphs.size != 24) size = glyphs.size;
  const ButtonStyle ambient = ButtonStyle::from(color, {.iconSize = size});
  const std::optional<ButtonStyle> themed = ButtonTheme::of(context).icon;
  return themed ? themed->merge(ambient) : ambient;
}

// Disabled is tested before selected, so a disabled selected button still looks disabled.
// Selection changes the glyph colour only when the button is not filled. The resolvers capture
// `scheme` by value because they can run after the `theme` reference has gone out of use.
ButtonStyle IconButton::_defaultsOf(const ThemeData& theme, bool filled) {
  const ColorScheme& scheme = theme.colorScheme;
  ButtonStyle s;
  s.foregroundColor = ButtonStateColor::resolveWith([scheme, filled](const tk::WidgetStates& states) -> std::optional<QColor> {
    if (states.contains(tk::WidgetState::disabled)) return ColorExtension::opacity38(scheme.onSurface);
    if (filled) return scheme.onPrimary;
    return states.contains(tk::WidgetState::selected) ? scheme.primary : scheme.onSurfaceVariant;
  });
  s.backgroundColor = ButtonStateColor::resolveWith([scheme, filled](const tk::WidgetStates& states) -> std::optional<QColor> {
    if (!filled) return QColor(0, 0, 0, 0);
    return states.contains(tk::WidgetState::disabled) ? ColorExtension::opacity12(scheme.onSurface) : scheme.primary;
  });
  s.shape = capsule();
  s.padding = tk::EdgeInsets::all(8);
  s.minimumSize = QSizeF(40, 40);
  s.maximumSize = kUnbounded;
  s.iconSize = 24;
  s.visualDensity = VisualDensity{};
  s.tapTargetSize = theme.tapTargetSize;
  s.pressLook = PressLook::tint;
  s.ringStandsOff = false;
  return s;
}

// The floor of 40 matches the default minimum size, so a smaller tap target does not pull the
// distance below 10. A target of 56 gives (56 - 20) / 2 = 18.
double IconButton::edgeInsetOf(tk::BuildContext& context) {
  const double t = Card::tapTargetOf(context).width();
  return (std::max(t, 40.0) - 20) / 2;
}

tk::WidgetRef IconButton::build(tk::BuildContext& context) const {
  std::optional<ButtonStyle> own = style;
  // The two shortcuts only fill what `style` leaves unset: a style that sets padding alone,
  // together with an `iconSize` of 18, ends up with both. With no style and no shortcuts, `own`
  // stays empty.
  if (iconSize || padding) {
    ButtonStyle shortcuts;
    shortcuts.padding = padding;
    shortcuts.iconSize = iconSize;
    own = style.value_or(ButtonStyle{}).merge(shortcuts);
  }
  const bool selected = isSelected.value_or(false);
  // A selected button without a `selectedIcon` keeps its normal icon.
  tk::WidgetRef child = selected && selectedIcon ? selectedIcon : icon;
  return tk::make<_StyledButton>(own, _themeStyleOf(context), _defaultsOf(*Theme::of(context), filled), onPressed, selected,
                                 tooltip, child);
}

// ---- label buttons

tk::EdgeInsetsGeometry _scaledPadding(const tk::EdgeInsetsGeometry& a, const tk::EdgeInsetsGeometry& b,
                                      const tk::EdgeInsetsGeometry& c, double t) {
  // NaN has to be caught here, since it fails every comparison below and would reach the final
  // interpolation. With a, b, c of 24, 12 and 6, a scale of 1.5 gives 24 - 12 * 0.5 = 18 and 2.5
  // gives 12 - 6 * 0.5 = 9.
  if (std::isnan(t) || t >= 3) return c;
  if (t <= 1) return a;
  if (t < 2) return a + (b - a) * (t - 1);
  return b + (c - b) * (t - 2);
}

// With a glyph the leading side is narrower than the trailing one, and directional insets keep
// that side leading in right-to-left text.
tk::EdgeInsetsGeometry _filledPaddingOf(bool hasIcon, double t) {
  if (hasIcon)
    return _scaledPadding(tk::EdgeInsetsDirectional::only(16, 0, 24, 0), tk::EdgeInsetsDirectional::only(8, 0, 12, 0),
                          tk::EdgeInsetsDirectional::only(4, 0, 6, 0), t);
  return _scaledPadding(tk::EdgeInsets::symmetric(24, 0), tk::EdgeInsets::symmetric(12, 0), tk::EdgeInsets::symmetric(6, 0), t);
}

// The vertical 8 shrinks to nothing by scale 2: at 1.5 a label without a glyph gets 10 at the
// sides and 4 above and below. With a glyph the last two steps are equal, so padding stays at 4
// from scale 2 on.
tk::EdgeInsetsGeometry _textPaddingOf(bool hasIcon, double t) {
  if (hasIcon)
    return _scaledPadding(tk::EdgeInsetsDirectional::only(12, 8, 16, 8), tk::EdgeInsets::symmetric(4, 0),
                          tk::EdgeInsets::symmetric(4, 0), t);
  return _scaledPadding(tk::EdgeInsets::symmetric(12, 8), tk::EdgeInsets::symmetric(8, 0), tk::EdgeInsets::symmetric(4, 0), t);
}

ButtonStyle _LabelButton::_defaultsOf(tk::BuildContext& context, LabelButtonKind kind, bool hasIcon) {
  const ThemeDataRef theme = Theme::of(context);
  const ColorScheme& scheme = theme->colorScheme;
  const tk::TextStyle text = AppTextStyleExt::of(AppTextStyle::subheadline, context, true);
  // The label's growth under the text scaler: 1 at the normal size, whatever the ramp's size.
  const double size = text.fontSize.value_or(14);
  // Dividing by the unscaled size leaves only the scaler's effect, so a 17 point label scaled to
  // 25.5 gives 1.5. This ratio picks the padding below.
  const double t = tk::MediaQuery::textScalerOf(context).scale(size) / size;
  ButtonStyle s;
  s.textStyle = text;
  s.foregroundColor = _disabledOr(scheme, kind == LabelButtonKind::filled ? scheme.onPrimary : scheme.primary);
  if (kind == LabelButtonKind::filled) {
    s.backgroundColor = ButtonStateColor::resolveWith([scheme](const tk::WidgetStates& states) -> std::optional<QColor> {
      return states.contains(tk::WidgetState::disabled) ? ColorExtension::opacity12(scheme.onSurface) : scheme.primary;
    });
  } else {
    s.backgroundColor = ButtonStateColor::all(QColor(0, 0, 0, 0));
  }
  if (kind == LabelButtonKind::outlined)
    s.side = ButtonStateSide::resolveWith([scheme](const tk::WidgetStates& states) -> std::optional<tk::BorderSide> {
      const QColor c = states.contains(tk::WidgetState::disabled) ? ColorExtension::opacity12(scheme.onSurface) : scheme.outline;
      return tk::BorderSide{c, 1.0, -1.0};
    });
  // Outlined buttons share the filled padding; only text buttons have their own.
  s.padding = kind == LabelButtonKind::text ? _textPaddingOf(hasIcon, t) : _filledPaddingOf(hasIcon, t);
  s.ringStandsOff = kind == LabelButtonKind::filled;
  s.shape = capsule();
  s.minimumSize = QSizeF(64, 40);
  s.maximumSize = kUnbounded;
  s.iconSize = 18;
  s.visualDensity = theme->visualDensity;
  s.tapTargetSize = theme->tapTargetSize;
  s.pressLook = PressLook::tint;
  return s;
}

// The font size comes from the caller's own style, or 14 if that has none; theme and default text
// styles are not consulted. A size of 14 scaled to 21 gives c = 1.5 and a gap of 8 - 4 * 0.5 = 6.
// NaN is replaced first because clamping would not remove it.
double _LabelButton::_iconGap(tk::BuildContext& context, const std::optional<ButtonStyle>& style) {
  const double f = style && style->textStyle && style->textStyle->fontSize ? *style->textStyle->fontSize : 14.0;
  const double scaled = tk::MediaQuery::textScalerOf(context).scale(f);
  double c = scaled / 14;
  c = std::isnan(c) ? 2.0 : std::clamp(c, 1.0, 2.0);
  return 8 + (4 - 8) * (c - 1);
}

tk::WidgetRef _LabelButton::build(tk::BuildContext& context) const {
  std::optional<ButtonStyle> themeStyle;
  const ButtonThemeData buttons = ButtonTheme::of(context);
  switch (kind) {
    case LabelButtonKind::filled: themeStyle = buttons.filled; break;
    case LabelButtonKind::outlined: themeStyle = buttons.outlined; break;
    case LabelButtonKind::text: themeStyle = buttons.text; break;
  }
  tk::WidgetRef content = child;
  if (icon) {
    // Flexible lets a long label give way to the glyph in a narrow button, and the minimal main
    // axis size keeps the pair together instead of spreading over the width.
    auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{icon, tk::make<tk::Flexible>(child)});
    row->spacing = _iconGap(context, style);
    row->mainAxisSize = tk::MainAxisSize::min;
    row->textDirection = tk::Directionality::of(context);
    content = row;
  }
  return tk::make<_StyledButton>(style, themeStyle, _defaultsOf(context, kind, bool(icon)), onPressed, false, QString(), content);
}

// ---- companions

tk::WidgetRef elasticPress(tk::WidgetRef child, bool enabled) {
  // The wrapper is there whether enabled or not, so toggling changes a property and leaves the
  // structure of the tree alone.
  auto press = tk::make<ElasticPress>(std::move(child));
  press->enabled = enabled;
  return press;
}

tk::WidgetRef elasticHover(tk::WidgetRef child) { return tk::make<ElasticHover>(std::move(child)); }

// The child's kind is not known here, so the empty press look goes into all four theme slots. It
// is set even when `enabled` is false, which turns off only the swell.
tk::WidgetRef ElasticButton::build(tk::BuildContext&) const {
  ButtonStyle none;
  none.pressLook = PressLook::none;
  ButtonThemeData data;
  data.icon = data.text = data.filled = data.outlined = none;
  return elasticPress(ButtonTheme::merge(child, data), enabled);
}

// Only the filled slot is set. This padding is a fixed value and does not follow the text scale as
// _filledPaddingOf does.
tk::WidgetRef MinFilledButtonTheme::build(tk::BuildContext&) const {
  ButtonStyle filled;
  filled.padding = tk::EdgeInsets::symmetric(8, 0);
  filled.visualDensity = VisualDensity::compact();
  filled.tapTargetSize = TapTargetSize::shrinkWrap;
  ButtonThemeData data;
  data.filled = filled;
  return ButtonTheme::merge(child, data);
}

tk::WidgetRef DetailButton::build(tk::BuildContext&) const {
  auto button = tk::make<IconButton>(onPressed, tk::make<GlyphIcon>(glyph));
  button->tooltip = tooltip;
  // Center loosens the tight 48 by 48 constraint, so the button keeps its own size within the
  // cell.
  return tk::make<tk::SizedBox>(48, 48, tk::make<tk::Center>(button));
}

// Built once and returned by reference, valid for the rest of the program. The line is centred on
// 12 in both axes, so mirroring it about that centre does not shift it.
const ov::Glyph& DisclosureIndicator::chevron() {
  static const ov::Glyph glyph = [] {
    ov::GlyphPolyline line;
    line.role = ov::GlyphRole::line;
    line.vertices = {ov::GlyphVertex{8.75, 5.5, 0}, ov::GlyphVertex{15.25, 12, 0.4}, ov::GlyphVertex{8.75, 18.5, 0}};
    ov::Glyph g;
    g.shapes = {ov::GlyphShape(line)};
    g.matchTextDirection = true;
    return g;
  }();
  return glyph;
}

tk::WidgetRef DisclosureIndicator::build(tk::BuildContext&) const {
  return tk::make<tk::SizedBox>(48, 48, tk::make<tk::Center>(tk::make<GlyphIcon>(chevron())));
}

}  // namespace tavik
