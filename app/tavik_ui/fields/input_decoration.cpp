/*
 * Turns a field's decoration, its theme and its focus, hover, error and enabled state into the
 * widgets around the input. The build first fills the decoration from the nearest theme, then
 * picks a border from the result and derives the default padding from that border, so these steps
 * cannot be swapped. An animated container paints fill and border behind a row of icons, hint,
 * affixes and input, and an error text or counter goes on a line below. FilledInputTheme feeds the
 * same path by supplying a border for each state.
 */
#include "app/tavik_ui/fields/input_decoration.h"

#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/implicit_animations.h"
#include "toolkit/widgets/text.h"

namespace tavik {

namespace {

QColor withAlpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

template <class T>
void replaceIfSet(T& member, const std::optional<T>& value) {
  if (value) member = *value;
}
template <class T>
void replaceIfSet(std::shared_ptr<T>& member, const std::shared_ptr<T>& value) {
  if (value) member = value;
}
// For members that are optional themselves. An empty change means keep, so neither this overload
// nor the pointer one can clear a member.
template <class T>
void replaceIfSet(std::optional<T>& member, const std::optional<T>& value) {
  if (value) member = value;
}

tk::TextDirection directionOf(tk::BuildContext& context) { return tk::Directionality::of(context); }

}  // namespace

// Starts from a full copy, so a member with no line below carries over unchanged.
InputDecoration InputDecoration::copyWith(const Changes& c) const {
  InputDecoration d = *this;
  replaceIfSet(d.border, c.border);
  replaceIfSet(d.contentPadding, c.contentPadding);
  replaceIfSet(d.counterStyle, c.counterStyle);
  replaceIfSet(d.counterText, c.counterText);
  replaceIfSet(d.disabledBorder, c.disabledBorder);
  replaceIfSet(d.enabled, c.enabled);
  replaceIfSet(d.enabledBorder, c.enabledBorder);
  replaceIfSet(d.errorBorder, c.errorBorder);
  replaceIfSet(d.errorText, c.errorText);
  replaceIfSet(d.fillColor, c.fillColor);
  replaceIfSet(d.filled, c.filled);
  replaceIfSet(d.focusedBorder, c.focusedBorder);
  replaceIfSet(d.focusedErrorBorder, c.focusedErrorBorder);
  replaceIfSet(d.hintMaxLines, c.hintMaxLines);
  replaceIfSet(d.hoverColor, c.hoverColor);
  replaceIfSet(d.isCollapsed, c.isCollapsed);
  replaceIfSet(d.isDense, c.isDense);
  replaceIfSet(d.suffixIcon, c.suffixIcon);
  return d;
}

// The field's own value wins over the theme's. Afterwards isDense, isCollapsed and filled are set,
// while the padding and the borders may still be empty; defaultContentPadding and
// resolveInputBorder deal with those.
InputDecoration InputDecoration::applyDefaults(const InputDecorationThemeData& t) const {
  InputDecoration d = *this;
  if (!d.contentPadding && t.contentPadding) d.contentPadding = tk::EdgeInsetsGeometry(*t.contentPadding);
  d.isDense = isDense.value_or(false);
  d.isCollapsed = isCollapsed.value_or(false);
  d.filled = filled.value_or(t.filled);
  if (!d.fillColor) d.fillColor = t.fillColor;
  if (!d.hoverColor) d.hoverColor = t.hoverColor;
  if (!d.border) d.border = t.border;
  if (!d.enabledBorder) d.enabledBorder = t.enabledBorder;
  if (!d.disabledBorder) d.disabledBorder = t.disabledBorder;
  if (!d.focusedBorder) d.focusedBorder = t.focusedBorder;
  if (!d.errorBorder) d.errorBorder = t.errorBorder;
  if (!d.focusedErrorBorder) d.focusedErrorBorder = t.focusedErrorBorder;
  return d;
}

// Built once and shared. The black side, 1 wide, is only a starting point: resolveInputBorder puts
// the state's colour and width on it.
const InputDecorationThemeData& defaultInputDecorationTheme() {
  static const InputDecorationThemeData data = [] {
    InputDecorationThemeData d;
    d.border = std::make_shared<AppInputBorder>(tk::BorderSide{QColor(0, 0, 0), 1, -1}, tk::BorderRadius::circular(16));
    return d;
  }();
  return data;
}

InputDecorationThemeData inputDecorationThemeOf(tk::BuildContext& context) {
  // A theme in the tree replaces the default as a whole. If it leaves `border` empty too,
  // resolveInputBorder goes back to the default's border.
  return InputDecorationTheme::maybeOf(context).value_or(defaultInputDecorationTheme());
}

// ---- filled theme

InputDecorationThemeData FilledInputTheme::dataFor(const std::optional<tk::BorderRadius>& radius,
                                                   const std::optional<tk::EdgeInsets>& contentPadding, QColor fillColor,
                                                   const ColorScheme& scheme) {
  const auto base = std::make_shared<AppInputBorder>(tk::BorderSide{QColor(0, 0, 0), 1, -1},
                                                     radius.value_or(tk::BorderRadius::circular(16)));
  // Transparent and of zero width but with the corners of `base`, so the fill keeps its rounding
  // and the focus border blends in on the same outline.
  const auto bare = base->copyWith(std::nullopt, tk::BorderSide{QColor(0, 0, 0, 0), 0, -1});
  InputDecorationThemeData d;
  // With each state's slot filled, a field that takes its borders from here gets one of these and
  // does not reach the colours in resolveInputBorder.
  d.border = d.enabledBorder = d.disabledBorder = d.errorBorder = bare;
  d.focusedBorder = base->copyWith(std::nullopt, tk::BorderSide{scheme.primary, 2, -1});
  d.focusedErrorBorder = base->copyWith(std::nullopt, tk::BorderSide{scheme.error, 2, -1});
  d.contentPadding = contentPadding;
  d.filled = true;
  d.fillColor = fillColor;
  // Transparent rather than unset: an unset colour would bring in the 8% hover tint that
  // InputDecorator falls back to.
  d.hoverColor = QColor(0, 0, 0, 0);
  return d;
}

tk::WidgetRef FilledInputTheme::build(tk::BuildContext& context) const {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const QColor fill = fillColor.value_or(SurfaceLevelExt::colorOf(SurfaceContext::raisedSurfaceLevel(context), scheme));
  return tk::make<InputDecorationTheme>(dataFor(borderRadius, contentPadding, fill, scheme), child);
}

// ---- border of the state

tk::InputBorderRef resolveInputBorder(const InputDecoration& d, const InputDecoratorState& s, const ColorScheme& scheme) {
  tk::InputBorderRef chosen;
  // Disabled outranks focus, and within each case an error picks the error variant, so a disabled
  // field with an error uses errorBorder even when focused.
  if (!s.enabled) chosen = s.error ? d.errorBorder : d.disabledBorder;
  else if (s.focused) chosen = s.error ? d.focusedErrorBorder : d.focusedBorder;
  else chosen = s.error ? d.errorBorder : d.enabledBorder;
  if (chosen) return chosen;

  const tk::InputBorderRef start = d.border ? d.border : defaultInputDecorationTheme().border;
  // A border without a side stays that way; otherwise a borderless field would gain a line, for
  // example on focus.
  if (hasNoSide(start->borderSide)) return start;

  QColor color;
  // The first match wins. A filled field under the mouse gets onSurface, as hovering is tested
  // before filled, and a disabled field with an error gets the dimmed colour instead of the error
  // colour.
  if (!s.enabled) color = withAlpha(scheme.onSurface, s.filled ? 0.38 : 0.12);
  else if (s.error) color = s.hovering ? (s.focused ? scheme.error : scheme.onErrorContainer) : scheme.error;
  else if (s.focused) color = scheme.primary;
  else if (s.hovering) color = scheme.onSurface;
  else if (s.filled) color = scheme.onSurfaceVariant;
  else color = scheme.outline;
  const tk::BorderSide side{color, s.focused && s.enabled ? 2.0 : 1.0, -1};
  // Only the kit's own border takes the new side here. Another kind yields no border at all, so it
  // has to come in through the slot of a state to be shown.
  if (dynamic_cast<const AppInputBorder*>(start.get())) return start->copyWithSide(side);
  return NoInputBorder::instance();
}

tk::EdgeInsetsDirectional defaultContentPadding(const InputDecoration& d, const tk::InputBorder& border) {
  if (d.isCollapsed.value_or(false)) return {};
  const bool dense = d.isDense.value_or(false);
  // The order is start, top, end, bottom. The outline's 20 and 12 are uneven, but the decorator
  // centres the input by default and averages them to 16 each, or 12 each when dense, before
  // density.
  if (dynamic_cast<const AppInputBorder*>(&border)) return dense ? tk::EdgeInsetsDirectional{12, 16, 12, 8} : tk::EdgeInsetsDirectional{12, 20, 12, 12};
  const double side = d.filled.value_or(false) ? 12 : 0;
  return dense ? tk::EdgeInsetsDirectional{side, 4, side, 4} : tk::EdgeInsetsDirectional{side, 8, side, 8};
}

// ---- the animated container

namespace {

class ContainerPainter final : public tk::CustomPainter {
 public:
  ContainerPainter(tk::InputBorderRef border, std::optional<QColor> fill, std::optional<QColor> hover, tk::TextDirection direction)
      : border(std::move(border)), fill(fill), hover(hover), direction(direction) {}
  void paint(tk::Canvas& canvas, QSizeF size) override {
    const QRectF rect(QPointF(), size);
    if (fill) {
      tk::Paint p;
      // Hover is blended into the fill and painted in one go, so without a fill no hover shows.
      p.color = hover ? alphaBlend(*hover, *fill) : *fill;
      border->paintInterior(canvas, rect, p, direction);
    }
    border->paint(canvas, rect, direction);
  }
  bool shouldRepaint(const tk::CustomPainter& o) const override {
    const auto& old = static_cast<const ContainerPainter&>(o);
    return !old.border->equals(*border) || old.fill != fill || old.hover != hover || old.direction != direction;
  }
  tk::InputBorderRef border;
  std::optional<QColor> fill, hover;
  tk::TextDirection direction;
};

// Paints fill, hover tint and border behind the row; a new border is blended in from the one on
// screen over the state duration.
class InputContainer final : public tk::StatefulWidget {
 public:
  InputContainer(tk::InputBorderRef border, std::optional<QColor> fill, std::optional<QColor> hover, tk::WidgetRef child)
      : border(std::move(border)), fill(fill), hover(hover), child(std::move(child)) {}
  tk::InputBorderRef border;
  std::optional<QColor> fill, hover;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Animates just the border; fill and hover go straight to the painter and change at once.
class InputContainerState final : public tk::State<InputContainer> {
 public:
  void initState() override {
    _from = _to = widget().border;
    // Starting at 1 makes shown() return `_to`, so the first border appears without a blend.
    _controller = std::make_shared<tk::AnimationController>(*this, InputDecorator::kStateDuration, std::nullopt, 1.0);
    _controller->addListener([this] { setState(); });
  }
  void didUpdateWidget(const tk::Widget& oldWidget) override {
    const auto& old = static_cast<const InputContainer&>(oldWidget);
    // Compared by value, since a rebuild can bring an equal border in a new object, which would
    // otherwise restart the blend.
    if (old.border->equals(*widget().border)) return;
    // shown() reads the old `_from`, `_to` and progress, so it has to run before they change. A
    // blend cut short halfway then continues from the halfway border instead of jumping.
    _from = shown();
    _to = widget().border;
    _controller->duration = BuildContextExtension::motionDuration(context(), InputDecorator::kStateDuration);
    _controller->forward(0.0);
  }
  void dispose() override { _controller->stop(); }
  tk::WidgetRef build(tk::BuildContext& context) override {
    auto painter = std::make_shared<ContainerPainter>(shown(), widget().fill, widget().hover, directionOf(context));
    return tk::make<tk::CustomPaint>(painter, widget().child);
  }

