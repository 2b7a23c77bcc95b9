/*
 * Derives the tonal look of icon and filled buttons from where they stand: on a tonal parent, in
 * goo, on glass or on the plain raised colour. The theme widget computes both styles, puts them
 * into the button theme and publishes whether the glass look was really chosen. Each style carries
 * a background builder that runs when a button builds, draws the glass or goo behind the content
 * and then adds the hover feedback. The ready-made pill reuses the same theme in its tonal parent
 * mode over a surface it draws itself.
 */
#include "app/tavik_ui/buttons/tonal_button.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/buttons/hover_mark.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/goo/goo_surface.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace tavik {

namespace TonalButtonSizeExt {
double extentOf(TonalButtonSize size) {
  switch (size) {
    case TonalButtonSize::bar: return 44;
    case TonalButtonSize::docked: return 48;
    case TonalButtonSize::section: return 36;
    case TonalButtonSize::compact: return 32;
  }
  // Reached only by a value outside the enumerators; such a size is treated like bar.
  return 44;
}
double glyphSizeOf(TonalButtonSize size) {
  return size == TonalButtonSize::bar || size == TonalButtonSize::docked ? 24 : 20;
}
QString toString(TonalButtonSize size) {
  // Indexed by the enumerator's integer value, so the order must match the declaration: section is
  // 2 and gives "TonalButtonSize.section". A new size needs an entry here as well.
  static const char* const names[] = {"bar", "docked", "section", "compact"};
  return QStringLiteral("TonalButtonSize.") + QLatin1String(names[int(size)]);
}
}  // namespace TonalButtonSizeExt

bool insideGooSurface(tk::BuildContext& context) { return GooSurface::of(context); }

tk::WidgetRef glassButtonBackground(tk::BuildContext& context, GlassButtonLook look, tk::WidgetRef content) {
  const ColorScheme& scheme = BuildContextExtension::colorScheme(context);
  auto glass = tk::make<LiquidGlass>(look.tint ? LiquidGlassStyle::tinted(scheme, *look.tint) : LiquidGlassStyle::pill(scheme),
                                     std::move(content));
  glass->pressed = look.pressed;
  return glass;
}

namespace {

using Background = std::function<tk::WidgetRef(tk::BuildContext&, const tk::WidgetStates&, tk::WidgetRef)>;

// The hover feedback every tonal button wraps its content in: the glass or goo background
// first, then a slot of the group's hover mark, or the elastic hover outside a group.
std::shared_ptr<const ButtonBackgroundBuilder> hoverFeedback(Background background) {
  // The builder owns its background function, since it is called long after the style was made.
  // The group's mark is looked up at that time too, from the button's own context, so one style
  // serves buttons inside and outside a group.
  return std::make_shared<const ButtonBackgroundBuilder>(
      [background = std::move(background)](tk::BuildContext& context, const tk::WidgetStates& states, tk::WidgetRef content) -> tk::WidgetRef {
        // An empty function is normal: buttons on a tonal parent or on the plain raised colour
        // pass none, and their content goes straight to the hover step.
        if (background) content = background(context, states, std::move(content));
        if (_HoverMark* mark = _HoverMarkScope::maybeOf(context))
          return tk::make<_HoverSlot>(mark, !states.contains(tk::WidgetState::disabled), std::move(content));
        return elasticHover(std::move(content));
      });
}

}  // namespace

// The tint stays the same in every state, disabled included; pressing changes just the pressed
// flag of the glass.
std::shared_ptr<const ButtonBackgroundBuilder> tintedGlassButtonBackground(QColor tint) {
  return hoverFeedback([tint](tk::BuildContext& c, const tk::WidgetStates& states, tk::WidgetRef content) {
    return glassButtonBackground(c, GlassButtonLook{tint, states.contains(tk::WidgetState::pressed)}, std::move(content));
  });
}

// The lookup registers a dependency, so the calling context is rebuilt when the flag changes. The
// flag holds the look that was chosen, which can be false although glass was asked for.
bool TonalButtonTheme::glassOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<_GlassButtons>();
  return scope && scope->glass;
}

