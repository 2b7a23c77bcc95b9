/*
 * Turns three layers of button style into one configured press surface. On build, the state
 * gathers the button's own style, the theme's style and the defaults, and picks a value per
 * property from the first layer that has one. Density then adjusts the padding, the size limits
 * and the tap target, and the result is copied onto the surface. The set of widget states is
 * shared: the widget's data feeds the disabled and selected flags, the surface receives the same
 * controller, and a change reported by it triggers a rebuild in which the state colours are
 * resolved again.
 */
#include "app/tavik_ui/buttons/styled_button.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"

#include <cmath>
#include <stdexcept>

namespace tavik {

ButtonStateColor _disabledOr(const ColorScheme& scheme, const QColor& color) {
  return ButtonStateColor::fromMap(
      {{tk::WidgetState::disabled, ColorExtension::opacity38(scheme.onSurface)}, {tk::WidgetStateMatcher::any(), color}});
}

tk::BoxConstraints _buttonConstraintsOf(const VisualDensity& density, const QSizeF& minimum, const QSizeF& maximum,
                                        const std::optional<QSizeF>& fixedSize) {
  tk::BoxConstraints c(minimum.width(), maximum.width(), minimum.height(), maximum.height());
  // Density has to be applied before the fixed size, because the fixed size is clamped into the
  // adjusted range and not into the original one.
  c = density.effectiveConstraints(c);
  if (fixedSize) {
    const QSizeF size = c.constrain(*fixedSize);
    // Each axis is tightened on its own. An infinite width in the fixed size, with no finite
    // maximum to clamp it, leaves the width range open while a finite height still becomes exact.
    if (std::isfinite(size.width())) c.minWidth = c.maxWidth = size.width();
    if (std::isfinite(size.height())) c.minHeight = c.maxHeight = size.height();
  }
  return c;
}

// With an adjustment of -8 on both axes, a padding of 14 at the sides and 4 above and below stays
// 14 at the sides, and 4 - 8 = -4 is clamped to 0.
tk::EdgeInsetsGeometry _densityPadding(const tk::EdgeInsetsGeometry& padding, const VisualDensity& density) {
  const QPointF adjustment = density.baseSizeAdjustment();
  const double dx = std::max(0.0, adjustment.x()), dy = adjustment.y();
  return (padding + tk::EdgeInsetsGeometry(tk::EdgeInsets{dx, dy, dx, dy})).clampedNonNegative();
}

std::unique_ptr<tk::StateBase> _StyledButton::createState() const { return std::make_unique<_StyledButtonState>(); }

// The pointers lead into the current widget, with null for an absent style, so the array must not
// be kept beyond the build that asked for it.
std::array<const ButtonStyle*, 3> _StyledButtonState::levels() const {
  const auto& w = widget();
  return {w.style ? &*w.style : nullptr, w.themeStyle ? &*w.themeStyle : nullptr, &w.defaultStyle};
}

namespace {

// The first level that sets the field.
template <class Field>
auto resolvePlain(const std::array<const ButtonStyle*, 3>& levels, Field field) {
  using Value = std::remove_cvref_t<decltype(levels[0]->*field)>;
  for (const ButtonStyle* s : levels)
    if (s && s->*field) return Value(s->*field);
  return Value();
}

// For properties build cannot do without. The exception leaves through build and carries the
// property's name.
template <class Field>
auto required(const std::array<const ButtonStyle*, 3>& levels, Field field, const char* name) {
  auto v = resolvePlain(levels, field);
  if (!v) throw std::logic_error(std::string("button style: no level sets ") + name);
  return v;
}

// The first level whose state value resolves to something for `states`.
template <class Field>
auto resolveFor(const std::array<const ButtonStyle*, 3>& levels, Field field, const tk::WidgetStates& states) {
  using Resolved = decltype((levels[0]->*field)->resolve(states));
  // Unlike resolvePlain, a level that sets the property can still be passed over: when its value
  // gives nothing for these states, the search goes on to the next level.
  for (const ButtonStyle* s : levels)
    if (s && s->*field)
      if (Resolved v = (s->*field)->resolve(states)) return v;
  return Resolved();
}

}  // namespace

void _StyledButtonState::syncStates() {
  _states.update(tk::WidgetState::disabled, !widget().onPressed);
  _states.update(tk::WidgetState::selected, widget().selected);
}

void _StyledButtonState::initState() {
  // Runs before the listener is added, so filling in the first flags does not call setState during
  // initialisation.
  syncStates();
  _listener = _states.addListener([this] { setState(); });
}

void _StyledButtonState::didUpdateWidget(const tk::Widget&) { syncStates(); }

// The listener captures this state, so it is removed here and a later state change cannot call
// setState on a disposed object.
void _StyledButtonState::dispose() { _states.removeListener(_listener); }

tk::WidgetRef _StyledButtonState::build(tk::BuildContext& context) {
  ++builds;
  const auto& w = widget();
  const auto l = levels();
  const tk::WidgetStates& states = _states.value();

  const VisualDensity density = *required(l, &ButtonStyle::visualDensity, "visualDensity");
  const QPointF adjustment = density.baseSizeAdjustment();
  const tk::EdgeInsets padding =
      _densityPadding(*required(l, &ButtonStyle::padding, "padding"), density).resolve(tk::Directionality::of(context));
  const TapTargetSize tapTargetSize = *required(l, &ButtonStyle::tapTargetSize, "tapTargetSize");
  // A padded target follows the density: an adjustment of -8 on both axes gives 40 by 40.
  // Otherwise the size is a default QSizeF, which is -1 by -1 in Qt and not zero.
  const QSizeF tapTarget = tapTargetSize == TapTargetSize::padded ? QSizeF(48 + adjustment.x(), 48 + adjustment.y()) : QSizeF();

  std::optional<QColor> fill = resolveFor(l, &ButtonStyle::backgroundColor, states);
  const std::optional<QColor> overlay = resolveFor(l, &ButtonStyle::overlayColor, states);
  // The overlay is mixed into the fill here, over transparent black if no level gives a fill. A
  // fully transparent overlay leaves the fill as it was.
  if (overlay && overlay->alpha() != 0) fill = alphaBlend(*overlay, fill.value_or(QColor(0, 0, 0, 0)));

  const auto builder = resolvePlain(l, &ButtonStyle::backgroundBuilder);
  tk::WidgetRef content = tk::make<tk::Padding>(padding, tk::make<tk::Align>(tk::Alignment::center(), w.child, 1.0, 1.0));
  // The builder receives content that is already padded, so a background it draws reaches to the
  // button's edge. The tooltip is added afterwards and encloses that background too.
  if (builder) content = (*builder)(context, states, content);
  if (!w.tooltip.isEmpty()) content = tk::make<Tooltip>(w.tooltip, content);

  const tk::ShapeBorderRef shape = required(l, &ButtonStyle::shape, "shape");
  const PressLook look = *required(l, &ButtonStyle::pressLook, "pressLook");
  const bool ringStandsOff = *required(l, &ButtonStyle::ringStandsOff, "ringStandsOff");
  const std::optional<tk::BorderSide> side = resolveFor(l, &ButtonStyle::side, states);
  const std::optional<QColor> foreground = resolveFor(l, &ButtonStyle::foregroundColor, states);
  const QSizeF minimum = *required(l, &ButtonStyle::minimumSize, "minimumSize");
  const QSizeF maximum = *required(l, &ButtonStyle::maximumSize, "maximumSize");
  const tk::BoxConstraints constraints =
      _buttonConstraintsOf(density, minimum, maximum, resolvePlain(l, &ButtonStyle::fixedSize));
  // Resolved as if the pointer were over the button, whatever the current states are, so the
  // answer does not flip as the pointer comes and goes. A style with a visible hover overlay
  // already shows hover through the fill, and the surface's own hover look is then turned off.
  const std::optional<QColor> hoverOverlay = resolveFor(l, &ButtonStyle::overlayColor, states.with(tk::WidgetState::hovered));
  const bool stylesHover = hoverOverlay && hoverOverlay->alpha() > 0;

  auto surface = tk::make<PressSurface>(content);
  surface->color = fill.value_or(QColor(0, 0, 0, 0));
  surface->shape = shape;
  surface->look = look;
  surface->side = side.value_or(tk::RoundedSuperellipseBorder::none());
  surface->ringStandsOff = ringStandsOff;
  surface->foregroundColor = foreground;
  surface->iconSize = resolvePlain(l, &ButtonStyle::iconSize);
  surface->textStyle = resolvePlain(l, &ButtonStyle::textStyle);
  surface->minimum = constraints;
  surface->tapTarget = tapTarget;
  surface->onPressed = w.onPressed;
  surface->selected = w.selected;
  surface->statesController = &_states;
  surface->tracksHover = true;
  surface->showsHover = !stylesHover;
  surface->childFills = true;
  surface->clipsChild = bool(builder);
  return surface;
}

}  // namespace tavik