 private:
  // The border on screen: the blend of the last two at the animation's curved progress.
  tk::InputBorderRef shown() const {
    const double t = tk::Curves::fastOutSlowIn->transform(_controller->value());
    if (t >= 1) return _to;
    if (t <= 0) return _from;
    auto blended = std::dynamic_pointer_cast<const tk::InputBorder>(tk::ShapeBorder::lerp(_from, _to, t));
    // A blend that is not an InputBorder comes back null from the cast; the border then switches
    // over at the halfway point.
    return blended ? blended : (t < 0.5 ? _from : _to);
  }
  tk::InputBorderRef _from, _to;
  tk::AnimationControllerRef _controller;
};

std::unique_ptr<tk::StateBase> InputContainer::createState() const { return std::make_unique<InputContainerState>(); }

// The error line's entrance: fades in while sliding down a quarter of its height, once.
class FadeIn final : public tk::StatefulWidget {
 public:
  FadeIn(tk::WidgetRef child, double height) : child(std::move(child)), height(height) {}
  tk::WidgetRef child;
  double height;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class FadeInState final : public tk::State<FadeIn> {
 public:
  void initState() override {
    _controller = std::make_shared<tk::AnimationController>(*this, InputDecorator::kStateDuration);
    _controller->addListener([this] { setState(); });
  }
  // The start is here and not in initState because motionDuration reads the context, whose
  // inherited values are not to be used there. A later change of dependencies calls this again,
  // and `_started` keeps the entrance from replaying.
  void didChangeDependencies() override {
    if (_started) return;
    _started = true;
    _controller->duration = BuildContextExtension::motionDuration(context(), InputDecorator::kStateDuration);
    if (_controller->duration.count() == 0) _controller->setValue(1);
    else _controller->forward(0.0);
  }
  void dispose() override { _controller->stop(); }
  tk::WidgetRef build(tk::BuildContext&) override {
    const double t = tk::Curves::fastOutSlowIn->transform(_controller->value());
    // Starts a quarter of the height above its place: with a height of 16 the offset is -4 at t =
    // 0, -2 at 0.5 and 0 at 1. It is a paint transform, so the layout around the line does not
    // move.
    auto moved = tk::Transform::translate(QPointF(0, (1 - t) * -0.25 * widget().height), widget().child);
    return tk::make<tk::Opacity>(t, moved);
  }

 private:
  tk::AnimationControllerRef _controller;
  bool _started = false;
};

std::unique_ptr<tk::StateBase> FadeIn::createState() const { return std::make_unique<FadeInState>(); }

tk::WidgetRef iconSlot(tk::WidgetRef icon, const std::optional<tk::BoxConstraints>& constraints, QColor color,
                       const VisualDensity& density) {
  // Density shifts the minimum of 48, so an adjustment of -8 gives 40; it is held at 0 because a
  // minimum size cannot be negative. Constraints from the caller replace both minimums.
  const double side = std::max(0.0, 48 + density.baseSizeAdjustment().x());
  const double sideH = std::max(0.0, 48 + density.baseSizeAdjustment().y());
  const tk::BoxConstraints c = constraints.value_or(tk::BoxConstraints(side, tk::kInfinity, sideH, tk::kInfinity));
  IconThemeData iconData;
  iconData.size = 24;
  iconData.color = color;
  auto centred = tk::make<tk::Align>(tk::Alignment::center(), tk::make<IconTheme>(iconData, std::move(icon)), 1.0, 1.0);
  return tk::make<tk::MouseRegion>(tk::make<tk::ConstrainedBox>(c, centred), tk::MouseCursor::basic);
}

tk::WidgetRef text(const QString& s, const tk::TextStyle& style, tk::TextAlign align, std::optional<int> maxLines) {
  auto t = tk::make<tk::Text>(s, style);
  t->textAlign = align;
  t->overflow = tk::TextOverflow::ellipsis;
  t->maxLines = maxLines;
  return t;
}

}  // namespace

// ---- the decorator

tk::WidgetRef InputDecorator::build(tk::BuildContext& context) const {
  const ThemeDataRef theme = Theme::of(context);
  const ColorScheme& scheme = theme->colorScheme;
  const tk::TextDirection direction = directionOf(context);
  const InputDecoration d = decoration.applyDefaults(inputDecorationThemeOf(context));
  const bool enabled = d.isEnabled();
  const bool collapsed = d.isCollapsed.value_or(false);
  const bool filled = d.filled.value_or(false);
  const InputDecoratorState state{enabled, isFocused, isHovering, d.hasError(), filled};
  const tk::InputBorderRef border = resolveInputBorder(d, state, scheme);
  const bool kitOutline = dynamic_cast<const AppInputBorder*>(border.get()) != nullptr;

  // The extra inset is for fields with an outline or a fill; a collapsed or bare one gets none.
  const double extra = collapsed || (!kitOutline && !filled) ? 0 : kExtraInset;
  const tk::EdgeInsets padding = d.contentPadding ? d.contentPadding->resolve(direction)
                                                  : tk::EdgeInsetsGeometry(defaultContentPadding(d, *border)).resolve(direction);
  const double shift = collapsed ? 0 : theme->visualDensity.baseSizeAdjustment().y();
  const double vertical = textAlignVertical.value_or(kitOutline ? 0.0 : -1.0);
  double top, bottom;
  // Centred text splits the total evenly: 20 and 12 with a density shift of -8 give (32 - 8) / 2 =
  // 12 on both sides. Otherwise each side keeps its own padding and takes half the shift, here 16
  // and 8.
  if (vertical == 0) top = bottom = (padding.top + padding.bottom + shift) / 2;
  else top = padding.top + shift / 2, bottom = padding.bottom + shift / 2;
  top = std::max(0.0, top), bottom = std::max(0.0, bottom);

  const QColor iconColor = enabled ? scheme.onSurfaceVariant : withAlpha(scheme.onSurface, 0.38);
  std::optional<QColor> fill, hover;
  if (filled) {
    fill = d.fillColor.value_or(scheme.surfaceContainerHighest);
    // The tint needs a fill to blend into, and a disabled field does not react to the mouse.
    if (isHovering && enabled) hover = d.hoverColor.value_or(withAlpha(scheme.onSurface, 0.08));
  }
  const double minHeight = collapsed || d.isDense.value_or(false) ? 0 : kMinHeight;

  // The input: the core over the hint, between the affixes.
  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::body, context);
  if (baseStyle) style = style.merge(*baseStyle);
  // Set after the merge, so a colour in baseStyle does not reach the hint or the affixes.
  style.color = enabled ? scheme.onSurfaceVariant : withAlpha(scheme.onSurface, 0.38);
  tk::WidgetRef hint = d.hint;
  if (!hint && d.hintText) hint = text(*d.hintText, style, textAlign, d.hintMaxLines);
  tk::WidgetRef input = child ? child : tk::SizedBox::shrink();
  if (hint) {
    // The hint stays in the stack at opacity 0 and keeps its share of the height, so a field with
    // a tall hint does not shrink on the first character. It ignores the pointer so as not to take
    // presses from the input.
    auto faded = tk::make<tk::IgnorePointer>(true, tk::make<tk::AnimatedOpacity>(isEmpty ? 1.0 : 0.0, hint, kHintFade));
    auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{faded, input},
                                     direction == tk::TextDirection::rtl ? tk::Alignment::topRight() : tk::Alignment::topLeft());
    input = stack;
  }
  if (d.prefixText || d.suffixText) {
    auto affix = [&](const std::optional<QString>& s) -> tk::WidgetRef {
      if (!s) return nullptr;
      // Shown opposite to the hint: an affix appears once there is text, yet takes up its width
      // before that, so the input does not shift sideways.
      return tk::make<tk::AnimatedOpacity>(isEmpty ? 0.0 : 1.0, tk::make<tk::Text>(*s, style), kStateDuration, tk::Curves::fastOutSlowIn);
    };
    std::vector<tk::WidgetRef> parts;
    if (auto p = affix(d.prefixText)) parts.push_back(p);
    parts.push_back(tk::make<tk::Expanded>(input));
    if (auto s = affix(d.suffixText)) parts.push_back(s);
    auto r = tk::make<tk::Row>(std::move(parts));
    r->crossAxisAlignment = tk::CrossAxisAlignment::baseline;
    r->textDirection = direction;
    input = r;
  }