TonalButtonTheme::Styles TonalButtonTheme::stylesOf(tk::BuildContext& context, bool onTonalSurface, bool glass, TonalButtonSize size) {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  // A tonal parent wins over goo, and goo wins over glass. With glass requested inside a goo
  // surface, inGoo is true and glassLook false; with onTonalSurface set, both are false and the
  // goo lookup is skipped.
  const bool inGoo = !onTonalSurface && insideGooSurface(context);
  const bool glassLook = glass && !onTonalSurface && !inGoo;
  // Transparent wherever something else draws the background, so that the button's own fill does
  // not cover it.
  const QColor fill = onTonalSurface || glassLook || inGoo
                          ? QColor(0, 0, 0, 0)
                          : SurfaceLevelExt::colorOf(SurfaceContext::raisedSurfaceLevel(context), scheme);
  Background iconBackground, filledBackground;
  if (inGoo) {
    iconBackground = filledBackground = GooSurface::buttonBackground;
  } else if (glassLook) {
    // An icon button is tinted only while selected, whereas a filled one below is tinted unless
    // disabled. Both functions copy the scheme because they outlive this call.
    iconBackground = [scheme](tk::BuildContext& c, const tk::WidgetStates& states, tk::WidgetRef content) {
      GlassButtonLook look;
      if (states.contains(tk::WidgetState::selected)) look.tint = scheme.primary;
      look.pressed = states.contains(tk::WidgetState::pressed);
      return glassButtonBackground(c, look, std::move(content));
    };
    filledBackground = [scheme](tk::BuildContext& c, const tk::WidgetStates& states, tk::WidgetRef content) {
      GlassButtonLook look;
      if (!states.contains(tk::WidgetState::disabled)) look.tint = scheme.primary;
      look.pressed = states.contains(tk::WidgetState::pressed);
      return glassButtonBackground(c, look, std::move(content));
    };
  }
  const double extent = TonalButtonSizeExt::extentOf(size);
  const QColor onSurface38 = ColorExtension::opacity38(scheme.onSurface);

  Styles styles;
  styles.glassLook = glassLook;
  // The disabled background repeats the normal one, so disabling an icon button changes its
  // foreground and not its fill. Extent and glyph size belong together: with no padding, a compact
  // button of 32 leaves 6 on each side of its glyph of 20.
  styles.icon = ButtonStyle::from(scheme.onSurface, {.backgroundColor = fill,
                                                     .disabledBackgroundColor = fill,
                                                     .disabledForegroundColor = onSurface38,
                                                     .fixedSize = QSizeF(extent, extent),
                                                     .iconSize = TonalButtonSizeExt::glyphSizeOf(size),
                                                     .minimumSize = QSizeF(extent, extent),
                                                     .padding = tk::EdgeInsets{},
                                                     .pressLook = PressLook::none,
                                                     .ringStandsOff = glassLook,
                                                     .tapTargetSize = TapTargetSize::shrinkWrap,
                                                     .visualDensity = VisualDensity{},
                                                     .backgroundBuilder = hoverFeedback(iconBackground)});
  // There is no fixed size here, unlike the icon style: the extent is just a minimum, and a longer
  // label widens the button with 14 of padding at each end.
  ButtonStyle::From filled{.minimumSize = QSizeF(extent, extent),
                           .padding = tk::EdgeInsets::symmetric(14, 0),
                           .pressLook = PressLook::none,
                           .ringStandsOff = !onTonalSurface,
                           .tapTargetSize = TapTargetSize::shrinkWrap,
                           .visualDensity = VisualDensity{},
                           .backgroundBuilder = hoverFeedback(filledBackground)};
  // Stays empty in goo and on the plain raised colour, where this style names neither a foreground
  // nor a background colour.
  std::optional<QColor> foreground;
  if (onTonalSurface) {
    foreground = scheme.onSurface;
    filled.disabledForegroundColor = onSurface38;
    filled.backgroundColor = filled.disabledBackgroundColor = QColor(0, 0, 0, 0);
  } else if (glassLook) {
    foreground = scheme.onPrimary;  // disabled: the filled defaults' onSurface at 38 %
    filled.backgroundColor = filled.disabledBackgroundColor = QColor(0, 0, 0, 0);
  }
  styles.filled = ButtonStyle::from(foreground, filled);
  return styles;
}

tk::WidgetRef TonalButtonTheme::build(tk::BuildContext& context) const {
  const Styles styles = stylesOf(context, onTonalSurface, glass, size);
  // Starts from the inherited button theme and replaces two entries, so the other button kinds
  // below keep the styles they had.
  ButtonThemeData data = ButtonTheme::of(context);
  data.icon = styles.icon;
  data.filled = styles.filled;
  IconThemeData glyphs = IconTheme::of(context);
  glyphs.fill = 1;
  // Passes on styles.glassLook and not the requested glass, so descendants that ask glassOf see
  // the outcome after goo and tonal parents have been considered.
  return tk::make<_GlassButtons>(styles.glassLook, tk::make<ButtonTheme>(data, tk::make<IconTheme>(glyphs, child)));
}

tk::WidgetRef TonalButton::build(tk::BuildContext& context) const {
  auto button = tk::make<FilledButton>(onPressed, tk::make<tk::Text>(label));
  if (glyph) button->icon = tk::make<GlyphIcon>(*glyph, 1.0);
  // The flags say that a tonal parent draws the background and that no glass is wanted. The filled
  // button is therefore transparent and the surface around it supplies the pill's colour.
  auto background = tk::make<Surface>(tk::make<TonalButtonTheme>(true, false, size, button));
  background->color = SurfaceLevelExt::colorOf(SurfaceContext::raisedSurfaceLevel(context), BuildContextExtension::colorScheme(context));
  background->shape = AppShape::all(1000);
  // The press effect encloses the surface, so pill and label move as one; without a callback it is
  // switched off.
  return elasticPress(background, bool(onPressed));
}

}  // namespace tavik
