#pragma once
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/shapes/input_border.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/widget_state.h"

#include <QColor>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

namespace tavik {

// Compactness of controls: steps of 4 logical pixels, negative is more compact.
struct VisualDensity {
  double horizontal = 0;
  double vertical = 0;
  static VisualDensity compact() { return {-2, -2}; }
  // (4 · horizontal, 4 · vertical) logical pixels.
  QPointF baseSizeAdjustment() const { return {4 * horizontal, 4 * vertical}; }
  // Minimum sizes moved by the adjustment, never below 0 nor above the maxima.
  tk::BoxConstraints effectiveConstraints(const tk::BoxConstraints& constraints) const;
  bool operator==(const VisualDensity&) const = default;
};

enum class TapTargetSize { padded, shrinkWrap };

// A colour or border side that depends on the interaction states; resolving may give nothing,
// which leaves the value to the next style level.
using ButtonStateColor = tk::WidgetStateProperty<std::optional<QColor>>;
using ButtonStateSide = tk::WidgetStateProperty<std::optional<tk::BorderSide>>;
// Wraps a button's padded content (glass, goo and hover-mark backgrounds): the context, the
// button's current states and the content.
using ButtonBackgroundBuilder = std::function<tk::WidgetRef(tk::BuildContext&, const tk::WidgetStates&, tk::WidgetRef)>;

// The named arguments of ButtonStyle::from.
struct ButtonStyleFromArgs {
  std::optional<QColor> backgroundColor{}, disabledBackgroundColor{}, disabledForegroundColor{};
  std::optional<QSizeF> fixedSize{};
  std::optional<double> iconSize{};
  std::optional<QSizeF> minimumSize{};
  std::optional<tk::EdgeInsetsGeometry> padding{};
  std::optional<PressLook> pressLook{};
  std::optional<bool> ringStandsOff{};
  tk::ShapeBorderRef shape{};
  std::optional<TapTargetSize> tapTargetSize{};
  std::optional<tk::TextStyle> textStyle{};
  std::optional<VisualDensity> visualDensity{};
  std::shared_ptr<const ButtonBackgroundBuilder> backgroundBuilder{};
};

// A button's style; every member optional (unset leaves it to the next level). Styles are
// immutable values that buttons and themes share.
struct ButtonStyle {
  std::optional<ButtonStateColor> foregroundColor;
  std::optional<ButtonStateColor> backgroundColor;
  // Blended over the fill; a visible hovered value means the style draws hover itself.
  std::optional<ButtonStateColor> overlayColor;
  std::optional<tk::TextStyle> textStyle;  // its colour is replaced by the foreground
  std::optional<ButtonStateSide> side;
  tk::ShapeBorderRef shape;  // null: unset
  std::optional<tk::EdgeInsetsGeometry> padding;
  std::optional<QSizeF> minimumSize;
  std::optional<QSizeF> fixedSize;  // an infinite dimension stays free
  std::optional<QSizeF> maximumSize;
  std::optional<double> iconSize;
  std::optional<VisualDensity> visualDensity;
  std::optional<TapTargetSize> tapTargetSize;
  std::shared_ptr<const ButtonBackgroundBuilder> backgroundBuilder;  // null: unset
  std::optional<PressLook> pressLook;
  // The focus ring drawn outside the shape rather than on its edge.
  std::optional<bool> ringStandsOff;

  using From = ButtonStyleFromArgs;

  // Plain colours turned into state colours (the disabled colour while disabled, else the
  // colour); overlay, side and maximum size unset.
  static ButtonStyle from(std::optional<QColor> foregroundColor, const From& args = {});
  // Nothing when both are absent; otherwise the disabled colour while disabled (nothing when it
  // is absent) and the colour in any other state.
  static std::optional<ButtonStateColor> _byEnabled(std::optional<QColor> color, std::optional<QColor> disabled);

  // This style where set, else `other`'s, field by field; this style when there is no other.
  ButtonStyle merge(const std::optional<ButtonStyle>& other) const;
  // State colours, sides, shapes and builders compare by object.
  bool operator==(const ButtonStyle&) const = default;
};

// Styles per kind of button; all absent is the default.
struct ButtonThemeData {
  std::optional<ButtonStyle> icon;
  std::optional<ButtonStyle> text;
  std::optional<ButtonStyle> filled;
  std::optional<ButtonStyle> outlined;
  // Replaces the given styles; `outlined` is always kept.
  ButtonThemeData copyWith(std::optional<ButtonStyle> filled = std::nullopt, std::optional<ButtonStyle> icon = std::nullopt,
                           std::optional<ButtonStyle> text = std::nullopt) const;
  // Style by style: this one merged over the other's where present, else the other's.
  ButtonThemeData merge(const ButtonThemeData& other) const;
  bool operator==(const ButtonThemeData&) const = default;
};

using AppInputBorderRef = std::shared_ptr<const AppInputBorder>;

// How the kit's text fields are decorated, one border per field state.
struct InputDecorationThemeData {
  std::optional<tk::EdgeInsets> contentPadding;
  bool isDense = false;
  bool isCollapsed = false;
  bool filled = false;
  std::optional<QColor> fillColor;
  std::optional<QColor> hoverColor;
  AppInputBorderRef border, enabledBorder, disabledBorder, focusedBorder, errorBorder, focusedErrorBorder;

  struct Changes {
    std::optional<AppInputBorderRef> border;
    std::optional<tk::EdgeInsets> contentPadding;
    std::optional<AppInputBorderRef> disabledBorder, enabledBorder, errorBorder;
    std::optional<QColor> fillColor;
    std::optional<AppInputBorderRef> focusedBorder, focusedErrorBorder;
  };
  // Replaces the eight members given; the flags and `hoverColor` are kept.
  InputDecorationThemeData copyWith(const Changes& changes) const;
  // Borders compare by value.
  bool operator==(const InputDecorationThemeData& other) const;
};

// What glyph icons below take when they do not say: colour, opacity, size and fill.
struct IconThemeData {
  std::optional<QColor> color;
  std::optional<double> opacity;
  std::optional<double> size;
  std::optional<double> fill;
  bool operator==(const IconThemeData&) const = default;
};

}  // namespace tavik
