#pragma once
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/shapes/input_border.h"
#include "toolkit/rendering/box.h"

#include <QColor>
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

// A button's style; every member optional.
struct ButtonStyle {
  std::optional<tk::EdgeInsets> padding;
  std::optional<double> iconSize;
  std::optional<VisualDensity> visualDensity;
  std::optional<TapTargetSize> tapTargetSize;
  std::optional<PressLook> pressLook;
  // This style where set, else `other`'s; this style when there is no other.
  ButtonStyle merge(const std::optional<ButtonStyle>& other) const;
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