  // Start and end of the input in reading order, then resolved to left and right.
  const double startPad = d.prefixIcon ? 4 : (direction == tk::TextDirection::rtl ? padding.right : padding.left) + extra;
  const double endPad = d.suffixIcon ? 4 : (direction == tk::TextDirection::rtl ? padding.left : padding.right) + extra;
  const tk::EdgeInsets inputPadding =
      tk::EdgeInsetsGeometry(tk::EdgeInsetsDirectional{startPad, top, endPad, bottom}).resolve(direction);
  std::vector<tk::WidgetRef> rowChildren;
  if (d.prefixIcon) rowChildren.push_back(iconSlot(d.prefixIcon, d.prefixIconConstraints, iconColor, theme->visualDensity));
  rowChildren.push_back(tk::make<tk::Expanded>(tk::make<tk::Padding>(inputPadding, input)));
  if (d.suffixIcon)
    rowChildren.push_back(iconSlot(d.suffixIcon, d.suffixIconConstraints, d.hasError() && enabled ? scheme.error : iconColor,
                                   theme->visualDensity));
  auto row = tk::make<tk::Row>(std::move(rowChildren));
  row->textDirection = direction;
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  tk::WidgetRef container = tk::make<InputContainer>(
      border, fill, hover, tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, tk::kInfinity, minHeight, tk::kInfinity), row));

  // The line below: error text and counter.
  tk::WidgetRef error, counter = d.counter;
  if (d.errorText) {
    tk::TextStyle es = AppTextStyleExt::of(AppTextStyle::footnote, context);
    es.color = scheme.error;
    // Sets only how far the error slides in: a quarter of one footnote line, however many lines
    // the text wraps to.
    const double h = AppTextStyleExt::metrics(AppTextStyle::footnote).lineHeight;
    error = tk::make<FadeIn>(text(*d.errorText, es, textAlign, d.errorMaxLines), h);
  }
  // A counter widget wins over counterText, and an empty text does not open a line below the
  // field.
  if (!counter && d.counterText && !d.counterText->isEmpty()) {
    tk::TextStyle cs = AppTextStyleExt::of(AppTextStyle::footnote, context);
    cs.color = enabled ? scheme.onSurfaceVariant : withAlpha(scheme.onSurface, 0.38);
    // Merged after the colour, so unlike baseStyle it can override it.
    if (d.counterStyle) cs = cs.merge(*d.counterStyle);
    counter = text(*d.counterText, cs, tk::TextAlign::end, std::nullopt);
  }
  tk::WidgetRef result = container;
  if (error || counter) {
    // The empty box fills the place of a missing error text and so keeps the counter at the end.
    std::vector<tk::WidgetRef> line{tk::make<tk::Expanded>(error ? error : tk::SizedBox::shrink())};
    if (counter) line.push_back(tk::make<tk::Padding>(tk::EdgeInsetsGeometry(tk::EdgeInsetsDirectional{16, 0, 0, 0}).resolve(direction), counter));
    auto sub = tk::make<tk::Row>(std::move(line));
    sub->crossAxisAlignment = tk::CrossAxisAlignment::start;
    sub->textDirection = direction;
    // Leaves the icons out of account, so the line starts at the container's own inset and not
    // under text that follows a prefix icon.
    const double subStart = (direction == tk::TextDirection::rtl ? padding.right : padding.left) + extra;
    const double subEnd = (direction == tk::TextDirection::rtl ? padding.left : padding.right) + extra;
    auto paddedSub = tk::make<tk::Padding>(tk::EdgeInsetsGeometry(tk::EdgeInsetsDirectional{subStart, 4, subEnd, 0}).resolve(direction), sub);
    // Flexible lets the container give way when the height is bounded, so that the line below
    // keeps its room.
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<tk::Flexible>(container), paddedSub});
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    result = column;
  }
  // Applied last, so the limits cover the container and the line below it together.
  if (d.constraints) result = tk::make<tk::ConstrainedBox>(*d.constraints, result);
  return result;
}

}  // namespace tavik
